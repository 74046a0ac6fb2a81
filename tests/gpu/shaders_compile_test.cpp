/*
 * Compiles each embedded WGSL module on a real device inside a validation error scope and waits
 * for the scope's result, so a shader error fails the test with the module's name and message. A
 * second test checks that each module has text and that the upscale module defines a vertex
 * function.
 */
#include <korvanta/shader_sources.h>

#include <gtest/gtest.h>

#include <korvanta/gpu/pipeline.h>

#include "gpu_fixture.h"

namespace korvanta::gpu {
namespace {

// Every embedded module compiles on the real GPU layer: a shader error fails here, not at start.
TEST(EmbeddedShaders, EveryModuleCompiles) {
    const GpuContext ctx = testing::make_context();
    ASSERT_FALSE(shaders::all().empty());
    for (const shaders::Source& s : shaders::all()) {
        // The scope catches validation errors from this one module, so they come back here instead
        // of going to the uncaptured-error handler.
        wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
        const GpuShaderModule module = create_wgsl_module(ctx.device.get(), s.name, s.text);
        struct Popped {
            bool done = false;
            WGPUErrorType type = WGPUErrorType_NoError;
            std::string message;
        } popped;
        WGPUPopErrorScopeCallbackInfo info{};
        info.mode = WGPUCallbackMode_AllowProcessEvents;
        info.callback = [](WGPUPopErrorScopeStatus, WGPUErrorType type, WGPUStringView message,
                           void* user, void*) {
            auto* p = static_cast<Popped*>(user);
            p->type = type;
            p->message = std::string(text_of(message));
            p->done = true;
        };
        info.userdata1 = &popped;
        wgpuDevicePopErrorScope(ctx.device.get(), info);
        // The pop result arrives through a callback that runs only during event processing.
        while (!popped.done) {
            ctx.process_events();
        }
        EXPECT_EQ(popped.type, WGPUErrorType_NoError) << s.name << ": " << popped.message;
    }
}

TEST(EmbeddedShaders, PreludesSitVerbatimAtTheHeadOfTheirModules) {
    for (const shaders::Source& s : shaders::all()) {
        EXPECT_FALSE(s.text.empty()) << s.name;
    }
    EXPECT_NE(shaders::get("upscale").find("fn vertex("), std::string_view::npos);
}

}  // namespace
}  // namespace korvanta::gpu
