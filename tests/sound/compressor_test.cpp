/*
 * Tests a stereo compressor built from GLUE_SETTINGS or LIMITER_SETTINGS at a given sample rate.
 * It checks the set-up values (pre-delay, knee, thresholds and makeup gain), the static curve the
 * compressor settles on, its timing and how its detector treats NaN. Most tests drive process one
 * frame at a time and compare the output against levels worked out here in dB. Each test builds
 * its own compressor, because the gain state carries from one process call to the next.
 */
#include <sound/compressor.h>

#include <gtest/gtest.h>

#include <cmath>

namespace sound {
namespace {

// Amplitude to decibels, so 2 gives about 6.02 dB and 1 gives 0 dB.
double db(double x) {
    return 20 * std::log10(x);
}

// The output level for a steady input of `level` after it has settled, averaged over the last
// 0.1 s of two seconds.
double settled_output(Compressor& c, float level, float rate) {
    // At 48 kHz this feeds 96000 frames and averages the last 4800. Only the left output is
    // summed, since both channels get the same input.
    const auto frames = static_cast<int>(2 * rate);
    const auto tail = static_cast<int>(0.1 * rate);
    double sum = 0;
    for (int n = 0; n < frames; ++n) {
        const StereoSample out = c.process({level, level});
        if (n >= frames - tail) {
            sum += out.left;
        }
    }
    return sum / tail;
}

TEST(CompressorSetup, PreDelayIsSixMillisecondsUpToTheLine) {
    const struct {
        float rate;
        std::uint32_t frames;
    } cases[] = {{48000, 288}, {44100, 264}, {8000, 48}, {192000, 1023}};
    for (const auto& c : cases) {
        EXPECT_EQ(Compressor(GLUE_SETTINGS, c.rate).pre_delay(), c.frames) << c.rate;
    }
}

TEST(CompressorSetup, LimiterHasNoKneeAndItsMakeupGain) {
    const Compressor limiter(LIMITER_SETTINGS, 48000);
    EXPECT_EQ(limiter.knee_threshold(), limiter.linear_threshold());
    EXPECT_NEAR(limiter.linear_threshold(), std::pow(10.0, -1.5 / 20), 1e-7);
    // Full scale comes out at -1.5 + 1.5/20 dB; the makeup gain undoes 60 % of that.
    const double full_scale = std::pow(10.0, (-1.5 + 1.5 / 20) / 20);
    // Full scale lands at -1.425 dB, so the makeup gain is 0.6 × 1.425 = 0.855 dB, which is about
    // 1.103.
    EXPECT_NEAR(limiter.makeup_gain(), std::pow(1 / full_scale, 0.6), 1e-5);
    EXPECT_NEAR(limiter.makeup_gain(), 1.10, 0.01);
}

TEST(CompressorSetup, KneeMeetsTheRatioLineWithTheSameSlope) {
    const Compressor glue(GLUE_SETTINGS, 48000);
    const float x0 = glue.knee_threshold();
    // The knee starts 12 dB above full scale, at x0 ≈ 3.98. The step below x0 lies inside the
    // knee, where the slope is still approaching 1/3, hence the looser tolerance there.
    EXPECT_NEAR(db(x0), 12, 1e-4);
    // Measured on the curve itself: the knee's dB slope at x0 is the ratio's (1/3).
    const float below = glue.curve(x0 * 0.999f);
    const float at = glue.curve(x0);
    const float above = glue.curve(x0 * 1.001f);
    EXPECT_NEAR((db(at) - db(below)) / (db(x0) - db(x0 * 0.999f)), 1.0 / 3, 0.01);
    EXPECT_NEAR((db(above) - db(at)) / (db(x0 * 1.001f) - db(x0)), 1.0 / 3, 1e-3);
    // Below the threshold the curve is the identity.
    EXPECT_EQ(glue.curve(0.05f), 0.05f);
}

TEST(CompressorStaticCurve, LimiterSettlesOnItsCurve) {
    const double t_db = -1.5;
    for (float level : {0.3f, 0.8f, 1.5f, 3.0f}) {
        Compressor limiter(LIMITER_SETTINGS, 48000);
        const double makeup = limiter.makeup_gain();
        const double in_db = db(level);
        // Each dB above the threshold gives 1/20 dB, and makeup adds its dB to every level. For
        // 3.0 (9.54 dB): -1.5 + 11.04/20 + 0.855 ≈ -0.09 dB.
        const double expected_db = (in_db < t_db ? in_db : t_db + (in_db - t_db) / 20) + db(makeup);
        EXPECT_NEAR(db(settled_output(limiter, level, 48000)), expected_db, 0.1) << level;
    }
}

TEST(CompressorStaticCurve, GlueAboveTheKneeFollowsItsRatio) {
    Compressor a(GLUE_SETTINGS, 48000);
    Compressor b(GLUE_SETTINGS, 48000);
    const double out_a = settled_output(a, 5, 48000);
    const double out_b = settled_output(b, 10, 48000);
    // 5 and 10 are about 14 and 20 dB, both past the 12 dB knee. Doubling the input (6.02 dB)
    // should therefore raise the output by 6.02/3 ≈ 2.01 dB.
    EXPECT_NEAR(db(out_b) - db(out_a), db(2) / 3, 0.1);
}

TEST(CompressorTiming, OutputIsThePreDelayedInput) {
    Compressor c(LIMITER_SETTINGS, 48000);
    for (int n = 0; n < 400; ++n) {
        const float in = n == 5 ? 0.5f : 0.0f;
        const StereoSample out = c.process({in, -in});
        // The impulse at frame 5 must come out 288 frames later, with the right channel's sign
        // kept. The upper bound expects the applied gain never to exceed the makeup gain.
        if (n == 5 + 288) {
            EXPECT_GT(out.left, 0.0f);
            EXPECT_LT(out.right, 0.0f);
            EXPECT_LE(out.left, 0.5f * c.makeup_gain());
        } else {
            ASSERT_EQ(out.left, 0.0f) << n;
            ASSERT_EQ(out.right, 0.0f) << n;
        }
    }
}

TEST(CompressorTiming, GainRecoversToMakeupInSilence) {
    Compressor c(GLUE_SETTINGS, 48000);
    // Half a second at level 2 pushes the gain down, then two seconds of silence let it recover.
    for (int n = 0; n < 24000; ++n) {
        c.process({2, 2});
    }
    for (int n = 0; n < 96000; ++n) {
        c.process({0, 0});
    }
    // A quiet probe (below the detector floor) comes out with the makeup gain alone.
    float out = 0;
    // The probe goes in at frame 0 and appears at frame 288, one pre-delay later, which is the
    // last output read.
    for (int n = 0; n <= 288; ++n) {
        out = c.process({n == 0 ? 0.00005f : 0.0f, 0}).left;
    }
    EXPECT_NEAR(out, 0.00005f * c.makeup_gain(), 0.00005f * c.makeup_gain() * 1e-3);
}

TEST(CompressorDetector, NaNOnOneChannelLeavesTheOtherInCharge) {
    const float nan = std::nanf("");
    for (const bool nan_on_left : {false, true}) {
        Compressor with_nan(GLUE_SETTINGS, 48000);
        Compressor plain(GLUE_SETTINGS, 48000);
        for (int n = 0; n < 2000; ++n) {
            // Loud enough to compress, moving so that the gain keeps changing.
            const float x = 0.9f * static_cast<float>(n % 100) / 100;
            // The input ramps from 0 to 0.891 every 100 frames. The non-NaN channel must match a
            // compressor fed x on both channels bit for bit, so the NaN changes neither the gain
            // nor the delayed sample.
            const StereoSample a = with_nan.process(nan_on_left ? StereoSample{nan, x}
                                                                : StereoSample{x, nan});
            const StereoSample b = plain.process({x, x});
            ASSERT_EQ(nan_on_left ? a.right : a.left, b.left) << nan_on_left << " frame " << n;
        }
    }
}

}  // namespace
}  // namespace sound
