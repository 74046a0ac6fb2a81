#include <korvanta/tween.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace korvanta {
namespace {

// An independent evaluation in long double: bisection on X(s) = p to full precision. Valid for
// curves whose x1 and x2 lie in 0..1, where X is monotonic.
long double reference_ease(const std::array<float, 4>& c, long double p) {
    if (p <= 0) {
        return 0;
    }
    if (p >= 1) {
        return 1;
    }
    auto bez = [](long double a, long double b, long double s) {
        const long double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    long double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2;
        (bez(c[0], c[2], mid) < p ? lo : hi) = mid;
    }
    return bez(c[1], c[3], (lo + hi) / 2);
}

TEST(TweenEase, MatchesAHighPrecisionEvaluation) {
    struct Case {
        std::array<float, 4> curve;
        double tolerance;
    };
    // Where X has zero slope, an error of 1e-6 in X moves s by about its cube root: f32 can't do
    // better than about 1e-3 on that curve.
    const Case cases[] = {
        {{0.25f, 0.1f, 0.25f, 1.0f}, 2e-5},      // the chrome's reveal
        {{0.42f, 0.0f, 1.0f, 1.0f}, 2e-5},       // ease-in
        {{0.0f, 0.0f, 0.58f, 1.0f}, 2e-5},       // ease-out
        {{0.42f, 0.0f, 0.58f, 1.0f}, 2e-5},      // ease-in-out
        {{0.68f, -0.55f, 0.265f, 1.55f}, 2e-5},  // overshooting y
        {{0.0f, 1.0f, 1.0f, 0.0f}, 2e-5},        // vertical start and end
        {{1.0f, 0.0f, 0.0f, 1.0f}, 1e-3},        // flat in the middle: Newton gives up there
    };
    for (const auto& [c, tolerance] : cases) {
        for (int i = 0; i <= 1000; ++i) {
            const float p = static_cast<float>(i) / 1000.0f;
            const Tween tw{.curve = c};
            const double want = static_cast<double>(reference_ease(c, p));
            EXPECT_NEAR(tw.ease(p), want, tolerance)
                << "curve " << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << " p " << p;
        }
    }
}

TEST(TweenEase, EndsLinearCurvesAndOutOfRangeProgress) {
    const Tween reveal{.curve = {0.25f, 0.1f, 0.25f, 1.0f}};
    EXPECT_NEAR(reveal.ease(0.5f), 0.80, 0.005);
    const Tween linear{.curve = {0, 0, 1, 1}};
    EXPECT_EQ(linear.ease(0.5f), 0.5f);
    const Tween diagonal{.curve = {0.3f, 0.3f, 0.7f, 0.7f}};
    EXPECT_EQ(diagonal.ease(0.123f), 0.123f);
    for (const Tween& tw : {reveal, linear}) {
        EXPECT_EQ(tw.ease(0), 0);
        EXPECT_EQ(tw.ease(-3), 0);
        EXPECT_EQ(tw.ease(1), 1);
        EXPECT_EQ(tw.ease(7), 1);
    }
}

Tween hover() {
    return Tween{.curve = {0.25f, 0.1f, 0.25f, 1.0f}, .duration = 1.0f};
}

TEST(TweenRetarget, MovesFromTheCurrentValueWithoutJumping) {
    Tween tw = hover();
    tw.retarget(1, 0);
    EXPECT_EQ(tw.value(0), 0);
    EXPECT_NEAR(tw.value(0.5), reference_ease(tw.curve, 0.5), 2e-5);
    EXPECT_EQ(tw.value(1), 1);
    EXPECT_EQ(tw.value(5), 1);
    // Halfway, a new target starts a full leg from where the value is.
    const float mid = tw.value(0.5);
    tw.retarget(2, 0.5);
    EXPECT_EQ(tw.value(0.5), mid);
    EXPECT_EQ(tw.time_factor, 1);
    EXPECT_EQ(tw.value(1.5), 2);
}

TEST(TweenRetarget, ReversalTakesOnlyTheShareAlreadyEased) {
    Tween tw = hover();
    tw.retarget(1, 0);
    const float eased = tw.ease(0.5f);
    tw.retarget(0, 0.5);
    EXPECT_FLOAT_EQ(tw.time_factor, eased);
    EXPECT_EQ(tw.origin, 1);
    const double back = 0.5 + eased;  // about 0.8 s after the reversal, not a full second
    EXPECT_GT(tw.value(back - 0.05), 0);
    EXPECT_EQ(tw.value(back + 1e-4), 0);
}

TEST(TweenRetarget, SameTargetChangesNothingEvenMidFlight) {
    Tween tw = hover();
    tw.retarget(1, 0);
    const Tween before = tw;
    tw.retarget(1, 0.3);
    EXPECT_EQ(tw.start, before.start);
    EXPECT_EQ(tw.from, before.from);
    EXPECT_EQ(tw.time_factor, before.time_factor);
}

TEST(TweenRetarget, RestingTweenStartsAFullLeg) {
    Tween tw = hover();
    tw.from = tw.target = tw.origin = 0.5f;
    tw.time_factor = 0.25f;
    tw.retarget(0, 3);
    EXPECT_EQ(tw.time_factor, 1);
    EXPECT_EQ(tw.from, 0.5f);
    EXPECT_EQ(tw.origin, 0.5f);
    EXPECT_EQ(tw.start, 3);
    EXPECT_GT(tw.value(3.9), 0);
    EXPECT_EQ(tw.value(4.0), 0);
}

TEST(TweenRetarget, ZeroDurationJumpsOnceTheDelayHasPassed) {
    Tween tw{.delay = 0.5f, .duration = 0};
    tw.retarget(1, 10);
    EXPECT_EQ(tw.value(10), 0);
    EXPECT_EQ(tw.value(10.49), 0);
    EXPECT_EQ(tw.value(10.5), 1);
    // Still waiting in its delay: reversing to the origin takes the full (empty) leg again.
    tw.retarget(0, 10.2);
    EXPECT_EQ(tw.from, 0);
    EXPECT_EQ(tw.value(10.69), 0);
}

TEST(TweenRetarget, DelayIsScaledOnAReversal) {
    Tween tw{.curve = {0, 0, 1, 1}, .delay = 1, .duration = 2};
    tw.retarget(1, 0);
    EXPECT_EQ(tw.value(1), 0);
    EXPECT_FLOAT_EQ(tw.value(2), 0.5f);
    tw.retarget(0, 2);  // reversed half way: half the duration, half the delay
    EXPECT_FLOAT_EQ(tw.time_factor, 0.5f);
    EXPECT_FLOAT_EQ(tw.value(2.5), 0.5f);
    EXPECT_FLOAT_EQ(tw.value(3.0), 0.25f);
    EXPECT_EQ(tw.value(3.5), 0);
}

}  // namespace
}  // namespace korvanta
