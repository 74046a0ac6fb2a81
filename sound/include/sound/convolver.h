// The soundtrack's reverb: a stereo convolution with zero latency. The first 256 taps of each
// response are applied directly, the rest by partitioned FFT convolution in levels of growing
// blocks: taps 256 … 2047 in blocks of 256 frames, 2048 … 16383 in blocks of 2048, the rest in
// blocks of 16384. A level's block is its first tap, so that each adds no latency; each level
// needs an eighth of the spectrum products per frame and tap of the one before. (With two levels,
// 36 partitions of 2048 frames at 48 kHz, every long block step swept 2.4 MB of spectra, more
// than the core's cache holds.) Built on the main thread (all memory allocated there); `process`
// runs on the audio thread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <sound/stereo.h>
#include <sound/uniform_convolution.h>

namespace sound {

class Convolver {
public:
    static constexpr std::size_t BLOCK = 256;
    // Each level's block is this many times the one before.
    static constexpr std::size_t LEVEL_GROWTH = 8;
    static constexpr std::size_t LEVELS = 3;

    Convolver() = default;
    // Responses of equal length; a shorter right one counts as padded with zeros.
    Convolver(std::span<const float> left, std::span<const float> right);

    // One input frame in, the matching output frame out.
    StereoSample process(StereoSample in);
    // The same for `frames` frames, any number.
    void process(const float* in_left, const float* in_right, float* out_left, float* out_right,
                 std::size_t frames);

    // The taps from 256 on, in 256-frame partitions (at least one).
    std::size_t partitions() const { return partitions_; }

private:
    // Frames whose direct part is computed together.
    static constexpr std::size_t CHUNK = 64;
    // Inputs kept beyond the last 255 before those move to the front again.
    static constexpr std::size_t HISTORY_SPAN = 16 * CHUNK;

    // The direct part of `frames` ≤ CHUNK frames whose inputs follow the history.
    void direct_head(std::size_t frames, float* out_left, float* out_right) const;

    std::size_t partitions_ = 0;
    std::vector<float> head_left_, head_right_;  // the first 256 taps, last tap first
    // The inputs, oldest first, up to `history_end_`; the 255 before it are the direct part's.
    std::vector<float> history_left_, history_right_;
    std::size_t history_end_ = 0;
    // The levels that hold any taps, shortest blocks first (at least one).
    std::vector<UniformConvolution> levels_;
};

}  // namespace sound
