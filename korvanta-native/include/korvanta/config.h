// The run configuration: everything that sets one application of the engine apart from another,
// compiled in by `main` and handed to `run`. Only the frame latency and the present mode change
// afterwards, from the command line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <korvanta/assets.h>

namespace korvanta {

class Application;
struct AppServices;
// Builds the application of a run; empty: the run draws only the background colour.
using AppFactory = std::function<std::unique_ptr<Application>(AppServices&)>;

// Red, green, blue, alpha in 0..1, not premultiplied.
using Color = std::array<float, 4>;

// A one-shot timed transition from `from` to 1: the start-up cover and the chrome's fade-in.
struct Reveal {
    enum State : std::uint64_t { Pending = 0, Running = 1, None = 2 };

    std::uint64_t state = Pending;
    double start = 0;                           // frame time it started (Running only)
    std::array<float, 4> curve{0, 0, 1, 1};     // Bezier x1, y1, x2, y2
    float delay = 0;                            // seconds after start before the value moves
    float duration = 0;                         // seconds
    float from = 0;

    float value(double t) const;
    // Starts a pending reveal at frame time t; `reduced_duration` replaces the duration when set.
    void begin(double t, std::optional<float> reduced_duration);
};

struct CoverTiming {
    float duration = 1.2f;
    float reduced_motion_duration = 0.3f;
};

struct RootSizeRule {
    float breakpoint = 0;
    float wide_width = 0;
    float narrow_width = 0;
};

struct ContactLink {
    std::string label;
    std::string url;
};

struct HomeMark {
    std::string url;
    std::string_view logo_svg;  // compiled into the program, never freed
    Color logo_color{1, 1, 1, 1};
    float logo_opacity = 1;
};

struct ElementMotion {
    std::uint32_t mode = 0;  // 0 fade, 1 underline
    std::array<float, 3> values{};
    std::uint8_t count = 0;  // how many of `values` the mode takes
};

struct SoundButtonOverride {
    std::uint8_t style = 0;
    float timing = 0;
};

enum class Blend : std::uint8_t { Difference = 0, Exclusion = 1, Normal = 2 };

// Copies are deep for the strings and the link list, shallow for `font` and the logo.
struct ChromeConfig {
    Reveal reveal;
    std::vector<ContactLink> links;
    std::optional<HomeMark> home;
    std::optional<float> font_weight;
    ElementMotion element_motion;
    std::optional<SoundButtonOverride> sound_button_override;
    Bytes font;
    Color text_color{1, 1, 1, 1};
    std::array<float, 2> sound_button_offset{0, 0};
    float link_line_height = 0;
    float focus_ring_offset = 0;
    float link_tracking = 0;
    float reduced_motion_duration = 0;
    float sound_button_hit_margin = 0;
    Blend blend = Blend::Normal;
    std::uint8_t sound_button = 1;  // 2: no sound button; otherwise the bars' style
};

// Limits requested from the GPU device; 0 in a field means the adapter's own value.
struct GpuLimits {
    std::uint32_t max_texture_dimension_1d = 0;
    std::uint32_t max_texture_dimension_2d = 0;
    std::uint32_t max_texture_dimension_3d = 0;
    std::uint32_t max_texture_array_layers = 0;
    std::uint32_t max_bind_groups = 0;
    std::uint32_t max_bindings_per_bind_group = 0;
    std::uint32_t max_sampled_textures_per_shader_stage = 0;
    std::uint32_t max_samplers_per_shader_stage = 0;
    std::uint32_t max_storage_buffers_per_shader_stage = 0;
    std::uint32_t max_storage_textures_per_shader_stage = 0;
    std::uint32_t max_uniform_buffers_per_shader_stage = 0;
    std::uint64_t max_uniform_buffer_binding_size = 0;
    std::uint64_t max_storage_buffer_binding_size = 0;
    std::uint64_t max_buffer_size = 0;
    std::uint32_t max_vertex_buffers = 0;
    std::uint32_t max_vertex_attributes = 0;
    std::uint32_t max_vertex_buffer_array_stride = 0;
    std::uint32_t max_color_attachments = 0;
    std::uint32_t max_color_attachment_bytes_per_sample = 0;
};

// GPU features as a bit set of two 64-bit words, bit i standing for feature i of the GPU layer.
struct GpuFeatures {
    std::array<std::uint64_t, 2> words{0, 0};
    bool empty() const { return words[0] == 0 && words[1] == 0; }
};

struct RunnerConfig {
    std::string title;
    std::array<float, 2> window_size{0, 0};
    std::optional<std::array<float, 2>> min_window_size;
    std::optional<RootSizeRule> root_size_rule;
    std::optional<float> max_render_scale;
    std::optional<GpuLimits> gpu_limits;
    GpuFeatures optional_features;
    GpuFeatures required_features;
    bool linear_output = true;
    bool unchecked_shaders = false;
    std::uint32_t frame_latency = 2;
    std::uint8_t present_mode = 0;  // 0 fifo, 1 immediate, 2 mailbox
    std::uint64_t analysis_fft_size = 2048;
    float analysis_smoothing = 0.8f;
    bool audio_waits_for_gesture = true;
    bool pause_audio_when_hidden = true;
    Color background_color{0, 0, 0, 1};
    std::optional<CoverTiming> cover;
    bool defer_reveal = false;
    std::optional<ChromeConfig> chrome;
    AppFactory make_app;
};

// The chrome's root size in pixels for a viewport of logical width `width`.
float root_size(const std::optional<RootSizeRule>& rule, float width);

// The FFT size the spectrum analysis uses: a power of two in 32..32768.
std::uint64_t analysis_fft_size(std::uint64_t requested);

// The smoothing factor the spectrum analysis uses: 0.8 when not finite, else clamped to 0..1.
float analysis_smoothing(float requested);

}  // namespace korvanta
