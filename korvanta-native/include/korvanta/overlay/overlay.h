// The immediate-mode 2-D overlay that draws the chrome over the finished scene: rectangles,
// images and glyphs as instances of one quad, grouped into draw batches by image and blend.
// Each frame the update empties the frame's lists and pushes the chrome again; the frame
// recording uploads what changed and records one draw per batch. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <korvanta/config.h>
#include <korvanta/gpu/context.h>
#include <korvanta/overlay/fonts.h>
#include <korvanta/overlay/glyph_cache.h>
#include <korvanta/overlay/siphash.h>
#include <korvanta/overlay/text.h>
#include <korvanta/tween.h>

namespace korvanta {

struct InputState;

inline constexpr std::uint32_t KIND_RECT = 0;
inline constexpr std::uint32_t KIND_GLYPH = 1;
inline constexpr std::uint32_t KIND_IMAGE = 2;
inline constexpr std::uint32_t KIND_TINTED_IMAGE = 3;

// One primitive: the per-instance vertex input of the chrome shader.
struct ChromeInstance {
    std::array<float, 4> rect{};   // x, y, width, height in physical pixels
    std::array<float, 4> uv{};     // top-left and bottom-right coordinates
    std::array<float, 4> color{};  // straight colour, alpha times the overlay's opacity
    std::array<float, 4> bands{};  // glyphs: band scale xy, band offset zw
    std::array<std::uint32_t, 4> data{};  // kind; glyphs: band location, last V, last H
    std::array<float, 4> shape{};  // radius, border
};
static_assert(sizeof(ChromeInstance) == 96);

// Equal when every float compares equal and the data words are identical.
bool same_instance(const ChromeInstance& a, const ChromeInstance& b);

struct ChromeGlobals {
    float width = 0;
    float height = 0;
    float is_srgb = 0;
    float padding = 0;
};
static_assert(sizeof(ChromeGlobals) == 16);

struct DrawBatch {
    std::uint32_t has_image = 0;  // 0: the blank image
    std::uint32_t image = 0;      // index into the image list
    std::uint32_t end = 0;        // exclusive
    std::uint32_t start = 0;
    Blend blend = Blend::Normal;
};

// Elements appended on the CPU and written to the GPU once each, growing by powers of two.
template <class T>
struct GlyphBuffer {
    std::vector<T> items;
    gpu::GpuBuffer buffer;
    std::string_view label;
    std::size_t capacity = 0;  // in elements
    std::size_t uploaded = 0;  // elements already written
};

// A parsed SVG document; defined where the SVG reader is used.
struct SvgDocument;

struct ChromeImage {
    gpu::GpuBindGroup group;  // none until rasterised and uploaded
    std::shared_ptr<SvgDocument> svg;
    std::uint32_t width = 0;  // pixel size of the current texture
    std::uint32_t height = 0;
    gpu::GpuTexture texture;
};

struct HitRegion {
    std::int32_t id = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool enabled = true;
};

struct ElementState {
    std::int32_t id = 0;
    std::optional<std::string> link_target;
    Tween animation;
    bool active = true;  // the tween's current target is above 0.5
};

struct OverlayViewport {
    float logical_width = 1440;
    float logical_height = 900;
    std::uint32_t width = 1440;  // pixels of the frame target
    std::uint32_t height = 900;
    float scale = 1;
    float root_size = 16;
};

struct OverlayMotion {
    std::int32_t mode = 1;  // 1 underline, 0 fade
    float duration = 0.6f;
    float second = 0.01f;                // underline: reduced-motion duration; fade: hover alpha
    std::optional<float> third;          // fade: reduced-motion duration
    float reduced_duration() const { return mode == 1 ? second : third.value_or(duration); }
};

struct KeyboardNavigation {
    Color focus_color{1, 1, 1, 1};
    float focus_ring_offset = 0;
};

// One bar of the sound button.
struct SoundBar {
    Tween tween;
    float level = 0.2f;
};

struct ChromeState {
    Reveal fade;
    ChromeConfig config;
    std::vector<std::array<std::uint32_t, 2>> label_layouts;  // per link: at 14 and at 13 units
    std::uint32_t font = 0;  // the chrome's face in the face list
    bool has_logo = false;
    std::uint32_t logo = 0;  // index in the image list
    std::array<SoundBar, 4> bars;
    double audio_changed = 0;  // frame time of the last change of the audio state
    bool audio_active = false;
};

// The element id of the sound button.
inline constexpr std::int32_t SOUND_BUTTON_ID = 0x7FFFFFF0;

class Overlay {
public:
    // Builds the pipelines, layouts, buffers, sampler and blank image for the context's format.
    explicit Overlay(const gpu::GpuContext& gpu);
    Overlay(Overlay&&) noexcept = default;
    Overlay& operator=(Overlay&&) noexcept = default;
    ~Overlay();

    // --- per frame
    // Takes the frame's time, step, viewport and reduced-motion state; empties the frame's
    // instances and batches and swaps the hit-region lists.
    void begin_frame(double now, float dt, const OverlayViewport& viewport, bool reduced_motion);
    // The interaction step of the chrome: pointer presses and releases, Tab, Shift+Tab,
    // Escape, Enter and Space, link opening, hover and the element animation.
    void interact(const InputState& input);
    // The chrome content of the frame: logo, contact links, sound button, focus ring.
    void push_chrome(const gpu::GpuContext& gpu);
    // Starts the chrome's fade-in when it has not started: now, or at frame time `at`.
    void start_reveal(bool reduced_motion);
    void start_reveal(bool reduced_motion, double at);
    // The sound button's audio state: on a change the bars restart from their current levels.
    void audio_state(bool active);

    // --- primitives
    // A rectangle in logical units; border > 0 draws only a ring of that width.
    void rect(float x, float y, float width, float height, const Color& color, float border = 0);
    // A tinted image instance of image `image` over pixel rectangle `pixels`.
    void tinted_image(std::uint32_t image, const std::array<float, 4>& pixels, const Color& color);
    // Extends the last batch or starts a new one for the instance about to be pushed.
    void extend_batch(std::optional<std::uint32_t> image);

    // The index of the layout of (spec, style), laid out and its link targets recorded on the
    // first request.
    std::uint32_t layout(const TextSpec& spec, const TextStyle& style);
    // Draws laid-out text `layout` with its top-left corner at (x, y) in logical units.
    void draw_text(std::uint32_t layout, const Color& color, float x, float y);
    // The width of laid-out text `layout` in logical units.
    float text_width(std::uint32_t layout) const;

    // The element's state, created at rest when absent.
    ElementState& element(std::int32_t id);

    // --- GPU
    // Writes what changed since the last frame: glyph data, globals, the differing instances.
    void upload(const gpu::GpuContext& gpu);
    // Records the frame's batches into an open pass on a target of the context's format.
    void draw(WGPURenderPassEncoder pass);

    // The chrome's content, from a copy of the configuration. A font or logo that does not
    // parse is fatal.
    void load_chrome(ChromeConfig config);

    // --- state (public for the runner, the app and the tests)
    std::optional<ChromeState> chrome;
    std::vector<DrawBatch> batches;
    std::vector<FontFace> faces;
    GlyphBuffer<std::uint32_t> band_words;
    GlyphBuffer<std::array<float, 4>> curve_texels;
    GlyphCache glyph_cache;
    std::vector<ChromeImage> images;
    std::vector<ChromeInstance> instances;
    std::vector<HitRegion> hit_regions;
    std::vector<HitRegion> previous_hit_regions;
    TextLayouts layouts;
    std::vector<ChromeInstance> uploaded_instances;
    std::optional<std::int32_t> activated;
    std::optional<std::int32_t> focused;
    std::optional<std::int32_t> hovered;
    std::optional<std::int32_t> pressed;
    std::optional<KeyboardNavigation> keyboard;
    OverlayMotion motion;
    std::unordered_map<std::int32_t, std::int32_t> tab_index;
    std::unordered_map<std::int32_t, ElementState> elements;
    std::size_t instance_capacity = 256;
    gpu::GpuBindGroup backdrop_group;  // nothing in the program sets it
    double now = 0;
    ChromeGlobals last_globals;
    ChromeGlobals globals;  // this frame's, set by `begin_frame`
    OverlayViewport viewport;
    float dt = 0;
    float opacity = 1;
    bool reduced_motion = false;
    Blend blend = Blend::Normal;
    bool difference_warned = false;
    // Opens a link target; the desktop's opener unless a test replaces it.
    void (*opener)(std::string_view url);

    // What the last `upload` wrote, for tests and the frame statistics.
    struct UploadReport {
        std::size_t instance_first = 0;
        std::size_t instance_end = 0;  // equal to first when no instance was written
        std::size_t writes = 0;        // queue writes of any kind
    } last_upload;

private:
    void write_instances(const gpu::GpuContext& gpu);
    void rebuild_globals_group(WGPUDevice device);
    template <class T>
    bool upload_glyph_buffer(const gpu::GpuContext& gpu, GlyphBuffer<T>& buffer);
    void push_logo(const gpu::GpuContext& gpu, float margin);
    void push_sound_button();
    void click(std::int32_t id);

    gpu::GpuShaderModule module_;
    gpu::GpuBindGroupLayout globals_layout_;
    gpu::GpuBindGroupLayout image_layout_;
    gpu::GpuBindGroupLayout backdrop_layout_;
    gpu::GpuPipelineLayout layout_;
    gpu::GpuPipelineLayout difference_layout_;
    gpu::GpuRenderPipeline normal_;
    gpu::GpuRenderPipeline exclusion_;
    gpu::GpuRenderPipeline difference_;
    gpu::GpuBuffer uniforms_;
    gpu::GpuBindGroup globals_group_;
    gpu::GpuSampler sampler_;
    gpu::GpuTexture blank_texture_;
    gpu::GpuBindGroup blank_group_;
    gpu::GpuBuffer instance_buffer_;
    bool srgb_ = false;
};

// A default view of `texture` and a "korvanta-chrome-image" bind group of it with `sampler`.
gpu::GpuBindGroup chrome_image_bind_group(WGPUDevice device, WGPUBindGroupLayout layout,
                                          WGPUTexture texture, WGPUSampler sampler);

// The id of the last enabled region containing (x, y), tested from the last pushed.
std::optional<std::int32_t> hit_test(const std::vector<HitRegion>& regions, float x, float y);

// Stable order of element ids by positive tab index first, the rest after in their own order.
void sort_by_map_value(std::vector<std::int32_t>& ids,
                       const std::unordered_map<std::int32_t, std::int32_t>& tab_index);

// Rounds half away from zero.
float round_half_away(float v);

// The pixel rectangle (x, y, width, height) of a logical one at `scale`: its edges rounded half
// away from zero, at least one pixel wide and high.
std::array<float, 4> snapped_pixels(float x, float y, float width, float height, float scale);

}  // namespace korvanta
