// The pass timer and the capture read-back on the real device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <korvanta/capture.h>
#include <korvanta/timer.h>

#include "../renderer/device_checks.h"

namespace korvanta {
namespace {

using gpu::testing::make_context;
using gpu::testing::make_texture;
using quorvanel::gpu::testing::pop_validation;

class TimerOnDevice : public ::testing::Test {
protected:
    gpu::GpuContext ctx = make_context();
    std::unique_ptr<GpuTimer> timer = GpuTimer::create(ctx);
    gpu::GpuTexture texture = make_texture(ctx, 256, 256, WGPUTextureFormat_BGRA8Unorm);
    gpu::GpuTextureView view{wgpuTextureCreateView(texture.get(), nullptr)};
    std::vector<GpuFrameRecord> records;

    void SetUp() override {
        ASSERT_TRUE(timer) << "lavapipe has timestamp queries";
        wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    }
    void TearDown() override { EXPECT_EQ(pop_validation(ctx), ""); }

    // One frame as the runner records it: collect, timed clear passes, end, resolve, submit, map.
    void frame(std::initializer_list<const char*> passes, bool wait = true) {
        timer->collect(ctx, records);
        const gpu::GpuCommandEncoder enc(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
        for (const char* name : passes) {
            WGPURenderPassColorAttachment c{};
            c.view = view.get();
            c.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
            c.loadOp = WGPULoadOp_Clear;
            c.storeOp = WGPUStoreOp_Store;
            c.clearValue = {0.2, 0.4, 0.6, 1};
            WGPURenderPassDescriptor rd{};
            rd.colorAttachmentCount = 1;
            rd.colorAttachments = &c;
            const auto ts = timer->pass_timestamps(name);
            if (ts) {
                rd.timestampWrites = &*ts;
            }
            const gpu::GpuRenderPassEncoder pass(
                wgpuCommandEncoderBeginRenderPass(enc.get(), &rd));
            wgpuRenderPassEncoderEnd(pass.get());
        }
        const gpu::GpuCommandBuffer resolved = timer->resolve(ctx.device.get(), timer->end_frame());
        const gpu::GpuCommandBuffer main(wgpuCommandEncoderFinish(enc.get(), nullptr));
        const WGPUCommandBuffer list[] = {main.get(), resolved.get()};
        wgpuQueueSubmit(ctx.queue.get(), resolved ? 2 : 1, list);
        timer->map_pending();
        if (wait) {
            ctx.wait_idle();
        }
    }

    // The end of a bench: the current slot is resolved too, and everything read.
    void finish() { timer->drain(ctx, records); }
};

TEST_F(TimerOnDevice, EveryTimedFrameReachesTheRecords) {
    const int frames = 8;
    for (int i = 0; i < frames; ++i) {
        frame({"chrome", "scene", "chrome"});
    }
    // A frame's own slot is resolved by a later frame; the last ones only at the end.
    EXPECT_LT(records.size(), std::size_t{frames});
    finish();
    ASSERT_EQ(records.size(), std::size_t{frames});
    bool below_quantum = false;
    for (const GpuFrameRecord& r : records) {
        ASSERT_EQ(r.passes.size(), 2u) << "one entry per distinct name";
        EXPECT_EQ(r.passes[0].first, "chrome");
        EXPECT_EQ(r.passes[1].first, "scene");
        EXPECT_GT(r.busy, 0);
        EXPECT_GE(r.span, r.busy - 1e-9);
        EXPECT_NEAR(r.passes[0].second + r.passes[1].second, r.busy, 1e-6);
        EXPECT_LT(r.span, 1000.0) << "milliseconds, not ticks";
        // With the GPU layer's quantisation every time is a multiple of 65.536 us.
        for (const auto& [name, ms] : r.passes) {
            const double ns = std::round(ms * 1e6);
            below_quantum = below_quantum || std::fmod(ns, 65536.0) != 0;
        }
    }
    EXPECT_TRUE(below_quantum) << "timestamps are not quantised";
}

TEST_F(TimerOnDevice, AFrameWithoutAFreeSlotGoesUntimed) {
    // Four frames that are never resolved leave every slot pending.
    for (int i = 0; i < 4; ++i) {
        timer->collect(ctx, records);
        ASSERT_TRUE(timer->enabled()) << i;
        ASSERT_TRUE(timer->pass_timestamps("chrome"));
        ASSERT_EQ(timer->end_frame(), timer->current_slot());
    }
    timer->collect(ctx, records);
    EXPECT_FALSE(timer->enabled());
    EXPECT_FALSE(timer->pass_timestamps("chrome"));
    EXPECT_EQ(timer->end_frame(), std::nullopt);
    // Resolving and reading them frees the slots again.
    finish();
    EXPECT_EQ(records.size(), 0u) << "timestamps never written give no record";
    timer->collect(ctx, records);
    EXPECT_TRUE(timer->enabled());
}

// A bench's warm-up: frames still in flight when measuring starts are read back afterwards, and
// must not count. Only the frame ended after the drop gives a record. What was read before the
// drop (as many frames as the GPU happened to finish) is cleared, as the bench's reset does.
TEST_F(TimerOnDevice, FramesEndedBeforeADropGiveNoRecord) {
    for (int i = 0; i < 4; ++i) {
        frame({"chrome"}, false);
    }
    ctx.wait_idle();
    records.clear();
    timer->drop_ended_frames();
    frame({"chrome"});
    finish();
    EXPECT_EQ(records.size(), 1u);
}

TEST_F(TimerOnDevice, PassLimitAndUntimedFrames) {
    timer->collect(ctx, records);
    for (std::uint32_t i = 0; i < GpuTimer::MAX_PASSES; ++i) {
        const auto ts = timer->pass_timestamps("p");
        ASSERT_TRUE(ts);
        EXPECT_EQ(ts->beginningOfPassWriteIndex, 256 * timer->current_slot() + 2 * i);
        EXPECT_EQ(ts->endOfPassWriteIndex, 256 * timer->current_slot() + 2 * i + 1);
    }
    EXPECT_FALSE(timer->pass_timestamps("one too many"));
    finish();
    // A frame that timed no pass gives no slot.
    timer->collect(ctx, records);
    EXPECT_EQ(timer->end_frame(), std::nullopt);
}

TEST(CaptureOnDevice, ReadBackOfAWideTexture) {
    const gpu::GpuContext ctx = make_context();
    const std::uint32_t w = 300, h = 3;
    const gpu::GpuTexture texture = make_texture(ctx, w, h, WGPUTextureFormat_BGRA8Unorm);
    std::vector<std::uint8_t> texels(w * h * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        texels[i] = static_cast<std::uint8_t>(i * 7 + i / 1200);
    }
    texels[0] = 10;
    texels[1] = 20;
    texels[2] = 30;
    texels[3] = 40;
    gpu::testing::upload(ctx, texture.get(), w, h, 4, texels.data());
    const auto pixels = read_back_capture(ctx, texture.get(), w, h, WGPUTextureFormat_BGRA8Unorm);
    ASSERT_TRUE(pixels) << pixels.error();
    ASSERT_EQ(pixels->size(), texels.size());
    EXPECT_EQ((*pixels)[0], 30);
    EXPECT_EQ((*pixels)[1], 20);
    EXPECT_EQ((*pixels)[2], 10);
    EXPECT_EQ((*pixels)[3], 255);
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        ASSERT_EQ((*pixels)[i], texels[i + 2]) << i;
        ASSERT_EQ((*pixels)[i + 1], texels[i + 1]) << i;
        ASSERT_EQ((*pixels)[i + 2], texels[i]) << i;
        ASSERT_EQ((*pixels)[i + 3], 255) << i;
    }
}

}  // namespace
}  // namespace korvanta
