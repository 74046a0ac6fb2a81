#include <korvanta/audio/analysis.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace korvanta::audio {
namespace {

constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
constexpr float BIN_HZ = 48000.0f / 2048.0f;

// The band frequencies as the design lists them, rounded to 32-bit floats.
constexpr float BAND_HZ[17] = {30.0f,       44.41797f, 65.76519f, 97.37187f,  144.16867f,
                               213.456f,    316.0427f, 467.9325f, 692.8203f,  1025.789f,
                               1518.782f,   2248.707f, 3329.433f, 4929.5547f, 7298.6934f,
                               10806.4375f, 15999.999f};

// The decibel value that maps to band value v: -100 dB is 0, -30 dB is 1.
float db_for(float v) {
    return v * 70.0f - 100.0f;
}

TEST(AnalysisBands, EdgesSpan30HzTo16kHzInBins) {
    const AudioAnalysis a(2048, 48000.0f);
    for (std::size_t i = 0; i < AudioAnalysis::BANDS; ++i) {
        EXPECT_NEAR(a.band_edges[i].lower * BIN_HZ, BAND_HZ[i], BAND_HZ[i] * 1e-6f) << i;
        EXPECT_NEAR(a.band_edges[i].upper * BIN_HZ, BAND_HZ[i + 1], BAND_HZ[i + 1] * 1e-6f) << i;
    }
    EXPECT_EQ(a.peak, 0.2f);
}

// At 2048 points and 48000 Hz the two lowest bands are narrower than a bin and interpolate
// between the bins around their centres; the third spans bins 2 to 4.
TEST(AnalysisBands, NarrowBandsInterpolateAndWideBandsTakeTheLoudestBin) {
    AudioAnalysis a(2048, 48000.0f);
    std::vector<float> d(1024, NEG_INF);
    d[1] = db_for(0.0f);
    d[2] = db_for(1.0f);
    a.update(d, 0.0f);

    const float c0 = (BAND_HZ[0] + BAND_HZ[1]) / 2.0f / BIN_HZ - 0.5f;  // 1.0876
    const float c1 = (BAND_HZ[1] + BAND_HZ[2]) / 2.0f / BIN_HZ - 0.5f;  // 1.8506
    EXPECT_EQ(a.peak, 1.0f);
    EXPECT_NEAR(a.bands[0], c0 - 1.0f, 1e-4f);
    EXPECT_NEAR(a.bands[1], c1 - 1.0f, 1e-4f);
    EXPECT_EQ(a.bands[2], 1.0f);
    for (std::size_t i = 3; i < AudioAnalysis::BANDS; ++i) {
        EXPECT_EQ(a.bands[i], 0.0f) << i;
    }
}

TEST(AnalysisBands, NaNCountsAsSilence) {
    AudioAnalysis a(2048, 48000.0f);
    std::vector<float> d(1024, std::numeric_limits<float>::quiet_NaN());
    d[40] = db_for(0.5f);  // band 8
    a.update(d, 0.016f);
    EXPECT_EQ(a.peak, 0.5f);
    EXPECT_EQ(a.bands[8], 1.0f);
    EXPECT_EQ(a.bands[0], 0.0f);
    EXPECT_FALSE(std::isnan(a.level));
}

TEST(AnalysisEasing, SilenceLetsThePeakAndLevelsFallAtTheirSlowRates) {
    AudioAnalysis a(2048, 48000.0f);
    a.peak = 1.0f;
    a.level = 0.5f;
    a.bass = 0.5f;
    a.mid = 0.5f;
    a.high = 0.5f;
    a.update({}, 0.5f);  // treated as 0.05 s
    EXPECT_NEAR(a.peak, 0.2f + 0.8f * std::exp(-0.3f * 0.05f), 1e-6f);
    EXPECT_NEAR(a.level, 0.5f * std::exp(-2.0f * 0.05f), 1e-6f);
    EXPECT_NEAR(a.bass, 0.5f * std::exp(-6.0f * 0.05f), 1e-6f);
    EXPECT_NEAR(a.mid, 0.5f * std::exp(-6.0f * 0.05f), 1e-6f);
    EXPECT_NEAR(a.high, 0.5f * std::exp(-6.0f * 0.05f), 1e-6f);
    for (float band : a.bands) {
        EXPECT_EQ(band, 0.0f);
    }
}

TEST(AnalysisEasing, RisesAreFastAndTheLevelJumps) {
    AudioAnalysis a(2048, 48000.0f);
    std::vector<float> d(1024, db_for(0.6f));
    a.update(d, 0.01f);
    EXPECT_EQ(a.peak, 0.6f);
    EXPECT_EQ(a.level, 1.0f) << "a rising level takes the mean at once";
    EXPECT_NEAR(a.bass, 1.0f - std::exp(-30.0f * 0.01f), 1e-6f);
    EXPECT_NEAR(a.high, 1.0f - std::exp(-30.0f * 0.01f), 1e-6f);
}

// With the flux average at 0.1 the threshold is 1.8 * 0.1 + 0.4 = 0.58. A zero step keeps the
// peak, the beat and the average where they are, so one band's value is the whole flux.
TEST(AnalysisBeat, FiresAboveTheThresholdOnly) {
    struct Case {
        float flux;
        bool fires;
    };
    for (const Case c : {Case{0.57f, false}, Case{0.59f, true}}) {
        AudioAnalysis a(2048, 48000.0f);
        a.peak = 1.0f;
        a.flux_average = 0.1f;
        std::vector<float> d(1024, NEG_INF);
        d[500] = db_for(c.flux);  // band 15
        a.update(d, 0.0f);
        EXPECT_NEAR(a.flux, c.flux, 1e-5f);
        EXPECT_EQ(a.beat, c.fires ? 1.0f : 0.0f) << "flux " << c.flux;
    }
}

// The beat fires when the flux exceeds 1.8 times its average plus 0.4. Two averages separate the
// factor from the constant: at 0 the threshold is 0.4, at 1 it is 2.2. Three wide bands carry
// the flux (peak 1, so each band is its own value), and a zero step changes nothing else.
TEST(AnalysisBeat, TheThresholdIsOnePointEightTimesTheAverageAndZeroPointFour) {
    const struct {
        float average;
        float flux;
        bool fires;
    } cases[] = {
        {0.0f, 0.395f, false}, {0.0f, 0.405f, true},  // the constant alone
        {1.0f, 2.19f, false},  {1.0f, 2.21f, true},   // 1.8 + 0.4
        {0.5f, 1.295f, false}, {0.5f, 1.305f, true},  // 0.9 + 0.4
    };
    for (const auto& c : cases) {
        AudioAnalysis a(2048, 48000.0f);
        a.peak = 1.0f;
        a.flux_average = c.average;
        std::vector<float> d(1024, NEG_INF);
        // Bands 15, 14 and 13: full, full or part, and the rest.
        float left = c.flux;
        for (std::size_t bin : {500u, 400u, 250u}) {
            const float v = std::min(left, 1.0f);
            d[bin] = db_for(v);
            left -= v;
        }
        a.update(d, 0.0f);
        EXPECT_NEAR(a.flux, c.flux, 1e-4f);
        EXPECT_EQ(a.beat, c.fires ? 1.0f : 0.0f) << "average " << c.average << ", flux " << c.flux;
    }
}

// The flux average follows the flux with a time constant of 1.2 s.
TEST(AnalysisBeat, TheFluxAverageEasesOverOnePointTwoSeconds) {
    for (float dt : {0.05f, 0.02f}) {
        AudioAnalysis a(2048, 48000.0f);
        a.peak = 1.0f;
        std::vector<float> d(1024, NEG_INF);
        d[500] = db_for(1.0f);  // band 15: a flux of 1
        a.update(d, dt);
        EXPECT_NEAR(a.flux_average, 1.0f - std::exp(-dt / 1.2f), 1e-6f) << dt;
    }
}

// Bands whose centres lie below 160 Hz are the bass (bands 0 to 3, centres 37 to 121 Hz), up to
// 2500 Hz the mid (bands 4 to 10, 179 to 1884 Hz), the rest the high (bands 11 to 15, from
// 2789 Hz). One lit band moves only its group, by its share of the group's mean.
TEST(AnalysisBands, BassMidAndHighSplitAt160And2500Hz) {
    const float rise = 1.0f - std::exp(-30.0f * 0.05f);
    const struct {
        std::size_t band;
        float bass, mid, high;
    } cases[] = {
        {3, rise / 4, 0, 0},
        {4, 0, rise / 7, 0},
        {10, 0, rise / 7, 0},
        {11, 0, 0, rise / 5},
    };
    for (const auto& c : cases) {
        AudioAnalysis a(2048, 48000.0f);
        a.peak = 1.0f;
        // The band's own loudest bin: its centre.
        std::vector<float> d(1024, NEG_INF);
        const float centre = (BAND_HZ[c.band] + BAND_HZ[c.band + 1]) / 2 / BIN_HZ;
        d[static_cast<std::size_t>(centre)] = db_for(1.0f);
        a.update(d, 0.05f);
        ASSERT_EQ(a.bands[c.band], 1.0f) << c.band;
        EXPECT_NEAR(a.bass, c.bass, 1e-6f) << "band " << c.band;
        EXPECT_NEAR(a.mid, c.mid, 1e-6f) << "band " << c.band;
        EXPECT_NEAR(a.high, c.high, 1e-6f) << "band " << c.band;
    }
}

// The peak never falls below 0.2 by itself, and the bands are divided by at least 0.05.
TEST(AnalysisEasing, ThePeakFallsToPointTwoAndTheNormaliserStopsAtPointZeroFive) {
    {
        AudioAnalysis a(2048, 48000.0f);
        a.peak = 0.3f;
        std::vector<float> d(1024, NEG_INF);
        d[500] = db_for(0.1f);  // quieter than the floor: the peak falls toward 0.2, not 0.1
        for (int i = 0; i < 2000; ++i) {
            a.update(d, 0.05f);
        }
        EXPECT_NEAR(a.peak, 0.2f, 1e-4f);
        EXPECT_NEAR(a.bands[15], 0.1f / 0.2f, 1e-3f);
    }
    {
        // A peak set below the normaliser's floor: 0.005 over max(0.01, 0.05).
        AudioAnalysis a(2048, 48000.0f);
        a.peak = 0.01f;
        std::vector<float> d(1024, NEG_INF);
        d[500] = db_for(0.005f);
        a.update(d, 0.0f);
        EXPECT_EQ(a.peak, 0.01f);
        EXPECT_NEAR(a.bands[15], 0.005f / 0.05f, 1e-4f);
    }
}

TEST(AnalysisBeat, DecaysByHalfEveryTenthOfASecond) {
    AudioAnalysis a(2048, 48000.0f);
    a.beat = 1.0f;
    a.update({}, 0.05f);
    a.update({}, 0.05f);
    EXPECT_NEAR(a.beat, 0.5f, 1e-6f);
    a.update({}, 0.0f);
    EXPECT_NEAR(a.beat, 0.5f, 1e-6f) << "flux 0 never fires";
}

}  // namespace
}  // namespace korvanta::audio
