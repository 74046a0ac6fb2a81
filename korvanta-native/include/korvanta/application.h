// The application that a run drives: built by the configuration's factory inside `Runner::start`
// (and again after a lost device), stepped by `Runner::update` and drawn by `Runner::render`.
// The engine sees only this interface; the scene, tower and renderer live in the application.
// Main thread only.
#pragma once

#include <memory>

#include <korvanta/gpu/webgpu.h>

namespace korvanta {

struct Runner;
struct RunnerConfig;
struct RunOptions;
struct FrameSize;
namespace audio {
class AudioEngine;
}
namespace gpu {
struct GpuContext;
}

// What the application's construction may read and change.
struct AppServices {
    audio::AudioEngine& audio;
    gpu::GpuContext& gpu;
    const RunOptions& options;
    const RunnerConfig& config;
    const FrameSize& size;
    bool headless = false;
};

class Application {
public:
    virtual ~Application() = default;

    // The quality controller's restart for the output's scale (new bounds, scale clamped in).
    virtual void restart_quality(float scale) = 0;
    // The size-dependent targets for the runner's current output size.
    virtual void resize(gpu::GpuContext& gpu, const FrameSize& size) = 0;
    // The application's steps of the per-frame update, from the frame step to `frame_dt`.
    virtual void update(Runner& runner) = 0;

    // The user's sound switch; the sound button's bars move only while it is on and playing.
    virtual bool sound_on() const { return false; }

    // Records the scene's passes, and its finish into the upscale texture when there is one.
    virtual void record_scene(gpu::GpuContext& gpu, WGPUCommandEncoder encoder) = 0;
    // True when the scene is drawn at a size of its own and reaches the frame through the upscale.
    virtual bool has_upscale() const = 0;
    // Draws the upscale into a pass on the frame's view (only with `has_upscale`).
    virtual void draw_upscale(WGPURenderPassEncoder pass) = 0;
    // Records the finish pass straight into the frame's view (only without `has_upscale`).
    virtual void finish(WGPUCommandEncoder encoder, WGPUTextureView target) = 0;
};

}  // namespace korvanta
