/*
 * Checks the pure functions behind the configuration: the root size chosen from the viewport
 * width, the clamping of the analysis FFT size and smoothing, and the timing of a Reveal through
 * its Pending, Running and None states.
 */
#include <korvanta/config.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvanta {
namespace {

TEST(RootSize, FollowsTheViewportWidth) {
    const RootSizeRule rule{.breakpoint = 1024, .wide_width = 1440, .narrow_width = 390};
    // The root size is width / reference width x 10. The reference is narrow_width up to the
    // breakpoint and wide_width above it: 1440 / 1440 x 10 = 10 and 780 / 390 x 10 = 20. Without a
    // rule it is 16 at any width.
    EXPECT_FLOAT_EQ(root_size(rule, 1440), 10);
    EXPECT_FLOAT_EQ(root_size(rule, 780), 20);
    // At the breakpoint the width is narrow.
    EXPECT_FLOAT_EQ(root_size(rule, 1024), 1024.0f / 390.0f * 10.0f);
    EXPECT_FLOAT_EQ(root_size(rule, 1025), 1025.0f / 1440.0f * 10.0f);
    EXPECT_TRUE(std::isnan(root_size(rule, NAN)));
    EXPECT_EQ(root_size(std::nullopt, 1440), 16);
    EXPECT_EQ(root_size(std::nullopt, 390), 16);
}

TEST(AnalysisSettings, FftSizeIsAPowerOfTwoInRange) {
    // Requests round up to a power of two, clamped to 32..32768. 3000 gives 4096, and the largest
    // u64 still gives 32768.
    const struct {
        std::uint64_t requested, expected;
    } cases[] = {{0, 32},     {1, 32},       {32, 32},        {33, 64},
                 {2048, 2048}, {3000, 4096}, {32768, 32768},  {32769, 32768},
                 {100000, 32768}, {std::numeric_limits<std::uint64_t>::max(), 32768}};
    for (const auto& c : cases) {
        EXPECT_EQ(analysis_fft_size(c.requested), c.expected) << c.requested;
    }
}

TEST(AnalysisSettings, SmoothingIsFiniteAndClamped) {
    // Any non-finite request falls back to 0.8; finite ones are clamped to 0..1.
    const struct {
        float requested, expected;
    } cases[] = {{NAN, 0.8f}, {INFINITY, 0.8f}, {-INFINITY, 0.8f}, {1.5f, 1.0f},
                 {-0.2f, 0.0f}, {0.8f, 0.8f},   {0.0f, 0.0f},      {1.0f, 1.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(analysis_smoothing(c.requested), c.expected) << c.requested;
    }
}

TEST(Reveal, ValueInEachState) {
    Reveal r{.state = Reveal::Pending, .curve = {0, 0, 1, 1}, .delay = 0.5f, .duration = 2, .from = 0.25f};
    // While pending, value returns from at any time.
    EXPECT_EQ(r.value(100), 0.25f);
    r.begin(10, std::nullopt);
    EXPECT_EQ(r.state, Reveal::Running);
    EXPECT_EQ(r.value(10), 0.25f);
    // Nothing moves before start + delay = 10.5. The movement then runs for the duration of 2 and
    // ends at 12.5, after which the value stays 1.
    EXPECT_EQ(r.value(10.5), 0.25f);
    // Linear curve: half way through the movement is half way from `from` to 1.
    EXPECT_FLOAT_EQ(r.value(11.5), 0.625f);
    EXPECT_EQ(r.value(12.5), 1.0f);
    EXPECT_EQ(r.value(1000), 1.0f);
    r.state = Reveal::None;
    EXPECT_EQ(r.value(0), 1.0f);
}

TEST(Reveal, ZeroDurationIsFinishedAtOnce) {
    Reveal r{.state = Reveal::Running, .start = 5, .curve = {0.25f, 0.1f, 0.25f, 1}, .delay = 3,
             .duration = 0, .from = 0};
    // A zero duration yields 1 at once, even inside the 3-second delay.
    EXPECT_EQ(r.value(5), 1.0f);
}

TEST(Reveal, OnlyAPendingRevealStartsAndReducedMotionShortensIt) {
    Reveal r{.state = Reveal::Pending, .duration = 1.2f};
    // Given a reduced-motion duration, begin records the start and the duration becomes 0.3. A
    // second begin, with the state now Running, changes neither.
    r.begin(3, 0.3f);
    EXPECT_EQ(r.start, 3);
    EXPECT_EQ(r.duration, 0.3f);
    r.begin(7, 0.1f);
    EXPECT_EQ(r.start, 3);
    EXPECT_EQ(r.duration, 0.3f);

    Reveal none{.state = Reveal::None};
    none.begin(1, std::nullopt);
    EXPECT_EQ(none.state, Reveal::None);
}

}  // namespace
}  // namespace korvanta
