/*
 * Turns one spectrum of decibel values per frame into visual signals: a value for each log-spaced
 * band from 30 Hz to 16 kHz, bass, mid and high means, an overall level, spectral flux and a beat
 * pulse. The constructor fixes each band's edges in bin units once. Each update reads the spectrum
 * through those edges, normalises by a slowly falling peak, then eases the group means and level
 * and sets the beat from flux against its running average.
 */
#include <korvanta/audio/analysis.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <korvanta/numeric.h>

namespace korvanta::audio {

namespace {

constexpr float LOWEST_HZ = 30.0f;
// 30 Hz times this ratio is 16 kHz, so band i spans 30·ratio^(i/BANDS) to 30·ratio^((i+1)/BANDS)
// Hz.
constexpr float BAND_RATIO = 1600.0f / 3.0f;  // 16 kHz / 30 Hz

// -100 dB maps to 0, -30 dB to 1. NaN counts as silence so that it can't poison the peak.
float band_value(float db) {
    const float v = (db + 100.0f) / 70.0f;
    return v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// Moves x toward goal by the share 1 − e^(−rate·tau): with tau 0.05 that is about 78% at rate 30
// and about 26% at rate 6.
float ease(float x, float goal, float rate, float tau) {
    return x + (goal - x) * (1.0f - std::exp(-rate * tau));
}

}  // namespace

AudioAnalysis::AudioAnalysis(std::uint64_t fft_size, float rate)
    : size(fft_size), sample_rate(rate) {
    const float bin_hz = rate / static_cast<float>(fft_size);
    for (std::size_t i = 0; i < BANDS; ++i) {
        const float lower_hz =
            LOWEST_HZ * std::pow(BAND_RATIO, static_cast<float>(i) / static_cast<float>(BANDS));
        const float upper_hz =
            LOWEST_HZ * std::pow(BAND_RATIO, static_cast<float>(i + 1) / static_cast<float>(BANDS));
        // Edges are kept in bins, not hertz: at 48 kHz with a 2048-point FFT a bin is 23.4375 Hz,
        // so the lowest edge, 30 Hz, becomes 1.28.
        band_edges[i] = {upper_hz / bin_hz, lower_hz / bin_hz};
    }
}

void AudioAnalysis::update(std::span<const float> d, float dt) noexcept {
    const float tau = std::clamp(dt, 0.0f, 0.05f);
    const std::int64_t m = static_cast<std::int64_t>(d.size());
    std::array<float, BANDS> raw{};
    if (m > 0) {
        for (std::size_t i = 0; i < BANDS; ++i) {
            const float u = band_edges[i].upper;
            const float l = band_edges[i].lower;
            // Bin j is taken to centre on j + 0.5, hence the shift in c: edges 1.28 and 1.5 give c
            // = 0.89, so bins 0 and 1 weigh 0.11 and 0.89.
            if (u - l < 1.0f) {
                // Narrower than a bin: interpolate between the two bins around its centre.
                const float c = (u + l) / 2.0f - 0.5f;
                const std::int64_t i0 = std::min(
                    std::max(saturate_cast<std::int64_t>(std::floor(c)), std::int64_t{0}), m - 1);
                const std::int64_t i1 = std::min(i0 + 1, m - 1);
                const float f = std::clamp(c - static_cast<float>(i0), 0.0f, 1.0f);
                const float v0 = band_value(d[static_cast<std::size_t>(i0)]);
                const float v1 = band_value(d[static_cast<std::size_t>(i1)]);
                raw[i] = v0 + (v1 - v0) * f;
            } else {
                // A wider band takes its loudest bin from floor(lower) to ceil(upper), clipped to
                // the spectrum: edges 10.2 and 12.7 read bins 10, 11 and 12.
                const std::int64_t lo =
                    std::max(saturate_cast<std::int64_t>(std::floor(l)), std::int64_t{0});
                const std::int64_t hi = std::min(saturate_cast<std::int64_t>(std::ceil(u)), m);
                float r = 0.0f;
                for (std::int64_t j = lo; j < hi; ++j) {
                    r = std::max(r, band_value(d[static_cast<std::size_t>(j)]));
                }
                raw[i] = r;
            }
        }
    }

    const float loudest = std::max(0.0f, *std::max_element(raw.begin(), raw.end()));
    // The peak follows a louder frame at once but falls only at rate 0.3 per second, and toward no
    // less than 0.2, so a quiet passage is not stretched to full scale.
    if (loudest > peak) {
        peak = loudest;
    } else {
        peak += (std::max(loudest, 0.2f) - peak) * (1.0f - std::exp(-0.3f * tau));
    }

    // The 0.05 floor keeps the division bounded while the peak is still near zero.
    const float norm = std::max(peak, 0.05f);
    flux = 0.0f;
    for (std::size_t i = 0; i < BANDS; ++i) {
        bands[i] = std::clamp(raw[i] / norm, 0.0f, 1.0f);
        flux += std::max(bands[i] - previous[i], 0.0f);
    }

    float sums[3] = {0, 0, 0};
    int counts[3] = {0, 0, 0};
    const float bin_hz = sample_rate / static_cast<float>(size);
    for (std::size_t i = 0; i < BANDS; ++i) {
        const float centre = (band_edges[i].upper + band_edges[i].lower) / 2.0f * bin_hz;
        const int group = centre < 160.0f ? 0 : centre < 2500.0f ? 1 : 2;
        // A NaN or infinite centre fails this test and joins no group.
        if (centre >= 0.0f && centre < std::numeric_limits<float>::max()) {
            sums[group] += bands[i];
            ++counts[group];
        }
    }
    float* eased[3] = {&bass, &mid, &high};
    // Group means rise fast (rate 30) and fall slowly (rate 6).
    for (int g = 0; g < 3; ++g) {
        const float mean = counts[g] > 0 ? sums[g] / static_cast<float>(counts[g]) : 0.0f;
        *eased[g] = ease(*eased[g], mean, mean > *eased[g] ? 30.0f : 6.0f, tau);
    }

    float total = 0.0f;
    for (float b : bands) {
        total += b;
    }
    const float mean = total / static_cast<float>(BANDS);
    // The level jumps up to a louder mean and eases down at rate 2.
    level = mean > level ? mean : ease(level, mean, 2.0f, tau);

    // The beat halves every 0.1 s, and a flux above 1.8 times its average plus 0.4 resets it to 1.
    // The average is updated after the test, so each frame is judged against the frames before it.
    beat *= std::exp2(-tau / 0.1f);
    if (flux > 1.8f * flux_average + 0.4f) {
        beat = 1.0f;
    }
    flux_average += (flux - flux_average) * (1.0f - std::exp(-tau / 1.2f));
    previous = bands;
}

}  // namespace korvanta::audio
