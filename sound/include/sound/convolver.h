// The soundtrack's reverb: a stereo convolution with zero latency. The first 256 taps of each
// response are applied directly; the rest by uniformly partitioned FFT convolution (overlap-save
// with a frequency-domain delay line) in blocks of 256 frames, left and right packed into one
// complex transform. Built on the main thread (all memory allocated there); `process` runs on the
// audio thread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <sound/fft.h>
#include <sound/stereo.h>

namespace sound {

class Convolver {
public:
    static constexpr std::size_t BLOCK = 256;
    static constexpr std::size_t BINS = Fft::SIZE / 2 + 1;

    Convolver() = default;
    // Responses of equal length; a shorter right one counts as padded with zeros.
    Convolver(std::span<const float> left, std::span<const float> right);

    // One input frame in, the matching output frame out; every 256th frame also runs the block
    // step of the partitioned part.
    StereoSample process(StereoSample in);

    std::size_t partitions() const { return partitions_; }

    // Four spectra arrays (left re/im, right re/im), `slots` × BINS each.
    struct SpectrumSet {
        std::vector<float> left_re, left_im, right_re, right_im;
        void allocate(std::size_t slots);
    };

private:
    // Blocks whose partitioned sums share one pass over the spectra.
    static constexpr std::size_t BATCH = 4;

    // Separates the transform in the work buffers of two real blocks (left + i·right) into the
    // two spectra at `slot` of `into`.
    void split_spectra(std::size_t slot, SpectrumSet& into);
    void block_step();

    Fft fft_;
    std::size_t partitions_ = 0;
    SpectrumSet responses_;  // partition p: response taps 256(p + 1) … 256(p + 2) - 1
    SpectrumSet line_;       // the last `partitions_` input spectra
    // Slot j: the partitioned part of block j + 1 after the last full step, without the terms of
    // the inputs that arrived since (added at its own step).
    SpectrumSet sums_;
    std::size_t batch_phase_ = 0;                // block steps since the last full one
    std::vector<float> head_left_, head_right_;  // the first 256 taps, in tap order
    // The direct part's sums for this block and the next, filled as each input arrives.
    std::vector<float> head_sum_left_, head_sum_right_;
    std::vector<float> input_left_, input_right_;  // the previous and the current block
    std::vector<float> tail_left_, tail_right_;    // the partitioned part of this block
    std::vector<float> work_re_, work_im_;
    std::size_t line_position_ = 0;
    std::size_t frame_in_block_ = 0;
};

}  // namespace sound
