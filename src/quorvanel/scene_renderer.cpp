#include <korvanta/config.h>
#include <korvanta/gpu/handles.h>

#include "quorvanel/application.h"

namespace quorvanel {

namespace {

// Until the scene's passes exist: the finish pass clears the frame to the background colour.
class BackgroundRenderer final : public Renderer {
public:
    explicit BackgroundRenderer(const korvanta::Color& background) : background_(background) {}

    void resize(App&) override {}
    void record(korvanta::gpu::GpuContext&, WGPUCommandEncoder, App&) override {}
    bool has_upscale() const override { return false; }
    void draw_upscale(WGPURenderPassEncoder) override {}
    void finish(WGPUCommandEncoder encoder, WGPUTextureView target) override {
        WGPURenderPassColorAttachment color{};
        color.view = target;
        color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        color.loadOp = WGPULoadOp_Clear;
        color.storeOp = WGPUStoreOp_Store;
        color.clearValue = {background_[0], background_[1], background_[2], background_[3]};
        WGPURenderPassDescriptor rd{};
        rd.label = korvanta::gpu::view_of("finish");
        rd.colorAttachmentCount = 1;
        rd.colorAttachments = &color;
        const korvanta::gpu::GpuRenderPassEncoder pass(
            wgpuCommandEncoderBeginRenderPass(encoder, &rd));
        wgpuRenderPassEncoderEnd(pass.get());
    }

private:
    korvanta::Color background_;
};

}  // namespace

std::unique_ptr<Renderer> make_scene_renderer(korvanta::gpu::GpuContext&, const scene::Scene&,
                                              const korvanta::RunnerConfig& config) {
    return std::make_unique<BackgroundRenderer>(config.background_color);
}

}  // namespace quorvanel
