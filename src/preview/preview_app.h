// A stand-in application until the real one lands: the scene as construction leaves it, with the
// cartridges set out on their ring around the front slot and the camera at its resting point.
// It moves nothing but the clocks. Main thread.
#pragma once

#include <memory>

#include <korvanta/application.h>

#include "gpu/view.h"
#include "scene/camera.h"
#include "scene/data.h"
#include "scene/tower.h"

namespace quorvanel::preview {

// Cartridges on the ring with slot `front` in front (no wobble, no lean); the ring's eleven
// nearest are visible.
void place_on_ring(scene::Tower& tower, double front);
// The camera's resting point for a tower whose front cartridge stands at `height`.
void rest_camera(scene::Camera& camera, double height);

// The "upscale" pass from the engine's upscale module: both bindings used.
gpu::Pass make_upscale_pass(const korvanta::gpu::GpuContext& gpu);

class PreviewApp final : public korvanta::Application {
public:
    explicit PreviewApp(korvanta::AppServices& services);

    void restart_quality(float scale) override;
    void resize(korvanta::gpu::GpuContext& gpu, const korvanta::FrameSize& size) override;
    void update(korvanta::Runner& runner) override;
    void record_scene(korvanta::gpu::GpuContext& gpu, WGPUCommandEncoder encoder) override;
    bool has_upscale() const override;
    void draw_upscale(WGPURenderPassEncoder pass) override;
    void finish(WGPUCommandEncoder encoder, WGPUTextureView target) override;

private:
    scene::Scene scene_;
    scene::Tower tower_;
    std::unique_ptr<gpu::View> view_;
    gpu::Pass upscale_;
    scene::Camera camera_;
    gpu::ScreenFeed screen_;
    float render_scale_ = 1;
    double frame_dt_ = 0;
};

std::unique_ptr<korvanta::Application> make_preview_app(korvanta::AppServices& services);

}  // namespace quorvanel::preview
