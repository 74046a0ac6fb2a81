// The scene renderer: every GPU object that draws the tower, the floor, the fog clouds, the video
// screen and its beam, and the full-screen passes after them. `View` is built once per
// application (and again after a lost device); `resize` makes the size-dependent targets;
// `render` records the frame's scene passes and `finish` grades the result into the output.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include <korvanta/frame_size.h>
#include <korvanta/gpu/context.h>
#include <korvanta/video/colour.h>
#include <korvanta/video/shared.h>

#include "gpu/frame_uniforms.h"
#include "gpu/mipmaps.h"
#include "gpu/parts.h"
#include "gpu/textures.h"
#include "scene/camera.h"
#include "scene/data.h"
#include "scene/tower.h"

namespace quorvanel::gpu {

inline constexpr std::uint32_t HISTORY_LAYERS = 48;
inline constexpr double HISTORY_INTERVAL = 1.0 / 30.0;  // seconds between screen captures

enum class ScreenState : std::uint8_t { Idle = 0, FadingIn = 1, Starting = 2, FadingOut = 3 };

// The running clip as the renderer sees it.
struct ClipFeed {
    std::shared_ptr<korvanta::VideoShared> shared;
    std::uint64_t frames_consumed = 0;  // advanced by the renderer
    korvanta::VideoColour colour;
};

// The video screen's state that the renderer reads, and the few fields it moves itself: the
// history clock and layer, has frame, first frame pending, the Starting → FadingIn step, and the
// clip's consumed count.
struct ScreenFeed {
    double cover = 1.0;  // 0 visible, 1 dark
    double light_rate = 0;
    double history_clock = 0;
    std::uint32_t history_layer = 0;
    double screen_clock = 0;
    std::uint8_t has_frame = 0;
    std::uint8_t first_frame_pending = 0;
    ScreenState state = ScreenState::Idle;
    std::optional<ClipFeed> clip;
};

// What the frame recording hands to `View::render`.
struct FrameInput {
    const scene::Camera& camera;
    const scene::Scene& scene;
    ScreenFeed& screen;
    const scene::Tower& tower;
    double dt = 0;  // seconds
};

// A full-screen pass made from one module, with the bindings of each group that its entry points
// use (binding number, used), sorted by binding number.
struct Pass {
    std::vector<std::vector<std::pair<std::uint32_t, bool>>> groups;
    std::string label;
    GpuRenderPipeline pipeline;
};

// The engine's "upscale" module as the pass that carries the scene picture to the frame; both of
// its bindings are used.
Pass make_upscale_pass(const korvanta::gpu::GpuContext& context);

// The sizes `resize` derives from the output.
struct TargetSizes {
    std::uint32_t scene_width = 1, scene_height = 1;  // S
    std::uint32_t half_width = 1, half_height = 1;    // H
    std::uint32_t beam_width = 1, beam_height = 1;    // B
};

// round(x), halves away from zero, saturated to u32, at least 1.
std::uint32_t target_extent(float x);
TargetSizes target_sizes(float logical_width, float logical_height, float render_scale);
// Whether `point` lies in the beam's box (x, y in -0.5 ... 0.5, z in 0 ... 1 of the volume's
// `model`). From inside, the box's near faces are behind the camera and culled with them, so the
// beam is then drawn from its far faces.
bool inside_volume(const scene::Matrix& model, const glm::dvec3& point);
// floor(log2(max(w, h))) + 1
std::uint32_t full_levels(std::uint32_t width, std::uint32_t height);

// Told after each pass of `View::render` (with the mips that follow it) by its label; gives back
// the encoder to go on with. For benchmarks that time the passes one by one.
class PassObserver {
public:
    virtual ~PassObserver() = default;
    virtual WGPUCommandEncoder after_pass(std::string_view label, WGPUCommandEncoder encoder) = 0;
};

class View {
public:
    // Everything that does not depend on the output size; submits the encoders "environment"
    // and "textures". Reads "scene/geometry.bin" and the pictures from the embedded assets.
    View(const GpuContext& gpu, const scene::Scene& scene);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The targets for the output `size` at `render_scale`; sets the camera's aspect and field of
    // view. Rebuilds only what changed. `upscale`, when given, is the pass whose bind group
    // carries the "upscale" texture to the frame.
    void resize(const GpuContext& gpu, const korvanta::FrameSize& size, float render_scale,
                scene::Camera& camera, const Pass* upscale = nullptr);

    // The frame's scene passes into `encoder`; nothing before the first `resize`.
    void render(WGPUDevice device, WGPUQueue queue, WGPUCommandEncoder encoder, FrameInput& input,
                PassObserver* observer = nullptr);
    // The finish pass into `target`; nothing before the first `resize`.
    void finish(WGPUCommandEncoder encoder, WGPUTextureView target) const;

    // The scene is drawn at a size of its own and reaches the frame through "upscale".
    bool has_upscale() const { return upscale_.has_value(); }
    WGPUTextureView upscale_view() const;
    WGPUBindGroup upscale_bind_group() const;

    // Moved by the camera motion each frame; read by the finish pass.
    double focus_distance = 4.0;

    // Added to the usage of every size-dependent target made from now on (tests read back).
    WGPUTextureUsage extra_target_usage = WGPUTextureUsage_None;
    // Cartridges that neither the camera nor its mirror image sees are not drawn; off only to
    // check that leaving them out changes no pixel.
    bool cull_cartridges = true;

    bool camera_above_floor() const { return camera_above_floor_; }
    const MirroredCamera& mirrored() const { return mirrored_; }
    double total_time() const { return total_time_; }
    std::optional<TargetSizes> sizes() const;
    const Parts& parts() const { return *parts_; }

    // Targets by label, for read-back: "reflection", "reflection transmission", "clouds",
    // "transmission" (first), "beam", "scene", "composite", "screen video", "screen history",
    // "live colour", "upscale". None when absent.
    WGPUTexture target(std::string_view label) const;

    // How many times each target group was made (tests of the rebuild rules).
    struct Builds {
        std::uint32_t half = 0, clouds = 0, scene = 0, upscale = 0;
    };
    Builds builds() const { return builds_; }

private:
    struct Targets;
    struct Pipelines;
    struct Video;

    void record_video(WGPUDevice device, WGPUQueue queue, WGPUCommandEncoder encoder,
                      ScreenFeed& screen);

    std::unique_ptr<Mipmaps> mipmaps_;
    std::unique_ptr<Pipelines> p_;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<Targets> targets_;
    std::unique_ptr<Video> video_;

    struct UpscaleTarget {
        std::uint32_t width = 0, height = 0;
        GpuTexture texture;
        GpuTextureView view;
        GpuBindGroup bind_group;
    };
    std::optional<UpscaleTarget> upscale_;

    double total_time_ = 0;
    double cloud_clock_ = 0;
    MirroredCamera mirrored_;
    bool camera_above_floor_ = false;
    Builds builds_;
};

}  // namespace quorvanel::gpu
