// Read-back of one array layer and validation-error scopes for the renderer's device tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "../gpu/gpu_fixture.h"

namespace quorvanel::gpu::testing {

using namespace korvanta::gpu;

// The texels of one level of one array layer, rows packed.
inline std::vector<std::uint8_t> read_layer(const GpuContext& ctx, WGPUTexture texture,
                                            std::uint32_t level, std::uint32_t layer,
                                            std::uint32_t texel_bytes) {
    const std::uint32_t w = std::max(wgpuTextureGetWidth(texture) >> level, 1u);
    const std::uint32_t h = std::max(wgpuTextureGetHeight(texture) >> level, 1u);
    const std::uint32_t row = (w * texel_bytes + 255) / 256 * 256;
    WGPUBufferDescriptor bd{};
    bd.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    bd.size = std::uint64_t{row} * h;
    const GpuBuffer buffer(wgpuDeviceCreateBuffer(ctx.device.get(), &bd));
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    WGPUTexelCopyTextureInfo src{};
    src.texture = texture;
    src.mipLevel = level;
    src.origin = {0, 0, layer};
    src.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo dst{};
    dst.buffer = buffer.get();
    dst.layout.bytesPerRow = row;
    dst.layout.rowsPerImage = h;
    const WGPUExtent3D size{w, h, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &src, &dst, &size);
    korvanta::gpu::testing::submit(ctx, encoder.get());
    bool mapped = false;
    WGPUBufferMapCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = [](WGPUMapAsyncStatus, WGPUStringView, void* user, void*) {
        *static_cast<bool*>(user) = true;
    };
    info.userdata1 = &mapped;
    wgpuBufferMapAsync(buffer.get(), WGPUMapMode_Read, 0, bd.size, info);
    while (!mapped) {
        ctx.process_events();
    }
    const auto* bytes =
        static_cast<const std::uint8_t*>(wgpuBufferGetConstMappedRange(buffer.get(), 0, bd.size));
    std::vector<std::uint8_t> out(std::size_t{w} * h * texel_bytes);
    for (std::uint32_t y = 0; y < h && bytes != nullptr; ++y) {
        std::memcpy(out.data() + std::size_t{y} * w * texel_bytes, bytes + std::size_t{y} * row,
                    std::size_t{w} * texel_bytes);
    }
    wgpuBufferUnmap(buffer.get());
    return out;
}

// The validation errors since the matching wgpuDevicePushErrorScope, or "" when none.
inline std::string pop_validation(const GpuContext& ctx) {
    struct Popped {
        bool done = false;
        std::string message;
    } popped;
    WGPUPopErrorScopeCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = [](WGPUPopErrorScopeStatus, WGPUErrorType type, WGPUStringView message,
                       void* user, void*) {
        auto* p = static_cast<Popped*>(user);
        if (type != WGPUErrorType_NoError) {
            p->message = "error: " + std::string(text_of(message));
        }
        p->done = true;
    };
    info.userdata1 = &popped;
    wgpuDevicePopErrorScope(ctx.device.get(), info);
    while (!popped.done) {
        ctx.process_events();
    }
    return popped.message;
}

}  // namespace quorvanel::gpu::testing
