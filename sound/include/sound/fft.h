// The reverb's radix-2 complex transform of a power-of-two size, its stages run two at a time,
// in place on separate real and imaginary arrays, without scaling. Built on the main thread (the
// tables allocated there); the transforms run on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sound {

class Fft {
public:
    // The short blocks' transform size.
    static constexpr std::size_t SIZE = 512;

    // `size` a power of two, at least 4.
    explicit Fft(std::size_t size = SIZE);

    std::size_t size() const { return size_; }

    // Forward: X[k] = Σ x[n] e^(-2πikn/N); inverse: the same with e^(+2πikn/N). Both in natural
    // order.
    void transform(float* re, float* im, bool inverse) const;

    // The forward transform with its output in bit-reversed order: X[k] lands at the index whose
    // bits are those of k reversed. Bin-by-bin work does not care about the order, and leaving it
    // scrambled saves the reordering pass.
    void forward_scrambled(float* re, float* im) const;
    // The inverse transform of a spectrum in that bit-reversed order, with natural-order output.
    void inverse_scrambled(float* re, float* im) const;

private:
    // The bit-reversal permutation (its own inverse).
    void reorder(float* re, float* im) const;

    std::size_t size_ = 0;
    // The index pairs (i, r) with r the bit reversal of i and i < r, flattened: the reordering as
    // a list of swaps, without a data-dependent branch per index.
    std::vector<std::uint32_t> swaps_;
    // cos and sin of 2πk/N, laid out stage by stage (the stage of half-size h, whose twiddle j
    // is k = j·N/(2h), at h - 1 … 2h - 2), so that each stage reads them contiguously.
    std::vector<float> stage_cos_;
    std::vector<float> stage_sin_;
    // Whether log2(size) is odd: the stages then pair up but for one.
    bool odd_stages_ = false;
};

}  // namespace sound
