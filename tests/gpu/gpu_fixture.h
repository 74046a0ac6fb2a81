// Device tests run on the real GPU layer (lavapipe here). With no adapter they fail, never skip.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <korvanta/config.h>
#include <korvanta/gpu/context.h>

namespace korvanta::gpu::testing {

// Builds a context from the default RunnerConfig with only linear_output set. The null second
// argument gives a context with no surface, as the headless test checks.
inline GpuContext make_context(bool linear_output = true) {
    RunnerConfig config;
    config.linear_output = linear_output;
    auto created = create_gpu_context(config, nullptr);
    if (!created) {
        ADD_FAILURE() << "no GPU: " << created.error();
        // Aborting stops the whole test binary, since there is no context to return and every
        // caller uses the result straight away.
        std::abort();
    }
    return std::move(created).value();
}

inline GpuTexture make_texture(const GpuContext& ctx, std::uint32_t w, std::uint32_t h,
                               WGPUTextureFormat format, std::uint32_t levels = 1,
                               WGPUTextureUsage extra = 0) {
    WGPUTextureDescriptor d{};
    d.label = view_of("test");
    // The usage covers rendering into the texture, uploading, reading back and sampling, so one
    // helper serves every test; extra adds further flags.
    d.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc |
              WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding | extra;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {w, h, 1};
    d.format = format;
    d.mipLevelCount = levels;
    d.sampleCount = 1;
    return GpuTexture(wgpuDeviceCreateTexture(ctx.device.get(), &d));
}

inline void submit(const GpuContext& ctx, WGPUCommandEncoder encoder) {
    // Finishes the encoder and submits its single command buffer, so the encoder cannot record
    // anything after this call.
    const GpuCommandBuffer commands(wgpuCommandEncoderFinish(encoder, nullptr));
    const WGPUCommandBuffer list[] = {commands.get()};
    wgpuQueueSubmit(ctx.queue.get(), 1, list);
}

inline void upload(const GpuContext& ctx, WGPUTexture texture, std::uint32_t w, std::uint32_t h,
                   std::uint32_t texel_bytes, const void* data, std::uint32_t level = 0) {
    WGPUTexelCopyTextureInfo dst{};
    dst.texture = texture;
    dst.mipLevel = level;
    dst.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferLayout layout{};
    // Rows are packed tightly, so data must hold w × h × texel_bytes bytes for the level.
    layout.bytesPerRow = w * texel_bytes;
    layout.rowsPerImage = h;
    const WGPUExtent3D size{w, h, 1};
    wgpuQueueWriteTexture(ctx.queue.get(), &dst, data, std::size_t{w} * h * texel_bytes, &layout,
                          &size);
}

// The texels of one level of one array layer, rows packed.
inline std::vector<std::uint8_t> read_back(const GpuContext& ctx, WGPUTexture texture,
                                           std::uint32_t w, std::uint32_t h,
                                           std::uint32_t texel_bytes, std::uint32_t level = 0,
                                           std::uint32_t layer = 0) {
    // Buffer copies need each row to start at a multiple of 256 bytes, so the row is rounded up.
    // For example, 4 texels of 4 bytes make 16 bytes, padded to 256, and 100 texels of 4 bytes
    // make 400, padded to 512.
    const std::uint32_t row = (w * texel_bytes + 255) / 256 * 256;
    WGPUBufferDescriptor bd{};
    bd.label = view_of("test-readback");
    bd.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    bd.size = std::uint64_t{row} * h;
    const GpuBuffer buffer(wgpuDeviceCreateBuffer(ctx.device.get(), &bd));
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    WGPUTexelCopyTextureInfo src{};
    src.texture = texture;
    src.mipLevel = level;
    // The array layer is picked through the z of the copy origin.
    src.origin = {0, 0, layer};
    src.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo dst{};
    dst.buffer = buffer.get();
    dst.layout.bytesPerRow = row;
    dst.layout.rowsPerImage = h;
    const WGPUExtent3D size{w, h, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &src, &dst, &size);
    submit(ctx, encoder.get());

    bool mapped = false;
    WGPUBufferMapCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    // The callback marks the buffer as done whatever the status, so the loop below ends even when
    // mapping fails.
    info.callback = [](WGPUMapAsyncStatus, WGPUStringView, void* user, void*) {
        *static_cast<bool*>(user) = true;
    };
    info.userdata1 = &mapped;
    wgpuBufferMapAsync(buffer.get(), WGPUMapMode_Read, 0, bd.size, info);
    // Spins on event processing, because the map callback only runs inside it.
    while (!mapped) {
        ctx.process_events();
    }
    const auto* bytes =
        static_cast<const std::uint8_t*>(wgpuBufferGetConstMappedRange(buffer.get(), 0, bd.size));
    std::vector<std::uint8_t> out(std::size_t{w} * h * texel_bytes);
    // Keeps the first w × texel_bytes bytes of each padded row; if the mapped range is null, the
    // output stays zero-filled.
    for (std::uint32_t y = 0; y < h && bytes != nullptr; ++y) {
        std::memcpy(out.data() + std::size_t{y} * w * texel_bytes, bytes + std::size_t{y} * row,
                    std::size_t{w} * texel_bytes);
    }
    wgpuBufferUnmap(buffer.get());
    return out;
}

}  // namespace korvanta::gpu::testing
