// One level of the reverb's partitioned convolution: uniformly partitioned FFT convolution
// (overlap-save with a frequency-domain delay line) in blocks of `block` frames, left and right
// packed into one complex transform of 2 × block points. Partition p holds the taps
// block·(p + 1) … block·(p + 2) - 1 of each response: the level's output for a block is ready
// when that block starts, so it adds no latency. Built on the main thread (all memory allocated
// there); `process` runs on the audio thread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <sound/fft.h>

namespace sound {

class UniformConvolution {
public:
    // Taps beyond a response's end count as zeros. `block` a power of two, at least 2.
    UniformConvolution(std::span<const float> left, std::span<const float> right, std::size_t block,
                       std::size_t partitions);

    // Adds this level's part of the output for `frames` input frames, any number, to `out_left`
    // and `out_right`; every block-th frame also runs the block step.
    void process(const float* in_left, const float* in_right, float* out_left, float* out_right,
                 std::size_t frames);

private:
    // Four spectra arrays (left re/im, right re/im), `slots` × stride each. A slot keeps a real
    // block's bins 0 … block, the rest being their mirrors, in the scrambled transform's order:
    // its indices 0 and 1 (bins 0 and block), then the first half of each octave of indices
    // [2^m, 2^(m+1)), m ≥ 1, whose second half holds the first half's mirrors backwards.
    struct SpectrumSet {
        std::vector<float> left_re, left_im, right_re, right_im;
        void allocate(std::size_t slots, std::size_t bins);
    };

    // Separates the scrambled transform in the work buffers of two real blocks (left + i·right)
    // into the two spectra at `slot` of `into`.
    void split_spectra(std::size_t slot, SpectrumSet& into);
    void block_step();

    std::size_t block_ = 0;
    std::size_t bins_ = 0;    // block + 1: the non-negative frequencies of a 2 × block transform
    std::size_t stride_ = 0;  // bins rounded up to whole vectors; the padding stays zero
    std::size_t partitions_ = 0;
    Fft fft_;
    SpectrumSet responses_;  // one slot per partition
    SpectrumSet line_;       // the last `partitions_` input spectra, newest at `line_position_`
    SpectrumSet sum_;        // one slot: this block's product sum
    std::vector<float> input_left_, input_right_;  // the previous and the current block
    std::vector<float> tail_left_, tail_right_;    // this level's part of the current block
    std::vector<float> work_re_, work_im_;
    std::size_t line_position_ = 0;
    std::size_t frame_in_block_ = 0;
};

}  // namespace sound
