/*
 * Tests two shader-module helpers: bind group layouts built from a list of kinds, and render
 * pipelines built from a spec, including one with no fragment stage drawn in a pass without colour
 * targets. Device errors are observed on stderr, with CaptureStderr before the work and
 * GetCapturedStderr after it. An empty capture means success, and the error case must contain the
 * "[korvanta-native] GPU error: " prefix. process_events or wait_idle runs before each read so
 * that reported errors have reached stderr.
 */
#include "gpu/shader_modules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../gpu/gpu_fixture.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(BindGroupLayouts, SceneKindsTakeExactlySevenResourcesInOrder) {
    const GpuContext ctx = t::make_context();
    // Seven kinds, one per entry of `all` below in the same order; the layout is matched against
    // `all` position by position.
    const std::uint8_t scene[] = {6, 3, 4, 1, 1, 1, 4};
    const GpuBindGroupLayout layout = create_bind_group_layout(ctx.device.get(), scene, "scene");

    WGPUBufferDescriptor bd{};
    bd.usage = WGPUBufferUsage_Uniform;
    bd.size = 400;
    const GpuBuffer uniforms(wgpuDeviceCreateBuffer(ctx.device.get(), &bd));
    WGPUTextureDescriptor cd{};
    cd.usage = WGPUTextureUsage_TextureBinding;
    cd.dimension = WGPUTextureDimension_2D;
    // Six array layers are needed for the cube view created below.
    cd.size = {4, 4, 6};
    cd.format = WGPUTextureFormat_RGBA16Float;
    cd.mipLevelCount = 1;
    cd.sampleCount = 1;
    const GpuTexture cube(wgpuDeviceCreateTexture(ctx.device.get(), &cd));
    WGPUTextureViewDescriptor vd{};
    vd.format = WGPUTextureFormat_RGBA16Float;
    vd.dimension = WGPUTextureViewDimension_Cube;
    vd.mipLevelCount = 1;
    // A cube view must cover six layers, matching the texture's depthOrArrayLayers.
    vd.arrayLayerCount = 6;
    vd.aspect = WGPUTextureAspect_All;
    const GpuTextureView cube_view(wgpuTextureCreateView(cube.get(), &vd));
    const GpuTexture flat = t::make_texture(ctx, 4, 4, WGPUTextureFormat_RGBA8Unorm);
    const GpuTextureView flat_view(wgpuTextureCreateView(flat.get(), nullptr));

    const BindResource all[] = {uniforms.get(),  cube_view.get(), ctx.linear.get(),
                                flat_view.get(), flat_view.get(), flat_view.get(),
                                ctx.nearest.get()};
    CaptureStderr();
    const GpuBindGroup good = create_bind_group(ctx.device.get(), layout.get(), all, "scene");
    // Flushes pending error reports before the capture is read; an empty capture means the full
    // seven-entry group was accepted.
    ctx.process_events();
    EXPECT_EQ(GetCapturedStderr(), "");

    CaptureStderr();
    // The span stops after six entries and leaves out the trailing sampler, so the group no longer
    // fits the seven-entry layout and an error is expected.
    const GpuBindGroup short_one = create_bind_group(
        ctx.device.get(), layout.get(), std::span<const BindResource>(all, 6), "scene short");
    ctx.process_events();
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("[korvanta-native] GPU error: "));
}

TEST(RenderPipelines, DepthOnlySpecDrawsInAPassWithoutColour) {
    const GpuContext ctx = t::make_context();
    static constexpr std::string_view source = R"(
        @vertex fn vertexMain(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
            return vec4f(f32(i & 1u), f32(i >> 1u), 0.5, 1.0);
        }
        @fragment fn fragmentMain() -> @location(0) vec4f { return vec4f(1.0); }
    )";
    const ShaderModuleInfo info{{}, source, "test"};
    // One module holds both entry points; the depth-only pipeline uses only vertexMain.
    const GpuShaderModule module = create_shader_module(ctx.device.get(), false, info);
    WGPUPipelineLayoutDescriptor ld{};
    const GpuPipelineLayout layout(wgpuDeviceCreatePipelineLayout(ctx.device.get(), &ld));
    CaptureStderr();
    // No fragment_entry is given, so this pipeline has no fragment stage and writes only depth.
    const GpuRenderPipeline depth_only = create_render_pipeline(
        ctx.device.get(), module.get(), layout.get(),
        {.vertex_entry = "vertexMain", .label = "depth only", .depth = DepthState{}});
    const GpuRenderPipeline coloured = create_render_pipeline(
        ctx.device.get(), module.get(), layout.get(),
        {.vertex_entry = "vertexMain", .fragment_entry = "fragmentMain", .label = "coloured",
         .depth = DepthState{}, .depth_bias = DepthBias{.constant = -2, .slope_scale = -1}});
    ctx.process_events();
    EXPECT_EQ(GetCapturedStderr(), "");

    const GpuTexture depth = t::make_texture(ctx, 4, 4, WGPUTextureFormat_Depth32Float);
    const GpuTextureView depth_view(wgpuTextureCreateView(depth.get(), nullptr));
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    WGPURenderPassDepthStencilAttachment da{};
    da.view = depth_view.get();
    da.depthLoadOp = WGPULoadOp_Clear;
    da.depthStoreOp = WGPUStoreOp_Store;
    // The depth is cleared to 1 before the draw.
    da.depthClearValue = 1;
    WGPURenderPassDescriptor rd{};
    // The descriptor has no colour attachments at all, so only a pipeline without colour targets
    // fits this pass.
    rd.depthStencilAttachment = &da;
    CaptureStderr();
    {
        const GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rd));
        wgpuRenderPassEncoderSetPipeline(pass.get(), depth_only.get());
        // Three vertices: i & 1 and i >> 1 give (0,0), (1,0) and (0,1) for i = 0, 1, 2, one
        // triangle at depth 0.5.
        wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
        wgpuRenderPassEncoderEnd(pass.get());
    }
    t::submit(ctx, encoder.get());
    // Waits for the GPU to finish so that errors from execution, not just recording, reach stderr
    // before it is read.
    ctx.wait_idle();
    EXPECT_EQ(GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quorvanel::gpu
