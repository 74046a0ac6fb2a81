// Filters and oscillators against textbook formulas computed here, independently of the code.
#include <sound/biquad.h>
#include <sound/oscillators.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace sound {
namespace {

constexpr double RATE = 48000;
constexpr double PI = std::numbers::pi;

// |H(e^jω)| of the filter's coefficients at `frequency`.
double magnitude(const Biquad& f, double frequency) {
    const std::complex<double> z1 = std::polar(1.0, -2 * PI * frequency / RATE);
    const std::complex<double> num = f.b0 + f.b1 * z1 + f.b2 * z1 * z1;
    const std::complex<double> den = 1.0 + f.a1 * z1 + f.a2 * z1 * z1;
    return std::abs(num / den);
}

TEST(BiquadCoefficients, LowPassMatchesTheCookbook) {
    // Cookbook low-pass at 1 kHz with Q = 10^(3/20) (3 dB).
    const Biquad f(FilterKind::LowPass, 3, 1000, RATE);
    const double w0 = 2 * PI * 1000 / RATE;
    const double q = std::pow(10.0, 3.0 / 20);
    const double alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha;
    EXPECT_NEAR(f.b0, (1 - std::cos(w0)) / 2 / a0, 1e-15);
    EXPECT_NEAR(f.b1, (1 - std::cos(w0)) / a0, 1e-15);
    EXPECT_NEAR(f.b2, (1 - std::cos(w0)) / 2 / a0, 1e-15);
    EXPECT_NEAR(f.a1, -2 * std::cos(w0) / a0, 1e-15);
    EXPECT_NEAR(f.a2, (1 - alpha) / a0, 1e-15);
    // Unity at DC, the quality at the cutoff.
    EXPECT_NEAR(magnitude(f, 0), 1, 1e-12);
    EXPECT_NEAR(magnitude(f, 1000), q, 1e-9);
}

TEST(BiquadCoefficients, HighPassHasTheQualityAtTheCutoff) {
    const Biquad f(FilterKind::HighPass, 0.9, 250, RATE);
    EXPECT_NEAR(magnitude(f, 250), std::pow(10.0, 0.9 / 20), 1e-9);
    EXPECT_NEAR(magnitude(f, RATE / 2), 1, 1e-9);
    EXPECT_NEAR(magnitude(f, 0), 0, 1e-12);
}

TEST(BiquadCoefficients, BandPassPeaksAtUnity) {
    const Biquad f(FilterKind::BandPass, 0.7, 1400, RATE);
    EXPECT_NEAR(magnitude(f, 1400), 1, 1e-9);
    EXPECT_NEAR(magnitude(f, 0), 0, 1e-12);
    // Half-power points of a constant-peak band-pass: f1·f2 = f0² and f2 - f1 = f0/Q
    // (exact for the analogue prototype; the bilinear warp at 1.4 kHz is small).
    const double f0 = 1400;
    const double half_bw = f0 / 0.7 / 2;
    const double f1 = std::sqrt(half_bw * half_bw + f0 * f0) - half_bw;
    EXPECT_NEAR(magnitude(f, f1), std::sqrt(0.5), 0.01);
}

TEST(BiquadCoefficients, PeakingMatchesTheCookbook) {
    Biquad f;
    f.set_peaking(600, RATE, 8, 3);
    EXPECT_NEAR(magnitude(f, 600), std::pow(10.0, 8.0 / 20), 1e-9);
    EXPECT_NEAR(magnitude(f, 0), 1, 1e-12);
    Biquad outside;
    outside.set_peaking(RATE, RATE, 8, 3);
    EXPECT_NEAR(outside.process_left(1), 2.51188643150958, 1e-12);
}

TEST(BiquadCoefficients, EdgesOfTheRange) {
    const struct {
        FilterKind kind;
        double frequency;
        double gain;  // the plain gain the filter becomes
    } cases[] = {
        {FilterKind::LowPass, RATE / 2, 1},
        {FilterKind::LowPass, RATE, 1},
        {FilterKind::LowPass, 0, 0},
        {FilterKind::HighPass, RATE / 2, 0},
        {FilterKind::HighPass, 0, 1},
        {FilterKind::HighPass, -5, 1},
        {FilterKind::BandPass, 0, 0},
        {FilterKind::BandPass, RATE / 2, 0},
        {FilterKind::LowPass, std::nan(""), 0},
    };
    for (const auto& c : cases) {
        Biquad f(c.kind, 1, c.frequency, RATE);
        EXPECT_EQ(f.process_left(0.75), 0.75 * c.gain) << int(c.kind) << " " << c.frequency;
        EXPECT_EQ(f.process_left(-0.5), -0.5 * c.gain) << int(c.kind) << " " << c.frequency;
    }
    Biquad any_q(FilterKind::BandPass, 0, 1000, RATE);
    EXPECT_EQ(any_q.process_left(0.3), 0.3);
}

TEST(BiquadFiltering, SameFrequencyKeepsTheStateAndCoefficients) {
    Biquad f(FilterKind::LowPass, 0, 500, RATE);
    f.process_left(1);
    const Biquad before = f;
    f.set_frequency(500, RATE);
    EXPECT_EQ(f.b0, before.b0);
    EXPECT_EQ(f.z1_left, before.z1_left);
}

TEST(BiquadFiltering, TinyStatesAreFlushed) {
    Biquad f(FilterKind::LowPass, 0, 500, RATE);
    f.process_left(1e-35);
    EXPECT_EQ(f.z1_left, 0);
    EXPECT_EQ(f.z2_left, 0);
}

// The register forms of a run compute what the filter's own channels compute, bit for bit: a
// burst, then a decay through the denormal range (where the flush takes over) and silence, on
// both signs.
TEST(BiquadFiltering, RunFormsMatchTheChannelsBitForBit) {
    Biquad channels(FilterKind::BandPass, 0.7, 1400, RATE);
    Biquad paired = channels;
    Biquad single = channels;
    BiquadPair pair(paired);
    BiquadRun run(single);
    for (int n = 0; n < 6000; ++n) {
        const double x = n < 200 ? std::sin(n * 0.37) : (n < 400 ? 1e-28 / n : 0.0);
        const double left = channels.process_left(x);
        const double right = channels.process_right(-0.5 * x);
        const DoublePair both = pair.process(DoublePair{x, -0.5 * x});
        ASSERT_EQ(both[0], left) << n;
        ASSERT_EQ(both[1], right) << n;
        ASSERT_EQ(run.process(x), left) << n;
    }
    pair.store_states(paired);
    run.store_states(single);
    EXPECT_EQ(paired.z1_left, channels.z1_left);
    EXPECT_EQ(paired.z2_right, channels.z2_right);
    EXPECT_EQ(single.z1_left, channels.z1_left);
    EXPECT_EQ(channels.z1_left, 0);  // flushed long before the end
}

TEST(Oscillators, SineMatchesTheLibraryAcrossTheCycle) {
    for (int i = -2000; i <= 2000; ++i) {
        const double p = i / 997.0;
        ASSERT_NEAR(sine(p), std::sin(2 * PI * p), 4e-6) << p;
    }
    EXPECT_EQ(sine(0), 0);
    EXPECT_NEAR(sine(0.25), 1, 4e-6);
}

TEST(Oscillators, BandLimitedShapesStayInRangeAndAverageZero) {
    const double period = 1 / RATE;
    const double f = 110;
    const int frames = static_cast<int>(RATE / f * 20);
    double p = 0;
    double saw_sum = 0;
    double square_sum = 0;
    for (int n = 0; n < frames; ++n) {
        const double d = step_width(f, period);
        const double s = saw(p, d);
        const double q = square(p, d);
        ASSERT_LE(std::fabs(s), SHAPE_GAIN + 1e-12);
        ASSERT_LE(std::fabs(q), SHAPE_GAIN + 1e-12);
        saw_sum += s;
        square_sum += q;
        advance_phase(p, f, period);
    }
    EXPECT_NEAR(saw_sum / frames, 0, 0.01);
    EXPECT_NEAR(square_sum / frames, 0, 0.01);
    // Away from the steps the shapes are the plain ones.
    const double d = step_width(f, period);
    EXPECT_NEAR(saw(0.25, d), (2 * 0.75 - 1) * SHAPE_GAIN, 1e-12);
    EXPECT_NEAR(square(0.25, d), SHAPE_GAIN, 1e-12);
    EXPECT_NEAR(square(0.75, d), -SHAPE_GAIN, 1e-12);
}

TEST(Oscillators, TriangleKeepsOnlyPartialsBelowNyquist) {
    // 9 kHz at 48 kHz: only the fundamental (27 kHz is above Nyquist).
    EXPECT_NEAR(triangle(0.25, 9000, RATE), 8 / (PI * PI), 1e-5);
    // 1 kHz: the odd partials up to 23 kHz; at a quarter cycle they add to ~1.
    EXPECT_NEAR(triangle(0.25, 1000, RATE), 1, 0.02);
    EXPECT_EQ(triangle(0.25, RATE / 2, RATE), 0);
}

}  // namespace
}  // namespace sound
