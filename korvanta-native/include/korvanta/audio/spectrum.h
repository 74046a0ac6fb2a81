// The spectrum of the most recent output: a circular buffer of mono samples, the periodic
// Blackman window, a radix-2 FFT over a precomputed twiddle table, and the smoothed magnitudes in
// decibels. Every buffer is allocated at construction; a frame's work allocates nothing.
// Main thread.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvanta::audio {

class Spectrum {
public:
    // `size` is a power of two of at least 2 (the configured size goes through
    // `analysis_fft_size` first); `smoothing` in 0..1 weighs the previous magnitudes.
    Spectrum(std::uint64_t size, float smoothing);

    std::size_t size() const { return window_.size(); }

    // The newest samples, written by `AudioEngine::drain_samples` at `write_position`.
    std::span<float> circular() { return circular_; }
    std::size_t& write_position() { return write_position_; }
    std::span<float> scratch() { return scratch_; }

    // Oldest sample first, windowed, transformed; the magnitudes are smoothed and converted.
    void transform() noexcept;
    // A frame without live output: every decibel value is -inf and the linear buffer is zeroed;
    // the magnitudes keep their values.
    void silence() noexcept;

    // In place on `re` and `im`, both of length size(): bit reversal, then the butterflies.
    void fft(std::span<float> re, std::span<float> im) const noexcept;

    std::span<const float> window() const { return window_; }
    std::span<const float> magnitudes() const { return magnitudes_; }
    std::span<const float> decibels() const { return decibels_; }  // size() / 2 values

private:
    float smoothing_;
    std::vector<float> window_;
    // For each stage size h = 2, 4, ..., N: the h/2 values e^(-2 pi i k / h), N - 1 in all.
    std::vector<std::complex<float>> twiddles_;
    std::vector<float> circular_;
    std::size_t write_position_ = 0;
    std::vector<float> linear_;
    std::vector<float> re_;
    std::vector<float> im_;
    std::vector<float> magnitudes_;
    std::vector<float> decibels_;
    std::vector<float> scratch_;
};

}  // namespace korvanta::audio
