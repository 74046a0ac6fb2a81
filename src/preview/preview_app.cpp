/*
 * Builds the preview from the embedded scene and geometry. The discs are placed with slot 0 in
 * front and the camera set at rest. Each frame then advances only the clocks and delegates
 * rendering to `gpu::View`. The upscale pass draws to the frame only when the view built an
 * upscale bind group.
 */
#include "preview/preview_app.h"

#include <algorithm>
#include <cmath>

#include <korvanta/assets.h>
#include <korvanta/frame_size.h>
#include <korvanta/gpu/pipeline.h>
#include <korvanta/runner.h>
#include <korvanta/shader_sources.h>

namespace quorvanel::preview {

void place_on_ring(scene::Tower& tower, double front) {
    const double n = static_cast<double>(tower.discs.size());
    for (scene::DiscState& d : tower.discs) {
        double offset = static_cast<double>(d.slot) - front;
        // Wraps the offset to the nearest turn of the ring. With 12 discs, slot 11 and front 0
        // gives 11 − round(11/12)·12 = −1. With no discs the loop never runs.
        offset -= std::round(offset / n) * n;
        const double a = std::abs(offset);
        // Frontness is 1 at the front and falls linearly to 0 one slot away.
        const double f = 1.0 - std::min(a, 1.0);
        // Neighbouring slots sit 1.12 apart along an arc of radius 4.5, so one slot is about 0.249
        // rad.
        const double phi = offset * 1.12 / 4.5;
        const double x0 = 4.5 * std::sin(phi);
        const double y0 = 0.3 + 0.05 * f;
        const double z0 = 4.5 * (std::cos(phi) - 1.0) + 0.35 * f;
        // Rotates the ring by 0.32 rad about the vertical axis, then moves it 0.45 back. The front
        // disc (x0 = 0, z0 = 0.35) lands at about (0.110, 0.35, −0.118).
        d.position = {x0 * std::cos(0.32) + z0 * std::sin(0.32), y0,
                      z0 * std::cos(0.32) - x0 * std::sin(0.32) - 0.45};
        const double yaw = phi + 0.32;
        // A yaw-only quaternion built from the half-angle sine and cosine.
        d.orientation = {0.0, std::sin(yaw / 2), 0.0, std::cos(yaw / 2)};
        d.visible = a <= 5.0;
        d.frontness = f;
        // Exact equality holds only when `front` matches a slot. For a fractional `front`, the
        // tower's front fields keep their previous values.
        if (a == 0.0) {
            tower.front_position = d.position;
            tower.front_slot = d.slot;
            tower.front_project = d.project;
        }
    }
}

void rest_camera(scene::Camera& camera, double height) {
    const double a = 0.32;
    // The eye sits 4.6 out along the ring's 0.32 rad direction and 0.36 above `height`, looking at
    // the ring's shifted centre line.
    const glm::dvec3 eye{4.6 * std::sin(a), height + 0.36, 4.6 * std::cos(a) - 0.45};
    camera.position = eye;
    camera.orientation = scene::look_at(eye, {0.0, height, -0.45}, {0.0, 1.0, 0.0});
}

gpu::Pass make_upscale_pass(const korvanta::gpu::GpuContext& gpu) {
    namespace kg = korvanta::gpu;
    const kg::GpuShaderModule module = kg::create_wgsl_module(
        gpu.device.get(), "upscale", korvanta::shaders::get("upscale"), gpu.unchecked_shaders);
    gpu::Pass pass;
    pass.label = "upscale";
    // These are one group with bindings 0 and 1 used. `View::resize` maps them to the upscale view
    // and the linear sampler.
    pass.groups = {{{0, true}, {1, true}}};
    // A layout derived from the shader: group 0 is read back from the pipeline.
    pass.pipeline = kg::create_fullscreen_pipeline(gpu.device.get(), "upscale", module.get(),
                                                   nullptr, "vertex", "fragment", gpu.format);
    return pass;
}

PreviewApp::PreviewApp(korvanta::AppServices& services)
    : scene_(scene::Scene::load(korvanta::embedded_asset("scene/scene.json"))),
      tower_(scene::Tower::make(scene_, korvanta::embedded_asset("scene/geometry.bin"))) {
    view_ = std::make_unique<gpu::View>(services.gpu, scene_);
    upscale_ = make_upscale_pass(services.gpu);
    place_on_ring(tower_, 0.0);
    // `place_on_ring` must run first, because it sets `front_position`.
    rest_camera(camera_, tower_.front_position.y - 0.06);
}

// Only an upper bound of 2 is applied. The scale takes effect at the next `resize`.
void PreviewApp::restart_quality(float scale) { render_scale_ = std::min(scale, 2.0f); }

void PreviewApp::resize(korvanta::gpu::GpuContext& gpu, const korvanta::FrameSize& size) {
    view_->resize(gpu, size, render_scale_, camera_, &upscale_);
}

void PreviewApp::update(korvanta::Runner& runner) {
    // Clamping to 50 ms keeps a long stall from jumping the clocks.
    frame_dt_ = std::min(static_cast<double>(runner.dt), 0.05);
    screen_.history_clock += frame_dt_;
    screen_.screen_clock += frame_dt_;
    // This is an exponential approach factor. At 60 fps it is 1 − e^−0.05 ≈ 0.049, and at the 50
    // ms cap it is about 0.139.
    screen_.light_rate = 1.0 - std::exp(-3.0 * frame_dt_);
}

void PreviewApp::record_scene(korvanta::gpu::GpuContext& gpu, WGPUCommandEncoder encoder) {
    gpu::FrameInput input{camera_, scene_, screen_, tower_, frame_dt_};
    view_->render(gpu.device.get(), gpu.queue.get(), encoder, input);
    // When upscaling, the view finishes into its own upscale target, which `draw_upscale` then
    // reads.
    if (has_upscale()) {
        view_->finish(encoder, view_->upscale_view());
    }
}

bool PreviewApp::has_upscale() const { return view_->upscale_bind_group() != nullptr; }

void PreviewApp::draw_upscale(WGPURenderPassEncoder pass) {
    wgpuRenderPassEncoderSetPipeline(pass, upscale_.pipeline.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, view_->upscale_bind_group(), 0, nullptr);
    // Draws three vertices and one instance, with no vertex buffers bound.
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
}

void PreviewApp::finish(WGPUCommandEncoder encoder, WGPUTextureView target) {
    view_->finish(encoder, target);
}

std::unique_ptr<korvanta::Application> make_preview_app(korvanta::AppServices& services) {
    return std::make_unique<PreviewApp>(services);
}

}  // namespace quorvanel::preview
