/*
 * Handles the life of a running clip and builds the application state. When a clip is replaced or
 * dropped, its detached decode thread is told to stop and its clock is released. The file also
 * detects a capture run from the arguments, maps each project index to its embedded clip, and fits
 * the camera's aspect and field of view to the output size.
 */
#include "quorvanel/app_state.h"

#include <korvanta/diag.h>
#include <korvanta/format.h>

namespace quorvanel {

// The old clip is stopped before it is overwritten. The moved-from `shared` and `clock` become
// null, so the source's own stop does nothing.
ClipPlayback& ClipPlayback::operator=(ClipPlayback&& other) noexcept {
    if (this != &other) {
        stop();
        shared = std::move(other.shared);
        duration = other.duration;
        consumed = other.consumed;
        width = other.width;
        height = other.height;
        colour = other.colour;
        clock = std::move(other.clock);
    }
    return *this;
}

ClipPlayback::~ClipPlayback() { stop(); }

void ClipPlayback::stop() {
    // The decode thread is detached; the flag is all it needs to end on its own.
    if (shared) {
        shared->stop.store(1, std::memory_order_relaxed);
        shared.reset();
    }
    // A decode thread asleep on the application's time would otherwise wait for it forever.
    if (clock) {
        clock->interrupt();
        clock.reset();
    }
}

bool is_capture_run(std::span<const std::string> args) {
    // The last argument is never checked, and an empty argument list returns false without the
    // index underflowing.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--capture") {
            return true;
        }
    }
    return false;
}

std::array<std::optional<korvanta::Bytes>, CLIP_COUNT> clip_table(const scene::Scene& scene,
                                                                 ClipLookup find_clip) {
    std::array<std::optional<korvanta::Bytes>, CLIP_COUNT> clips{};
    // The first disc with index `p` decides. If that disc has no video, the slot stays empty even
    // when a later disc of the same index has one, and a failed lookup also leaves it empty.
    for (std::uint64_t p = 0; p < CLIP_COUNT; ++p) {
        for (const scene::Disc& disc : scene.discs) {
            if (disc.index != p) {
                continue;
            }
            if (disc.project.video) {
                clips[p] = find_clip(korvanta::format("videos/{}.mp4", disc.project.slug));
            }
            break;
        }
    }
    return clips;
}

void fit_camera(scene::Camera& camera, const korvanta::FrameSize& size) {
    const float w = size.logical_width, h = size.logical_height;
    camera.aspect = static_cast<double>(w / std::max(h, 1.0f));
    camera.fov = h > w ? 34.0 : 22.0;
}

std::unique_ptr<App> make_app_state(scene::Scene scene, korvanta::Bytes geometry,
                                    const AppDesc& desc) {
    auto app = std::make_unique<App>();
    // The tower has to be made before the scene is moved into the app.
    app->tower = scene::Tower::make(scene, geometry);
    app->scene = std::move(scene);
    app->quality = korvanta::QualityController(desc.size.scale, desc.windowed);
    app->output_size = desc.size;
    app->capture_run = desc.capture_run;
    app->headless = desc.headless;
    fit_camera(app->camera, desc.size);
    return app;
}

}  // namespace quorvanel
