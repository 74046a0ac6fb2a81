// Renders one entry pair of an embedded module into a small Rgba16Float target and reads the
// texels back as floats, for probes of single shader stages against CPU versions of them.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../images/encoders.h"
#include "device_checks.h"
#include "gpu/half.h"
#include "gpu/shader_modules.h"

namespace quorvanel::gpu::testing {

// One texel as four floats, used both as input to half_texture and as the result of read_rgba16.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// A buffer of `size` bytes rounded up to 16, holding `data`.
inline GpuBuffer filled_buffer(const GpuContext& ctx, std::string_view label, WGPUBufferUsage usage,
                               const void* data, std::size_t size) {
    // CopyDst is added so the queue write is allowed. The size is rounded up, e.g. 20 bytes gives
    // (20 + 15) / 16 * 16 = 32; only the first `size` bytes are written.
    GpuBuffer buffer = make_buffer(ctx.device.get(), label, usage | WGPUBufferUsage_CopyDst,
                                   (size + 15) / 16 * 16);
    wgpuQueueWriteBuffer(ctx.queue.get(), buffer.get(), 0, data, size);
    return buffer;
}

inline GpuBuffer uniform_buffer(const GpuContext& ctx, const void* data, std::size_t size) {
    return filled_buffer(ctx, "probe uniforms", WGPUBufferUsage_Uniform, data, size);
}

inline GpuBuffer storage_buffer(const GpuContext& ctx, const void* data, std::size_t size,
                                WGPUBufferUsage usage = WGPUBufferUsage_Storage) {
    return filled_buffer(ctx, "probe storage", usage, data, size);
}

// A float texture of half texels from float RGBA values.
inline GpuTexture half_texture(const GpuContext& ctx, std::uint32_t w, std::uint32_t h,
                               const std::vector<Rgba>& texels, std::uint32_t levels = 1,
                               std::uint32_t layers = 1) {
    WGPUTextureDescriptor d{};
    d.label = view_of("probe input");
    // These usages let the texture be written by the queue, sampled, rendered into and copied back
    // out.
    d.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding |
              WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {w, h, layers};
    d.format = WGPUTextureFormat_RGBA16Float;
    d.mipLevelCount = levels;
    d.sampleCount = 1;
    GpuTexture texture(wgpuDeviceCreateTexture(ctx.device.get(), &d));
    // Each (layer, level) pair gets its own queue write. `texels` must hold w * h entries for
    // every layer, stored layer after layer.
    for (std::uint32_t layer = 0; layer < layers; ++layer) {
        for (std::uint32_t level = 0; level < levels; ++level) {
            // Each level halves the size, floored at 1: w = 8 gives 8, 4, 2, 1, and level 4 stays
            // max(0, 1) = 1.
            const std::uint32_t lw = std::max(w >> level, 1u);
            const std::uint32_t lh = std::max(h >> level, 1u);
            std::vector<std::uint16_t> halves;
            // Every level holds the same texels, subsampled, so that any level reads alike.
            for (std::uint32_t y = 0; y < lh; ++y) {
                for (std::uint32_t x = 0; x < lw; ++x) {
                    // Layer L starts at row L * h. Rows and columns are stepped by h / lh and w /
                    // lw, so with w = 8 at level 1 (lw = 4), x = 1 reads source column 2.
                    const Rgba& t = texels[(std::size_t{layer} * h + y * (h / lh)) * w + x * (w / lw)];
                    for (float v : {t.r, t.g, t.b, t.a}) {
                        halves.push_back(half_from_float(v));
                    }
                }
            }
            WGPUTexelCopyTextureInfo dst{};
            dst.texture = texture.get();
            dst.mipLevel = level;
            dst.origin = {0, 0, layer};
            dst.aspect = WGPUTextureAspect_All;
            WGPUTexelCopyBufferLayout layout{};
            // Each texel takes 8 bytes, four 16-bit halves.
            layout.bytesPerRow = lw * 8;
            layout.rowsPerImage = lh;
            const WGPUExtent3D size{lw, lh, 1};
            // The byte count is two bytes per half.
            wgpuQueueWriteTexture(ctx.queue.get(), &dst, halves.data(), halves.size() * 2, &layout,
                                  &size);
        }
    }
    return texture;
}

// A single-sample depth texture cleared to one value.
inline GpuTexture depth_texture(const GpuContext& ctx, std::uint32_t w, std::uint32_t h,
                                float value) {
    // A depth texture cleared to `value`, with the clear done on the GPU rather than uploaded.
    WGPUTextureDescriptor d{};
    d.label = view_of("probe depth");
    d.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {w, h, 1};
    d.format = WGPUTextureFormat_Depth32Float;
    d.mipLevelCount = 1;
    d.sampleCount = 1;
    GpuTexture texture(wgpuDeviceCreateTexture(ctx.device.get(), &d));
    const GpuTextureView view(wgpuTextureCreateView(texture.get(), nullptr));
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    WGPURenderPassDepthStencilAttachment da{};
    da.view = view.get();
    da.depthLoadOp = WGPULoadOp_Clear;
    da.depthStoreOp = WGPUStoreOp_Store;
    da.depthClearValue = value;
    WGPURenderPassDescriptor rd{};
    rd.depthStencilAttachment = &da;
    // The pass records no draws; the Clear load op and Store op alone write `value` into every
    // texel when it runs.
    const GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rd));
    wgpuRenderPassEncoderEnd(pass.get());
    // The clear is queued here, so work submitted later on the same queue sees the cleared depth.
    korvanta::gpu::testing::submit(ctx, encoder.get());
    return texture;
}

// A view of all mip levels in the texture's own format. Only 2DArray and Cube views span all
// layers; any other dimension, including the default Undefined, covers one layer.
inline GpuTextureView view_of_texture(WGPUTexture texture,
                                      WGPUTextureViewDimension dimension =
                                          WGPUTextureViewDimension_Undefined) {
    WGPUTextureViewDescriptor d{};
    d.format = wgpuTextureGetFormat(texture);
    d.dimension = dimension;
    d.mipLevelCount = wgpuTextureGetMipLevelCount(texture);
    d.arrayLayerCount = dimension == WGPUTextureViewDimension_2DArray ||
                                dimension == WGPUTextureViewDimension_Cube
                            ? wgpuTextureGetDepthOrArrayLayers(texture)
                            : 1;
    d.aspect = WGPUTextureAspect_All;
    return GpuTextureView(wgpuTextureCreateView(texture, &d));
}

inline std::vector<Rgba> read_rgba16(const GpuContext& ctx, WGPUTexture texture, std::uint32_t w,
                                     std::uint32_t h) {
    // Eight bytes per texel matches the RGBA16Float targets probe renders into.
    const auto bytes = korvanta::gpu::testing::read_back(ctx, texture, w, h, 8);
    std::vector<Rgba> out(std::size_t{w} * h);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint16_t v[4];
        // The memcpy reads the four halves from the byte vector without an aligned 16-bit access.
        std::memcpy(v, bytes.data() + i * 8, 8);
        out[i] = {half_to_float(v[0]), half_to_float(v[1]), half_to_float(v[2]),
                  half_to_float(v[3])};
    }
    return out;
}

// A picture for the eye, in the build tree: each channel mapped by x / (1 + x) when `tone` is
// set, else clamped; small pictures are enlarged by whole pixels.
inline void write_png(const std::string& name, std::uint32_t w, std::uint32_t h,
                      const std::vector<Rgba>& texels, bool tone = false) {
    // The zoom is a whole-number factor that brings the longer side up to at most 512: a 4x4 image
    // gets 128, and anything wider than 512 gets 1.
    const std::uint32_t zoom = std::max(1u, 512u / std::max(w, h));
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t y = 0; y < h * zoom; ++y) {
        for (std::uint32_t x = 0; x < w * zoom; ++x) {
            const Rgba& t = texels[std::size_t{y / zoom} * w + x / zoom];
            for (float v : {t.r, t.g, t.b}) {
                // NaN, infinity and negative values all become 0 before mapping.
                float c = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
                // With tone, c = 1 maps to 0.5, and 0.5^(1/2.2) ≈ 0.73, which becomes byte 186;
                // without it, values above 1 clamp to 255.
                c = tone ? std::pow(c / (1.0f + c), 1.0f / 2.2f) : std::min(c, 1.0f);
                // Only red, green and blue are written; alpha is dropped.
                rgb.push_back(static_cast<std::uint8_t>(std::lround(c * 255.0f)));
            }
        }
    }
    // PICTURES_DIR is created if needed, and a picture with the same name is overwritten.
    const std::filesystem::path dir = PICTURES_DIR;
    std::filesystem::create_directories(dir);
    const auto png =
        korvanta::testing::encode_png({2 /* PNG_COLOR_TYPE_RGB */}, w * zoom, h * zoom, rgb);
    std::ofstream(dir / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// One bind group for probe: `kinds` builds the layout and `resources` fills it, paired position by
// position.
struct ProbeGroup {
    std::vector<std::uint8_t> kinds;
    std::vector<BindResource> resources;
};

// Everything probe needs for one draw: an embedded module name and entry points, bind groups by
// index, the target size (default 1x1), draw counts, and optional blend, constants, culling, clear
// colour and a vertex buffer.
struct ProbeDraw {
    std::string_view module;
    std::string_view vertex;
    std::string_view fragment;
    std::vector<ProbeGroup> groups;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t vertices = 3;
    std::uint32_t instances = 1;
    std::optional<WGPUBlendState> blend;
    std::vector<OverrideConstant> constants;
    WGPUCullMode cull = WGPUCullMode_None;
    Rgba clear{0, 0, 0, 0};
    std::optional<VertexLayout> vertex_layout;  // with `vertex_buffer` in slot 0
    WGPUBuffer vertex_buffer = nullptr;
};

// Draws into a new target; validation errors come back in `error`.
inline std::vector<Rgba> probe(const GpuContext& ctx, const ProbeDraw& draw, std::string* error) {
    // The scope is pushed before anything is created, so errors from the module, layouts,
    // pipeline, pass and submit are all collected by the pop_validation call at the end.
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    const GpuShaderModule module =
        create_shader_module(ctx.device.get(), false, shader_module(draw.module));
    std::vector<GpuBindGroupLayout> layouts;
    std::vector<GpuBindGroup> groups;
    std::vector<WGPUBindGroupLayout> raw;
    // Group i in draw.groups is bound at index i. `layouts` and `groups` own the objects while
    // `raw` holds the bare layout handles for the pipeline layout.
    for (const ProbeGroup& g : draw.groups) {
        layouts.push_back(create_bind_group_layout(ctx.device.get(), g.kinds, "probe"));
        raw.push_back(layouts.back().get());
        groups.push_back(
            create_bind_group(ctx.device.get(), layouts.back().get(), g.resources, "probe"));
    }
    WGPUPipelineLayoutDescriptor ld{};
    ld.bindGroupLayoutCount = raw.size();
    ld.bindGroupLayouts = raw.data();
    const GpuPipelineLayout layout(wgpuDeviceCreatePipelineLayout(ctx.device.get(), &ld));
    const GpuRenderPipeline pipeline = create_render_pipeline(
        ctx.device.get(), module.get(), layout.get(),
        {.vertex_entry = draw.vertex, .fragment_entry = draw.fragment, .constants = draw.constants,
         .label = "probe", .blend = draw.blend, .cull = draw.cull,
         .vertex_layout = draw.vertex_layout});
    // The target is RGBA16Float so that read_rgba16's 8-byte texels match it.
    const GpuTexture target =
        korvanta::gpu::testing::make_texture(ctx, draw.width, draw.height,
                                             WGPUTextureFormat_RGBA16Float);
    const GpuTextureView target_view(wgpuTextureCreateView(target.get(), nullptr));
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    WGPURenderPassColorAttachment ca{};
    ca.view = target_view.get();
    // The undefined depth slice is the value for a 2D colour target.
    ca.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    ca.loadOp = WGPULoadOp_Clear;
    ca.storeOp = WGPUStoreOp_Store;
    ca.clearValue = {draw.clear.r, draw.clear.g, draw.clear.b, draw.clear.a};
    WGPURenderPassDescriptor rd{};
    rd.colorAttachmentCount = 1;
    rd.colorAttachments = &ca;
    {
        const GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rd));
        wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            wgpuRenderPassEncoderSetBindGroup(pass.get(), static_cast<std::uint32_t>(i),
                                              groups[i].get(), 0, nullptr);
        }
        // The buffer is bound to slot 0, where vertex_layout describes it; with no buffer,
        // vertices come from the vertex index alone.
        if (draw.vertex_buffer != nullptr) {
            wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, draw.vertex_buffer, 0,
                                                 WGPU_WHOLE_SIZE);
        }
        wgpuRenderPassEncoderDraw(pass.get(), draw.vertices, draw.instances, 0, 0);
        wgpuRenderPassEncoderEnd(pass.get());
    }
    korvanta::gpu::testing::submit(ctx, encoder.get());
    // Texels are read back before the scope is popped, so the scope also covers the submission.
    auto texels = read_rgba16(ctx, target.get(), draw.width, draw.height);
    *error = pop_validation(ctx);
    return texels;
}

}  // namespace quorvanel::gpu::testing
