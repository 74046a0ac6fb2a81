// A compact description of the most recent output, updated once per frame from the spectrum in
// decibels: 16 logarithmic bands from 30 Hz to 16 kHz normalised by a slowly falling peak, bass,
// mid and high, an overall level, the spectral flux and a beat pulse on sudden rises. Main thread;
// an update allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvanta::audio {

struct BandEdges {
    float upper = 0;  // in FFT bins
    float lower = 0;
};

class AudioAnalysis {
public:
    static constexpr std::size_t BANDS = 16;

    // Band edges for an N-point FFT at `sample_rate`; everything else 0, the peak 0.2.
    AudioAnalysis(std::uint64_t size, float sample_rate);

    // `decibels` holds the M = N/2 smoothed magnitudes in dB, or nothing when there was no live
    // output; `dt` is the frame step in seconds (clamped to 0..0.05 for all easing).
    void update(std::span<const float> decibels, float dt) noexcept;

    std::array<BandEdges, BANDS> band_edges{};
    std::array<float, BANDS> previous{};
    std::uint64_t size = 0;
    std::array<float, BANDS> bands{};  // 0..1
    float bass = 0;                    // band centres below 160 Hz
    float mid = 0;                     // 160 Hz to below 2500 Hz
    float high = 0;                    // 2500 Hz and above
    float level = 0;
    float beat = 0;  // 1 on an onset, halving every 0.1 s
    float flux = 0;  // of the last update
    float flux_average = 0;
    float peak = 0.2f;
    float time = 0;           // playback position in seconds
    std::uint8_t active = 0;  // this frame's spectrum came from live output
    float sample_rate = 0;
};

}  // namespace korvanta::audio
