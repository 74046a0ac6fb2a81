// The headless run's frame count, warm-up and synthetic pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <korvanta/headless.h>

namespace korvanta {
namespace {

constexpr std::uint64_t NEVER = std::numeric_limits<std::uint64_t>::max();

// Builds bench-mode options with the given measured frame count and warm-up count, leaving every
// other option at its default.
RunOptions bench(std::uint32_t frames, std::uint32_t warmup) {
    RunOptions o;
    o.mode.kind = RunMode::Bench;
    o.mode.frames = frames;
    o.warmup = warmup;
    return o;
}

// Builds capture-mode options that render the scene at `at` seconds and `fps` frames a second. The
// path only fills the mode.
RunOptions capture(double at, double fps) {
    RunOptions o;
    o.mode.kind = RunMode::Capture;
    o.mode.path = "x.png";
    o.at = at;
    o.fps = fps;
    return o;
}

// In bench mode, total is warm-up plus measured frames, and warmup_index is the first measured
// frame: 60 + 600 = 660, index 60. In capture mode, total is at times fps rounded half away from
// zero, with a floor of one frame: 2 × 60 = 120, and 0.5 × 3 = 1.5 gives 2. A negative or NaN time
// gives 1, and 1e300 × 60 saturates to NEVER. Capture never has a warm-up boundary.
TEST(HeadlessSchedule, FramesAndWarmUp) {
    struct Case {
        const char* what;
        RunOptions options;
        std::uint64_t total, warmup_index;
    };
    const Case cases[] = {
        {"default bench", bench(600, 60), 660, 60},
        {"no warm-up", bench(10, 0), 10, 0},
        {"bench 0", bench(0, 0), 0, 0},
        {"bench 0 keeps its warm-up", bench(0, 5), 5, 5},
        {"capture at 2 s", capture(2, 60), 120, NEVER},
        {"at 0 still renders one frame", capture(0, 60), 1, NEVER},
        {"negative time", capture(-3, 60), 1, NEVER},
        {"NaN time", capture(std::nan(""), 60), 1, NEVER},
        {"rounds half away from zero", capture(0.5, 3), 2, NEVER},
        {"huge time saturates", capture(1e300, 60), NEVER, NEVER},
    };
    for (const Case& c : cases) {
        // Each expectation carries the case's name, so a failing row identifies itself.
        const HeadlessSchedule s = headless_schedule(c.options);
        EXPECT_EQ(s.total, c.total) << c.what;
        EXPECT_EQ(s.warmup_index, c.warmup_index) << c.what;
    }
}

// bench(8, 3) gives a total of 11 frames, and the move runs linearly over all of them, warm-up
// included. The divisor is total − 1 = 10. Frame 5 gives (10 + 100 × 5/10, 20 + 50 × 5/10) = (60,
// 45), and the last frame lands on the end point.
TEST(HeadlessPointer, MoveSpansWarmUpAndMeasuredFrames) {
    RunOptions o = bench(8, 3);
    o.pointer_move = std::array<float, 4>{10, 20, 110, 70};
    const std::uint64_t total = headless_schedule(o).total;
    EXPECT_EQ(synthetic_pointer(o, 0, total, 0), (std::array<float, 2>{10, 20}));
    EXPECT_EQ(synthetic_pointer(o, total - 1, total, 1), (std::array<float, 2>{110, 70}));
    EXPECT_EQ(synthetic_pointer(o, 5, total, 1), (std::array<float, 2>{60, 45}));
    // One frame: the divisor is 1, so the pointer rests at the start.
    EXPECT_EQ(synthetic_pointer(o, 0, 1, 0), (std::array<float, 2>{10, 20}));
}

// Precedence, from lowest: with no pointer option there is no pointer, then the fixed pointer,
// then the orbit, then the move. The fixed pointer ignores the frame and the time it is given.
TEST(HeadlessPointer, OrbitRestingPointAndPrecedence) {
    RunOptions o = bench(8, 0);
    o.width = 640;
    o.height = 400;
    EXPECT_EQ(synthetic_pointer(o, 0, 8, 0), std::nullopt) << "no pointer option";
    o.pointer = std::array<float, 2>{5, 6};
    EXPECT_EQ(synthetic_pointer(o, 3, 8, 0.05), (std::array<float, 2>{5, 6}));
    o.orbit = true;
    // t = 0: a = 0, so (0.75 w, 0.5 h).
    EXPECT_EQ(synthetic_pointer(o, 0, 8, 0), (std::array<float, 2>{480, 200}));
    // The orbit follows the clock, not the frame. Its angle is a = 0.8 t, so t = 1.25 gives a = 1.
    // Then x = (0.5 + 0.25 cos a) w and y = (0.5 + 0.25 sin 1.3a) h. Frame 75 lies beyond the
    // total of 8, yet it is accepted.
    const double t = 1.25;
    const float a = static_cast<float>(t * 0.8);
    const auto p = synthetic_pointer(o, 75, 8, t);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ((*p)[0], (0.5f + 0.25f * std::cos(a)) * 640);
    EXPECT_FLOAT_EQ((*p)[1], (0.5f + 0.25f * std::sin(1.3f * a)) * 400);
    o.pointer_move = std::array<float, 4>{0, 0, 7, 7};
    // Frame 7 of 8 is the last frame, so the move, which beats the orbit, gives its end point.
    EXPECT_EQ(synthetic_pointer(o, 7, 8, t), (std::array<float, 2>{7, 7})) << "move wins";
}


// The render targets follow the pixel size and, at half resolution, the logical size: both are
// held to the GPU's limit before anything is made.
TEST(HeadlessSize, PixelsAndLogicalSidesWithinTheLimit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string pixels = "[korvanta-native] the output of ";
    const std::string logical = "[korvanta-native] the logical size of ";
    struct Case {
        float w, h, scale;
        std::uint32_t pw, ph;  // pixels
        std::string refusal;   // the start of the message; empty when the size is fine
    };
    // A side above 1024, or one that is infinite, NaN or negative, is refused. A 0x0 logical size
    // with 1x1 pixels passes. Pixel overflow and logical overflow give different opening words.
    // Rows whose message ends in a space pin only the prefix and the printed size.
    const Case cases[] = {
        {64, 36, 1, 64, 36, ""},
        {1024, 1024, 0, 1, 1, ""},  // the limit itself
        {0, 0, 1, 1, 1, ""},
        {1030, 10, 1, 1030, 10, pixels + "1030x10 pixels is larger than this GPU's limit of 1024"},
        {100000, 100000, 0, 1, 1,
         logical + "100000x100000 is outside this GPU's range of 0 to 1024 pixels a side"},
        {1024.5f, 10, 0, 1, 1, logical + "1024.5x10 "},
        {10, inf, 0, 1, 1, logical + "10xinf "},
        {nan, nan, 0, 1, 1, logical + "NaNxNaN "},
        {-1, 10, 1, 1, 10, logical + "-1x10 "},
    };
    for (const Case& c : cases) {
        // Labels every failure inside the loop with the case's logical size.
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const FrameSize size{.logical_width = c.w,
                             .logical_height = c.h,
                             .width = c.pw,
                             .height = c.ph,
                             .scale = c.scale};
        // The limit is passed in rather than read from a device. The result is nullopt when the
        // size fits, and otherwise the refusal text.
        const std::optional<std::string> refused = refused_size(size, 1024);
        if (c.refusal.empty()) {
            EXPECT_EQ(refused, std::nullopt);
        } else {
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->substr(0, c.refusal.size()), c.refusal);
        }
    }
}

}  // namespace
}  // namespace korvanta
