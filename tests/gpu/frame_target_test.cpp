/*
 * Tests for getting and using a frame's output texture. A scripted surface feeds set answers to
 * acquire_surface_texture to pin down when it retries, reconfigures or gives up. An offscreen
 * target, the present-mode code table and the upscale pass are checked on a real device, the
 * upscale against a CPU bilinear reference. A counting target then checks that
 * acquire_frame_target submits the work recorded so far before asking for output, asks at most
 * once per frame, and marks a frame that got no output.
 */
#include <korvanta/gpu/frame_target.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "gpu_fixture.h"

namespace korvanta::gpu {
namespace {

// A scripted surface: each ask takes the next answer; a success or suboptimal answer hands out a
// texture.
struct ScriptedSurface {
    const GpuContext& ctx;
    std::deque<SurfaceAnswer> answers;
    int asks = 0;
    int reconfigures = 0;

    // The first lambda is one ask of the surface and the second is one reconfigure; the counters
    // record how often acquire_surface_texture used each.
    GpuTexture run() {
        return acquire_surface_texture(
            [this] {
                ++asks;
                // Every case lists exactly as many answers as the acquire asks for, so front never
                // runs on an empty queue.
                const SurfaceAnswer a = answers.front();
                answers.pop_front();
                GpuTexture t;
                // Only success and suboptimal answers carry a texture; the other answers return an
                // empty one.
                if (a == SurfaceAnswer::Success || a == SurfaceAnswer::Suboptimal) {
                    t = testing::make_texture(ctx, 1, 1, WGPUTextureFormat_BGRA8Unorm);
                }
                return std::pair<SurfaceAnswer, GpuTexture>(a, std::move(t));
            },
            [this] { ++reconfigures; });
    }
};

// Rows give the answers in order, whether a texture comes back, and the counts of asks and
// reconfigures. A suboptimal, outdated or lost first answer leads to one reconfigure and a second
// ask. A second outdated or suboptimal answer adds another reconfigure but ends with no texture,
// so {Suboptimal, Suboptimal} gives none even though the scripted ask handed one out. Timeout,
// occluded and other answers end the acquire at once.
TEST(SurfaceAcquire, EachOutcomeOfTheTwoAsks) {
    const GpuContext ctx = testing::make_context();
    using A = SurfaceAnswer;
    const struct {
        std::deque<A> answers;
        bool texture;
        int asks, reconfigures;
    } cases[] = {
        {{A::Success}, true, 1, 0},
        {{A::Suboptimal, A::Success}, true, 2, 1},
        {{A::Outdated, A::Success}, true, 2, 1},
        {{A::Lost, A::Success}, true, 2, 1},
        {{A::Outdated, A::Outdated}, false, 2, 2},
        {{A::Suboptimal, A::Suboptimal}, false, 2, 2},
        {{A::Lost, A::Timeout}, false, 2, 1},
        {{A::Timeout}, false, 1, 0},
        {{A::Occluded}, false, 1, 0},
        {{A::Other}, false, 1, 0},
    };
    for (const auto& c : cases) {
        // A fresh scripted surface for each row keeps the counters apart.
        ScriptedSurface s{ctx, c.answers};
        const GpuTexture t = s.run();
        EXPECT_EQ(static_cast<bool>(t), c.texture) << static_cast<int>(c.answers.front());
        EXPECT_EQ(s.asks, c.asks) << static_cast<int>(c.answers.front());
        EXPECT_EQ(s.reconfigures, c.reconfigures) << static_cast<int>(c.answers.front());
    }
}

TEST(OffscreenTarget, AlwaysGivesItsViewAndNoSurfaceTexture) {
    const GpuContext ctx = testing::make_context();
    // The target is given an empty view, yet the check below expects acquire to return a non-empty
    // one.
    OffscreenTarget target(testing::make_texture(ctx, 2, 2, ctx.format), GpuTextureView());
    const AcquiredFrame frame = target.acquire(ctx);
    EXPECT_TRUE(frame.view);
    // An offscreen frame has no surface texture to present.
    EXPECT_FALSE(frame.surface_texture);
}

TEST(PresentModes, CodesOfTheConfiguration) {
    // Codes 0, 1 and 2 map to Fifo, Immediate and Mailbox; a code outside these, such as 9, falls
    // back to Fifo.
    EXPECT_EQ(present_mode_for(0), WGPUPresentMode_Fifo);
    EXPECT_EQ(present_mode_for(1), WGPUPresentMode_Immediate);
    EXPECT_EQ(present_mode_for(2), WGPUPresentMode_Mailbox);
    EXPECT_EQ(present_mode_for(9), WGPUPresentMode_Fifo);
}

// Bilinear sampling of a 2 x 2 picture with clamped edges, the reference for the upscale.
double bilinear(const std::uint8_t (&px)[2][2][4], double u, double v, int channel) {
    const auto at = [&](int x, int y) {
        // Coordinates outside the picture are clamped to the edge texel.
        return static_cast<double>(px[std::clamp(y, 0, 1)][std::clamp(x, 0, 1)][channel]);
    };
    // This maps into texel space, where texel centres sit at whole numbers. For the first of four
    // output texels, u is 0.125 and x is -0.25, so x0 is -1 with fx 0.75, and clamping makes both
    // samples texel 0. For the second, u is 0.375 and x is 0.25, giving 0.75 of texel 0 plus 0.25
    // of texel 1.
    const double x = u * 2 - 0.5, y = v * 2 - 0.5;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

TEST(UpscalePass, RescalesTheCappedPictureBilinearlyTopUp) {
    const GpuContext ctx = testing::make_context();
    const std::uint8_t picture[2][2][4] = {
        {{255, 0, 0, 255}, {0, 255, 0, 255}},    // top row: red, green
        {{0, 0, 255, 255}, {255, 255, 255, 255}},  // bottom row: blue, white
    };
    // A 2 × 2 source drawn into a 4 × 4 target doubles each side.
    const GpuTexture small = testing::make_texture(ctx, 2, 2, WGPUTextureFormat_RGBA8Unorm);
    testing::upload(ctx, small.get(), 2, 2, 4, picture);
    const GpuTextureView small_view(wgpuTextureCreateView(small.get(), nullptr));
    const GpuTexture big = testing::make_texture(ctx, 4, 4, WGPUTextureFormat_RGBA8Unorm);
    const GpuTextureView big_view(wgpuTextureCreateView(big.get(), nullptr));

    const UpscalePass upscale(ctx, WGPUTextureFormat_RGBA8Unorm);
    // bind makes a bind group for one source view, and record draws into a target view with it, so
    // the same pass object serves any source.
    const GpuBindGroup group = upscale.bind(ctx, small_view.get());
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    upscale.record(encoder.get(), big_view.get(), group.get());
    testing::submit(ctx, encoder.get());
    const auto out = testing::read_back(ctx, big.get(), 4, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Each output texel is compared with the reference at its centre; a tolerance of
                // 1.5 allows for 8-bit rounding.
                const double want = bilinear(picture, (x + 0.5) / 4, (y + 0.5) / 4, c);
                EXPECT_NEAR(out[(y * 4 + x) * 4 + c], want, 1.5) << x << "," << y << " c" << c;
            }
        }
    }
}

}  // namespace
}  // namespace korvanta::gpu

namespace korvanta::gpu {
namespace {

// A target that counts its acquires and can refuse to give a view.
struct CountingTarget final : FrameTarget {
    // Supplies the real view whenever the target agrees to give one.
    OffscreenTarget inner;
    bool gives_view = true;
    int acquires = 0;
    bool work_was_submitted_first = false;
    // This is set after the frame exists, because the frame is built from the target; acquire
    // reads it to see whether recording had ended.
    const FrameInProgress* frame = nullptr;

    explicit CountingTarget(GpuTexture texture) : inner(std::move(texture), GpuTextureView()) {}
    AcquiredFrame acquire(const GpuContext& ctx) override {
        ++acquires;
        // Whatever was recorded before the acquire has gone to the queue by now.
        work_was_submitted_first = frame != nullptr && !frame->recording;
        // A refused acquire returns an empty frame, which has no view.
        return gives_view ? inner.acquire(ctx) : AcquiredFrame();
    }
    void finish(WGPUCommandEncoder, const AcquiredFrame&) override {}
};

TEST(AcquireFrameTarget, SubmitsTheRecordedWorkThenAcquiresOncePerFrame) {
    const GpuContext ctx = testing::make_context();
    CountingTarget target(testing::make_texture(ctx, 4, 4, ctx.format));
    FrameInProgress frame(ctx, target);
    // Linking back lets acquire observe the frame's recording state at the moment it is asked.
    target.frame = &frame;
    (void)frame.encoder();  // scene work recorded before the output is needed
    EXPECT_TRUE(acquire_frame_target(frame));
    EXPECT_TRUE(target.work_was_submitted_first);
    // A second call in the same frame succeeds without asking the target again.
    EXPECT_TRUE(acquire_frame_target(frame));
    EXPECT_EQ(target.acquires, 1);
    // The time spent acquiring is recorded on the frame.
    EXPECT_GE(frame.acquire_ms, 0);
}

TEST(AcquireFrameTarget, AFrameWithoutOutputDoesNotAskAgain) {
    const GpuContext ctx = testing::make_context();
    CountingTarget target(testing::make_texture(ctx, 4, 4, ctx.format));
    target.gives_view = false;
    FrameInProgress frame(ctx, target);
    // No view means no output for this frame: the call fails and sets no_output.
    EXPECT_FALSE(acquire_frame_target(frame));
    EXPECT_TRUE(frame.no_output);
    // The no_output flag stops a second ask in the same frame.
    EXPECT_FALSE(acquire_frame_target(frame));
    EXPECT_EQ(target.acquires, 1);
    EXPECT_FALSE(frame.submit());  // nothing was recorded
}

}  // namespace
}  // namespace korvanta::gpu
