/*
 * Tests the drive stage and the stereo delay. For the drive it checks the shaper, the half-band
 * taps, saturation, small-signal gain and delay. It also checks that output is bit-identical
 * whether the drive is fed in blocks of 64 or one frame at a time through drive_frame. For the
 * delay it checks the line length, plus whole and fractional reads seen through its 1400 Hz, Q 0.7
 * band-pass, whose first impulse sample bandpass_b0 computes.
 */
#include <sound/delay.h>
#include <sound/drive.h>
#include <sound/stereo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <span>
#include <vector>

namespace sound {
namespace {

// One frame through the drive.
StereoSample drive_frame(Drive& drive, StereoSample in) {
    StereoSample out;
    // Spans of length one over each sample's field turn a single frame into the block form process
    // takes.
    drive.process(std::span(&in.left, 1), std::span(&in.right, 1), std::span(&out.left, 1),
                  std::span(&out.right, 1));
    return out;
}

TEST(Drive, ShaperIsTheNormalisedTanhAndFlatOutside) {
    const Drive drive;
    // Inputs at or beyond ±1 return exactly ±1 rather than a value interpolated from the table.
    EXPECT_EQ(drive.shape(1), 1.0f);
    EXPECT_EQ(drive.shape(5), 1.0f);
    EXPECT_EQ(drive.shape(-1), -1.0f);
    EXPECT_EQ(drive.shape(-7), -1.0f);
    for (float v : {-0.6f, -0.1f, 0.0f, 0.37f, 0.9f}) {
        // Linear interpolation between 1024 points of the curve.
        EXPECT_NEAR(drive.shape(v), std::tanh(2.5 * v) / std::tanh(2.5), 2e-5) << v;
    }
}

TEST(Drive, HalfBandTapsSumToOneHalf) {
    const Drive drive;
    const auto& taps = drive.taps();
    EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 0.5, 1e-7);
    // Symmetric about the centre, largest next to it.
    for (std::size_t k = 0; k < Drive::TAPS; ++k) {
        EXPECT_NEAR(taps[k], taps[Drive::TAPS - 1 - k], 1e-9) << k;
    }
    EXPECT_GT(taps[15], 0.3f);
}

TEST(Drive, SteadyInputBeyondAQuarterSaturates) {
    const struct {
        float in, out;
    } cases[] = {{0.25f, 1}, {0.6f, 1}, {-0.25f, -1}, {-3, -1}, {0, 0}};
    for (const auto& c : cases) {
        Drive drive;
        StereoSample out;
        for (int n = 0; n < 200; ++n) {
            out = drive_frame(drive, {c.in, -c.in});
        }
        EXPECT_NEAR(out.left, c.out, 1e-5) << c.in;
        EXPECT_NEAR(out.right, -c.out, 1e-5) << c.in;
    }
}

TEST(Drive, SmallSignalsPassLinearlyAfterTheFilterDelay) {
    // Slow enough for the half-band filters to pass unchanged; small enough to stay linear.
    Drive drive;
    // This gain is about 10 / 0.9866 ≈ 10.14, so the 0.002 sine comes out near 0.0203, and the
    // 0.002 tolerance is about a tenth of that.
    const double gain = 4 * 2.5 / std::tanh(2.5);  // pre-gain times the curve's slope at 0
    for (int n = 0; n < 400; ++n) {
        const float in = 0.002f * std::sin(2 * std::numbers::pi * n / 200.0);
        const StereoSample out = drive_frame(drive, {in, in});
        // Checks start at frame 100, well past the 31-frame delay.
        if (n >= 100) {
            // Up 15.5 frames and down 15.5 frames: 31 frames of delay.
            const double expected =
                gain * 0.002 * std::sin(2 * std::numbers::pi * (n - 31) / 200.0);
            ASSERT_NEAR(out.left, expected, 0.002) << n;
        }
    }
}

TEST(Drive, BlockSizesDoNotChangeABit) {
    Drive whole;
    Drive by_frame;
    std::vector<float> in(640);
    for (std::size_t n = 0; n < in.size(); ++n) {
        // n·n mod 977 gives an irregular input. Its peak of 0.3 × 4 = 1.2 reaches the shaper's
        // flat part, so the nonlinear path is compared too.
        in[n] = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(n * n % 977)));
    }
    std::vector<float> left(in.size()), right(in.size());
    for (std::size_t n = 0; n < in.size(); n += 64) {
        whole.process(std::span(in).subspan(n, 64), std::span(in).subspan(n, 64),
                      std::span(left).subspan(n, 64), std::span(right).subspan(n, 64));
    }
    for (std::size_t n = 0; n < in.size(); ++n) {
        const StereoSample out = drive_frame(by_frame, {in[n], in[n]});
        ASSERT_EQ(out.left, left[n]) << n;
        ASSERT_EQ(out.right, right[n]) << n;
    }
}

// b0 of the cookbook constant-peak band-pass after dividing by a0, i.e. alpha / (1 + alpha). It is
// the filter's first output for a unit impulse.
double bandpass_b0(double frequency, double q, double rate) {
    const double w0 = 2 * std::numbers::pi * frequency / rate;
    const double alpha = std::sin(w0) / (2 * q);
    return alpha / (1 + alpha);
}

TEST(StereoDelay, LineLengthIsAPowerOfTwoWithRoom) {
    // 16615.38 frames exceed 16384, so the next power of two, 32768, is expected. The other two
    // cases show that a 10-frame delay still fits in 16 while 11 needs 32.
    EXPECT_EQ(StereoDelay(16615.384615384615, 48000).line_length(), 32768u);
    EXPECT_EQ(StereoDelay(10, 48000).line_length(), 16u);
    EXPECT_EQ(StereoDelay(11, 48000).line_length(), 32u);
}

TEST(StereoDelay, ShortDelaysReadTwoFramesBack) {
    // Half a frame is asked for, yet the impulse comes out at frame 2, scaled by the band-pass's
    // b0.
    StereoDelay delay(0.5, 48000);
    const double b0 = bandpass_b0(1400, 0.7, 48000);
    for (int n = 0; n < 3; ++n) {
        const StereoSample out = delay.process({n == 0 ? 1.0f : 0.0f, 0});
        EXPECT_FLOAT_EQ(out.left, n == 2 ? static_cast<float>(b0) : 0.0f) << n;
        EXPECT_EQ(out.right, 0.0f);
    }
}

TEST(StereoDelay, FractionalDelaysInterpolate) {
    StereoDelay delay(4.25, 48000);
    const double b0 = bandpass_b0(1400, 0.7, 48000);
    for (int n = 0; n < 5; ++n) {
        const StereoSample out = delay.process({0, n == 0 ? 1.0f : 0.0f});
        // 4.25 frames back: three quarters of the impulse at frame 4.
        EXPECT_FLOAT_EQ(out.right, n == 4 ? static_cast<float>(0.75 * b0) : 0.0f) << n;
    }
}

}  // namespace
}  // namespace sound
