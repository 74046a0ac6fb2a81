/*
 * Fills texture mip chains on the GPU by drawing each level from the one above it. The constructor
 * builds one pipeline per supported colour format. All of them share one bind-group layout and one
 * linear, edge-clamping sampler. For each requested array layer, prepare makes a bind group that
 * reads level j and a view of level j + 1. generate then finds the pipeline for the chain's format
 * and records one render pass per step, in level order. Each level is therefore written before the
 * next step reads it.
 */
#include "gpu/mipmaps.h"

#include <korvanta/diag.h>

#include "gpu/shader_modules.h"

namespace quorvanel::gpu {
namespace {

// These are the only formats `generate` accepts. A chain of any other format is fatal there.
constexpr WGPUTextureFormat MIP_FORMATS[] = {
    WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_RGBA16Float};
// Binding 0 is the source level and binding 1 the sampler, in the same order as the resources
// built in `prepare`.
constexpr std::uint8_t MIPMAP_KINDS[] = {FLOAT_TEXTURE, FILTERING_SAMPLER};

// This is a single-level, single-layer 2-D view. A pass therefore writes exactly one level of one
// layer, and a bind group samples only that one level.
GpuTextureView level_view(WGPUTexture texture, std::uint32_t level, std::uint32_t layer) {
    WGPUTextureViewDescriptor d{};
    d.label = view_of("mipmap");
    d.format = wgpuTextureGetFormat(texture);
    d.dimension = WGPUTextureViewDimension_2D;
    d.baseMipLevel = level;
    d.mipLevelCount = 1;
    d.baseArrayLayer = layer;
    d.arrayLayerCount = 1;
    d.aspect = WGPUTextureAspect_All;
    return GpuTextureView(wgpuTextureCreateView(texture, &d));
}

}  // namespace

Mipmaps::Mipmaps(const GpuContext& context) {
    WGPUDevice device = context.device.get();
    layout_ = create_bind_group_layout(device, MIPMAP_KINDS, "mipmap");
    const WGPUBindGroupLayout layouts[] = {layout_.get()};
    for (WGPUTextureFormat format : MIP_FORMATS) {
        pipelines_.push_back(
            {format, create_shader_pipeline(device, context.unchecked_shaders,
                                            shader_module("mipmap"), format,
                                            {.constants = {},
                                             .fragment_entry = "fragmentMain",
                                             .layouts = layouts,
                                             .vertex_entry = "vertexMain",
                                             .blend = std::nullopt})});
    }
    WGPUSamplerDescriptor d{};
    d.label = view_of("mipmap");
    d.addressModeU = d.addressModeV = d.addressModeW = WGPUAddressMode_ClampToEdge;
    d.magFilter = WGPUFilterMode_Linear;
    d.minFilter = WGPUFilterMode_Linear;
    // Each source view holds one level, so filtering between mip levels never comes into play.
    // Only the bilinear filtering within that level matters.
    d.mipmapFilter = WGPUMipmapFilterMode_Nearest;
    d.lodMinClamp = 0;
    d.lodMaxClamp = 32;
    d.maxAnisotropy = 1;
    sampler_ = GpuSampler(wgpuDeviceCreateSampler(device, &d));
}

MipChain Mipmaps::prepare(WGPUDevice device, WGPUTexture texture,
                          std::span<const std::uint32_t> layers) const {
    MipChain chain;
    chain.format = wgpuTextureGetFormat(texture);
    const std::uint32_t levels = wgpuTextureGetMipLevelCount(texture);
    for (std::uint32_t layer : layers) {
        std::vector<MipStep>& steps = chain.layers.emplace_back();
        // A texture with L levels gets L − 1 steps. For example, 5 levels give the steps 0→1, 1→2,
        // 2→3 and 3→4. A texture with one level gives an empty list.
        for (std::uint32_t j = 0; j + 1 < levels; ++j) {
            const GpuTextureView source = level_view(texture, j, layer);
            const BindResource resources[] = {source.get(), sampler_.get()};
            steps.push_back({create_bind_group(device, layout_.get(), resources, "mipmap"),
                             level_view(texture, j + 1, layer)});
        }
    }
    return chain;
}

void Mipmaps::generate(WGPUCommandEncoder encoder, const MipChain& chain, std::size_t k) const {
    // This is a linear search over at most three entries, one per format in MIP_FORMATS.
    const Entry* entry = nullptr;
    for (const Entry& e : pipelines_) {
        if (e.format == chain.format) {
            entry = &e;
            break;
        }
    }
    if (entry == nullptr) {
        korvanta::fatal(korvanta::format("no mipmap pipeline for {}", format_name(chain.format)));
    }
    // `k` is a position in the `layers` span given to `prepare`, not a layer number. With layers
    // {2, 5}, k = 1 generates layer 5.
    KORVANTA_CHECK(k < chain.layers.size(),
                   korvanta::format("mip layer {} of {} prepared", k, chain.layers.size()));
    for (const MipStep& step : chain.layers[k]) {
        WGPURenderPassColorAttachment color{};
        color.view = step.target.get();
        color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        // Every pass clears its target level before drawing into it.
        color.loadOp = WGPULoadOp_Clear;
        color.storeOp = WGPUStoreOp_Store;
        color.clearValue = {0, 0, 0, 0};
        WGPURenderPassDescriptor rd{};
        rd.label = view_of("mipmap");
        rd.colorAttachmentCount = 1;
        rd.colorAttachments = &color;
        const GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder, &rd));
        wgpuRenderPassEncoderSetPipeline(pass.get(), entry->pipeline.get());
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, step.source.get(), 0, nullptr);
        // The draw uses three vertices and one instance. No vertex buffer is set, so the vertex
        // shader has to make its positions on its own.
        wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
        wgpuRenderPassEncoderEnd(pass.get());
    }
}

}  // namespace quorvanel::gpu
