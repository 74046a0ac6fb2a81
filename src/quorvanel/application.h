// Quorvanel's application as the engine sees it: builds the state, the renderer and the
// soundtrack, runs the frame's steps over the runner's input and services, and hands the frame
// to the renderer. Main thread only.
#pragma once

#include <memory>

#include <korvanta/application.h>
#include <korvanta/gpu/context.h>

#include "quorvanel/app_state.h"

namespace quorvanel {

// The GPU side of the scene: the size-dependent targets and the frame's passes.
class Renderer {
public:
    virtual ~Renderer() = default;
    // The targets for the app's output size and render scale; fits the camera to the size.
    virtual void resize(korvanta::gpu::GpuContext& gpu, App& app) = 0;
    virtual void record(korvanta::gpu::GpuContext& gpu, WGPUCommandEncoder encoder,
                        App& app) = 0;
    virtual bool has_upscale() const = 0;
    virtual void draw_upscale(WGPURenderPassEncoder pass) = 0;
    virtual void finish(WGPUCommandEncoder encoder, WGPUTextureView target) = 0;
};

using RendererFactory =
    std::function<std::unique_ptr<Renderer>(korvanta::gpu::GpuContext&, const scene::Scene&,
                                            const korvanta::RunnerConfig&)>;

// The renderer of the embedded scene.
std::unique_ptr<Renderer> make_scene_renderer(korvanta::gpu::GpuContext& gpu,
                                              const scene::Scene& scene,
                                              const korvanta::RunnerConfig& config);

class QuorvanelApp final : public korvanta::Application {
public:
    QuorvanelApp(korvanta::AppServices& services, const RendererFactory& make_renderer);

    void restart_quality(float scale) override;
    void resize(korvanta::gpu::GpuContext& gpu, const korvanta::FrameSize& size) override;
    void update(korvanta::Runner& runner) override;
    bool sound_on() const override { return state_->sound_on; }
    void record_scene(korvanta::gpu::GpuContext& gpu, WGPUCommandEncoder encoder) override;
    bool has_upscale() const override;
    void draw_upscale(WGPURenderPassEncoder pass) override;
    void finish(WGPUCommandEncoder encoder, WGPUTextureView target) override;

    const App& state() const { return *state_; }

private:
    std::unique_ptr<App> state_;
    std::unique_ptr<Renderer> renderer_;
};

// The configuration's factory.
std::unique_ptr<korvanta::Application> make_application(korvanta::AppServices& services);

}  // namespace quorvanel
