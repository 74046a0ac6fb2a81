/*
 * Checks the GPU context layer on the machine's own adapter. It covers the pure helpers that pick
 * a surface format and name formats, present modes and backends, then a headless context built by
 * the shared fixture. The device tests draw with or misuse real GPU objects and watch what the
 * context reports: pixel values read back after a clear, stderr text and the uncaught-error
 * counter after a validation error, and the shared lost flag after a forced loss or a normal
 * release. Several of them call process_events or wait_idle so that callbacks queued by the GPU
 * layer run before the checks.
 */
#include <korvanta/gpu/context.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gpu_fixture.h"

namespace korvanta::gpu {
namespace {

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Each row is an offered list, whether linear output is wanted, and the expected pick. The rows
// show BGRA8Unorm winning over an earlier RGBA8Unorm, an 8-bit format winning over an earlier
// RGBA16Float, and an empty list giving no format.
TEST(SurfaceFormat, PrefersEightBitFormatsOfTheRightEncoding) {
    using F = WGPUTextureFormat;
    const struct {
        std::vector<F> offered;
        bool linear;
        std::optional<F> chosen;
    } cases[] = {
        {{WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_BGRA8Unorm}, true,
         WGPUTextureFormat_BGRA8Unorm},
        {{WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm}, true,
         WGPUTextureFormat_BGRA8Unorm},
        {{WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm}, false,
         WGPUTextureFormat_BGRA8UnormSrgb},
        {{WGPUTextureFormat_RGBA16Float, WGPUTextureFormat_RGBA8Unorm}, true,
         WGPUTextureFormat_RGBA8Unorm},
        // The first format without sRGB encoding, then with it, then anything.
        {{WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_RGBA16Float}, true,
         WGPUTextureFormat_RGBA16Float},
        {{WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_RGBA16Float}, false,
         WGPUTextureFormat_RGBA8UnormSrgb},
        {{WGPUTextureFormat_RGBA16Float, WGPUTextureFormat_BC1RGBAUnormSrgb}, false,
         WGPUTextureFormat_BC1RGBAUnormSrgb},
        {{WGPUTextureFormat_RGB10A2Unorm, WGPUTextureFormat_RGBA16Float}, false,
         WGPUTextureFormat_RGB10A2Unorm},
        {{}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // The message prints the first offered format, or 0 for the empty list, so a failing row
        // can be found.
        EXPECT_EQ(choose_surface_format(c.offered, c.linear), c.chosen)
            << "linear " << c.linear << " first " << (c.offered.empty() ? 0 : c.offered[0]);
    }
}

// The names follow one case style whatever the layer's spelling: RG11B10Ufloat becomes
// Rg11b10Ufloat and RGBA8UnormSrgb becomes Rgba8UnormSrgb.
TEST(FormatNames, AreTheLayersNamesInOneCaseStyle) {
    EXPECT_EQ(format_name(WGPUTextureFormat_BGRA8Unorm), "Bgra8Unorm");
    EXPECT_EQ(format_name(WGPUTextureFormat_RGBA8UnormSrgb), "Rgba8UnormSrgb");
    EXPECT_EQ(format_name(WGPUTextureFormat_RG16Float), "Rg16Float");
    EXPECT_EQ(format_name(WGPUTextureFormat_RG11B10Ufloat), "Rg11b10Ufloat");
    EXPECT_EQ(format_name(WGPUTextureFormat_Depth32Float), "Depth32Float");
    EXPECT_EQ(present_mode_name(WGPUPresentMode_Mailbox), "Mailbox");
    EXPECT_EQ(backend_name(WGPUBackendType_Vulkan), "Vulkan");
}

TEST(GpuContext, HeadlessContextOnThisMachine) {
    const GpuContext ctx = testing::make_context();
    // rfind with position 0 only matches at the start, so the adapter name must begin with
    // llvmpipe.
    EXPECT_EQ(ctx.adapter_info.name.rfind("llvmpipe", 0), 0u) << ctx.adapter_info.name;
    EXPECT_EQ(ctx.adapter_info.backend, WGPUBackendType_Vulkan);
    EXPECT_EQ(ctx.format, WGPUTextureFormat_BGRA8Unorm);
    // The fixture builds the context without a surface, so none is expected here.
    EXPECT_FALSE(ctx.surface);
    EXPECT_TRUE(ctx.linear && ctx.nearest && ctx.queue);
    // lavapipe has timestamp queries, so the pass timer gets them.
    EXPECT_TRUE(ctx.timestamps);
    // The instance was made with timed waits, so waiting for the GPU sleeps instead of polling.
    EXPECT_TRUE(ctx.timed_wait);
    EXPECT_FALSE(ctx.compatibility) << "Vulkan answers at the core level";
    EXPECT_FALSE(ctx.lost->load());
    EXPECT_GE(ctx.max_texture_size(), 8192u);

    // With linear_output false, the same adapter yields the sRGB variant of the format.
    const GpuContext srgb = testing::make_context(false);
    EXPECT_EQ(srgb.format, WGPUTextureFormat_BGRA8UnormSrgb);
}

TEST(GpuContext, ClearedTextureReadsBack) {
    const GpuContext ctx = testing::make_context();
    const GpuTexture texture = testing::make_texture(ctx, 4, 4, WGPUTextureFormat_RGBA8Unorm);
    const GpuTextureView view(wgpuTextureCreateView(texture.get(), nullptr));
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    // One colour attachment clears to a fixed colour and stores it; the pass records nothing else,
    // so the clear is the only write.
    WGPURenderPassColorAttachment color{};
    color.view = view.get();
    // WebGPU requires depthSlice to be left undefined for a view of a 2D texture.
    color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    color.loadOp = WGPULoadOp_Clear;
    color.storeOp = WGPUStoreOp_Store;
    color.clearValue = {0.2, 0.4, 0.6, 0.8};
    WGPURenderPassDescriptor rd{};
    rd.colorAttachmentCount = 1;
    rd.colorAttachments = &color;
    const GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rd));
    wgpuRenderPassEncoderEnd(pass.get());
    testing::submit(ctx, encoder.get());
    // Four texels of four bytes per row; read_back strips the row padding, so pixels holds exactly
    // 4 × 4 × 4 = 64 bytes.
    const auto pixels = testing::read_back(ctx, texture.get(), 4, 4, 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i + 0], 51);  // 0.2 x 255
        // 0.4, 0.6 and 0.8 scale to 102, 153 and 204 in the same way.
        EXPECT_EQ(pixels[i + 1], 102);
        EXPECT_EQ(pixels[i + 2], 153);
        EXPECT_EQ(pixels[i + 3], 204);
    }
}

TEST(GpuContext, UncapturedValidationErrorsAreReportedAndTheProgramGoesOn) {
    const GpuContext ctx = testing::make_context();
    // A layout that wants a texture at binding 0, given a sampler instead.
    WGPUBindGroupLayoutEntry entry{};
    entry.binding = 0;
    entry.visibility = WGPUShaderStage_Fragment;
    entry.texture.sampleType = WGPUTextureSampleType_Float;
    entry.texture.viewDimension = WGPUTextureViewDimension_2D;
    WGPUBindGroupLayoutDescriptor ld{};
    ld.entryCount = 1;
    ld.entries = &entry;
    const GpuBindGroupLayout layout(wgpuDeviceCreateBindGroupLayout(ctx.device.get(), &ld));
    WGPUBindGroupEntry wrong{};
    wrong.binding = 0;
    wrong.sampler = ctx.linear.get();
    WGPUBindGroupDescriptor bd{};
    // The label is looked for in the printed message, which shows that the report carries the
    // object's label.
    bd.label = view_of("deliberately wrong");
    bd.layout = layout.get();
    bd.entryCount = 1;
    bd.entries = &wrong;
    // Counting from the current value keeps the check independent of errors raised earlier in the
    // process.
    const std::uint64_t before = uncaught_error_count();
    CaptureStderr();
    const GpuBindGroup group(wgpuDeviceCreateBindGroup(ctx.device.get(), &bd));
    // The error callback runs during event processing, so it must happen before stderr is
    // collected.
    ctx.process_events();
    const std::string err = GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("[korvanta-native] GPU error: "));
    EXPECT_THAT(err, HasSubstr("deliberately wrong"));
    EXPECT_EQ(uncaught_error_count(), before + 1) << "counted once";
    // A validation error must not be treated as a device loss.
    EXPECT_FALSE(ctx.lost->load());
}

TEST(GpuContext, DeviceLossIsReportedOnceAndRaisesTheFlag) {
    const GpuContext ctx = testing::make_context();
    CaptureStderr();
    // Forcing a loss with a known message lets the test find that message in the report.
    wgpuDeviceForceLoss(ctx.device.get(), WGPUDeviceLostReason_Unknown, view_of("driver reset"));
    ctx.process_events();
    // Draining events a second time checks that the loss is still reported only once.
    ctx.process_events();
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(err.rfind("[korvanta-native] the GPU was lost: ", 0), 0u) << err;
    EXPECT_THAT(err, HasSubstr("driver reset"));
    // One newline means exactly one report line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(ctx.lost->load());
}

// Callers read mapped buffers straight after the wait, so it runs the callbacks that became due.
TEST(GpuContext, WaitIdleDeliversTheCallbacksDueByThen) {
    const GpuContext ctx = testing::make_context();
    WGPUBufferDescriptor bd{};
    bd.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    bd.size = 256;
    const GpuBuffer buffer(wgpuDeviceCreateBuffer(ctx.device.get(), &bd));
    bool mapped = false;
    WGPUBufferMapCallbackInfo info{};
    // In this mode the map callback runs only inside event processing, so mapped turning true
    // shows that wait_idle processed events before it returned.
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* user, void*) {
        *static_cast<bool*>(user) = status == WGPUMapAsyncStatus_Success;
    };
    info.userdata1 = &mapped;
    wgpuBufferMapAsync(buffer.get(), WGPUMapMode_Read, 0, bd.size, info);
    ctx.wait_idle();
    EXPECT_TRUE(mapped);
}

TEST(GpuContext, WaitIdleReturnsOnALostDevice) {
    const GpuContext ctx = testing::make_context();
    CaptureStderr();
    wgpuDeviceForceLoss(ctx.device.get(), WGPUDeviceLostReason_Unknown, view_of("driver reset"));
    // The test passes only if this call returns after the forced loss instead of blocking.
    ctx.wait_idle();
    // The loss report is captured and dropped so that it does not clutter the test output.
    GetCapturedStderr();
    EXPECT_TRUE(ctx.lost->load());
}

TEST(GpuContext, ReleasingTheDeviceIsNotALoss) {
    std::shared_ptr<std::atomic<bool>> lost;
    CaptureStderr();
    {
        GpuContext ctx = testing::make_context();
        // Copying the shared flag out keeps it alive after the context is destroyed at the end of
        // the block.
        lost = ctx.lost;
    }
    const std::string err = GetCapturedStderr();
    // Destroying the device normally prints nothing and leaves the flag false.
    EXPECT_EQ(err, "");
    EXPECT_FALSE(lost->load());
    // The callback's own reference was given back.
    EXPECT_EQ(lost.use_count(), 1);
}

}  // namespace
}  // namespace korvanta::gpu
