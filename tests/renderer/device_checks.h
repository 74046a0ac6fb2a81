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
    return korvanta::gpu::testing::read_back(ctx, texture, w, h, texel_bytes, level, layer);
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
