#include <korvanta/audio/spectrum.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include <korvanta/audio/engine.h>

#include "test_synths.h"

namespace korvanta::audio {
namespace {

class FftSizes : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FftSizes, MatchesADirectDft) {
    const std::uint64_t n = GetParam();
    Spectrum spectrum(n, 0.8f);
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> re(n);
    std::vector<float> im(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        re[i] = value(random);
        im[i] = value(random);
    }
    const std::vector<float> in_re = re;
    const std::vector<float> in_im = im;
    spectrum.fft(re, im);

    double worst = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (std::uint64_t j = 0; j < n; ++j) {
            const double angle =
                -2.0 * std::numbers::pi * static_cast<double>((j * k) % n) / static_cast<double>(n);
            sum += std::complex<double>(in_re[j], in_im[j]) * std::polar(1.0, angle);
        }
        worst = std::max(worst, std::abs(sum - std::complex<double>(re[k], im[k])));
    }
    // Single precision: the error grows with log2(n) rounding steps on values of size ~sqrt(n).
    EXPECT_LT(worst, 1e-5 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftSizes, ::testing::Values(2, 32, 256, 2048));

TEST(SpectrumWindow, IsThePeriodicBlackmanWindow) {
    Spectrum spectrum(2048, 0.8f);
    const std::span<const float> w = spectrum.window();
    EXPECT_NEAR(w[0], 0.0f, 1e-6f);
    EXPECT_NEAR(w[1024], 1.0f, 1e-6f);
    EXPECT_NEAR(w[512], 0.34f, 1e-6f);  // 0.42 - 0.5 cos(pi/2) + 0.08 cos(pi)
    for (std::size_t i = 1; i < 1024; ++i) {
        ASSERT_NEAR(w[i], w[2048 - i], 1e-6f) << "periodic: symmetric about N/2";
    }
}

// A tone on bin 36 of a 2048-point FFT at 48000 Hz (843.75 Hz) lies in the band from 692.8 Hz to
// 1025.8 Hz, the ninth of sixteen, and nowhere else: the periodic Blackman window leaks an
// on-bin tone into two bins on each side only.
TEST(SpectrumAnalysis, APureToneLightsItsOwnBand) {
    AudioEngine engine(AudioEngineDesc{.headless = true}, nullptr);
    engine.set_pending_synth(
        [](float rate) { return std::make_unique<testing::ToneSynth>(rate / 843.75, 0.5f, 0.5f); });
    engine.install_synth();
    engine.play();
    for (int frame = 0; frame < 60; ++frame) {
        engine.render_offline(1.0f / 60.0f);
        engine.analyse(1.0f / 60.0f);
    }
    const AudioAnalysis& a = engine.analysis();
    EXPECT_EQ(a.active, 1);
    EXPECT_NEAR(a.time, 1.0f, 1e-4f);
    for (std::size_t i = 0; i < AudioAnalysis::BANDS; ++i) {
        if (i == 8) {
            EXPECT_EQ(a.bands[i], 1.0f);
        } else {
            EXPECT_LT(a.bands[i], 0.2f) << "band " << i;
        }
    }
    EXPECT_GT(a.mid, 0.1f);
    EXPECT_LT(a.bass, 0.05f);
    EXPECT_LT(a.high, 0.05f);

    // Silence afterwards: no live spectrum, every decibel value -inf, the bands at 0.
    engine.pause();
    for (int frame = 0; frame < 4; ++frame) {
        engine.render_offline(1.0f / 60.0f);
        engine.analyse(1.0f / 60.0f);
    }
    EXPECT_EQ(engine.analysis().active, 0);
    for (float db : engine.spectrum().decibels()) {
        ASSERT_EQ(db, -std::numeric_limits<float>::infinity());
    }
    for (float band : engine.analysis().bands) {
        EXPECT_EQ(band, 0.0f);
    }
}

TEST(SpectrumDrain, SamplesWrapAroundTheCircularBuffer) {
    auto [producer, consumer] = make_ring<float>(16);
    std::vector<float> circular(8, 0.0f);
    std::size_t write = 6;
    std::vector<float> scratch(3);  // smaller than what is queued: drained in several pops
    const std::vector<float> samples{1, 2, 3, 4, 5};
    ASSERT_EQ(producer.push_slice(samples), 5u);
    AudioEngine::drain_samples(circular, write, consumer, scratch);
    EXPECT_EQ(circular, (std::vector<float>{3, 4, 5, 0, 0, 0, 1, 2}));
    EXPECT_EQ(write, 3u);
    EXPECT_FALSE(consumer.pop().has_value());
}

}  // namespace
}  // namespace korvanta::audio
