// The reverb's 512-point radix-2 complex transform, in place on separate real and imaginary
// arrays, without scaling. Built on the main thread; `transform` runs on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sound {

class Fft {
public:
    static constexpr std::size_t SIZE = 512;

    Fft();

    // Forward: X[k] = Σ x[n] e^(-2πikn/N); inverse: the same with e^(+2πikn/N).
    void transform(float* re, float* im, bool inverse) const;

private:
    std::array<std::uint16_t, SIZE> bit_reverse_{};
    // cos and sin of 2πk/512, laid out stage by stage (the stage of half-size h, whose twiddle j
    // is k = j·256/h, at h - 1 … 2h - 2), so that each stage reads them contiguously.
    std::array<float, SIZE - 1> stage_cos_{};
    std::array<float, SIZE - 1> stage_sin_{};
};

}  // namespace sound
