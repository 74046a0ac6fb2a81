// The state of one run, shared by the window and the headless loop: configuration, options, the
// GPU context, the output size, the input collected between frames and the update's requests to
// the window. Built by `Runner::start`; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <korvanta/application.h>
#include <korvanta/audio/engine.h>
#include <korvanta/config.h>
#include <korvanta/frame_size.h>
#include <korvanta/gpu/context.h>
#include <korvanta/gpu/frame_target.h>
#include <korvanta/input.h>
#include <korvanta/links.h>
#include <korvanta/stats.h>
#include <korvanta/timer.h>
#include <korvanta/options.h>
#include <korvanta/overlay/overlay.h>

namespace korvanta {

enum class RedrawMode : std::uint8_t { Exit = 0, Render = 1, Idle = 2 };
enum class FullscreenRequest : std::uint8_t { None, Off, On };

// What one rendered frame gave the loop.
struct RenderedFrame {
    bool output = false;   // the target gave a view to draw into
    bool submitted = false;
    double acquire_ms = 0;
    gpu::GpuTexture surface_texture;  // to be presented
};

struct Runner {
    std::unique_ptr<Application> app;  // none when the configuration has no factory
    InputState input;
    RunnerConfig config;
    RunOptions options;
    // Built by `start`; always present in a started runner.
    std::optional<audio::AudioEngine> audio;
    gpu::GpuContext gpu;
    // Built by `start` (and again after a lost device): the chrome over the scene.
    std::optional<Overlay> overlay;
    FrameSize size;
    double time = 0;  // frame time of the current update, seconds
    float dt = 0;     // frame step of the current update, seconds
    std::uint64_t update_count = 0;
    // Both present with statistics on or in a bench; the timer only where the GPU has timestamps.
    std::optional<FrameStats> stats;
    std::unique_ptr<GpuTimer> timer;
    bool headless = false;
    std::shared_ptr<ReducedMotionFlag> reduced_motion;
    std::optional<ReducedMotionWatcher> reduced_motion_watcher;
    bool reduced_motion_forced = false;
    Reveal cover;
    bool rendered = false;
    bool scene_ready = false;
    bool reveal_started = false;
    bool exit_requested = false;
    bool idle_requested = false;
    std::optional<std::string> title_request;
    FullscreenRequest fullscreen_request = FullscreenRequest::None;
    bool fullscreen = false;
    CursorCode cursor_request = CursorCode::Default;
    // Set by the application when its frames stopped being the ones asked for (a capture that gave
    // up on its clip): a capture is still written, and ends with status 1.
    bool picture_incomplete = false;

    // Builds the application (again, after a lost device) and its first targets.
    void make_app();
    // Builds the overlay (again, after a lost device) and loads the chrome's content into it.
    void make_overlay();
    // Reduced motion in force: forced by the option, else the desktop's preference.
    bool reduced_motion_now() const;
    // After a lost device: `new_gpu` replaces the context, and the overlay, the GPU timer and
    // the application are built again on it.
    void rebuild(gpu::GpuContext new_gpu);
    // The output size changed: the application's targets follow.
    void resize(const FrameSize& new_size);

    static Runner start(const RunnerConfig& config, const RunOptions& options,
                        gpu::GpuContext gpu, const FrameSize& size, bool headless);

    // One frame's update at frame time `t` with step `dt`.
    RedrawMode update(double t, float dt);
    // Records and submits one frame into `target`.
    RenderedFrame render(gpu::FrameTarget& target);
};

}  // namespace korvanta
