#include <sound/convolver.h>

#include <algorithm>

#include "vector_clones.h"

namespace sound {
namespace {

constexpr std::size_t B = Convolver::BLOCK;

float tap(std::span<const float> h, std::size_t i) {
    return i < h.size() ? h[i] : 0.0f;
}

// Adds `x` times each tap to the sums of the outputs it reaches: the direct convolution written
// as one multiply-add per tap over contiguous memory. Each output's terms still arrive oldest
// input first, the order of a dot product over the last 256 inputs.
SOUND_VECTOR_CLONES
void scatter(float x, const float* __restrict taps, float* __restrict sums) {
    for (std::size_t i = 0; i < B; ++i) {
        sums[i] += x * taps[i];
    }
}

}  // namespace

Convolver::Convolver(std::span<const float> left, std::span<const float> right) {
    const std::size_t m = std::max(left.size(), right.size());
    partitions_ = std::max<std::size_t>((m + B - 1) / B, 2) - 1;
    levels_.reserve(LEVELS);
    std::size_t block = B;
    for (std::size_t level = 0; level < LEVELS; ++level) {
        // Up to the next level's first tap, or every remaining tap on the last level.
        std::size_t count = (std::max(m, 2 * block) - 1) / block;
        if (level + 1 < LEVELS) {
            count = std::min(count, LEVEL_GROWTH - 1);
        }
        levels_.emplace_back(left, right, block, count);
        block *= LEVEL_GROWTH;
        if (m <= block) {
            break;
        }
    }
    for (auto* v : {&head_left_, &head_right_}) {
        v->assign(B, 0.0f);
    }
    for (auto* v : {&head_sum_left_, &head_sum_right_}) {
        v->assign(2 * B, 0.0f);
    }
    for (std::size_t i = 0; i < B; ++i) {
        head_left_[i] = tap(left, i);
        head_right_[i] = tap(right, i);
    }
}

StereoSample Convolver::process(StereoSample in) {
    const std::size_t q = frame_in_block_;
    scatter(in.left, head_left_.data(), &head_sum_left_[q]);
    scatter(in.right, head_right_.data(), &head_sum_right_[q]);
    StereoSample tail{0, 0};
    for (UniformConvolution& level : levels_) {
        const StereoSample part = level.process(in);
        tail = {tail.left + part.left, tail.right + part.right};
    }
    const StereoSample out{tail.left + head_sum_left_[q], tail.right + head_sum_right_[q]};
    if (++frame_in_block_ == B) {
        frame_in_block_ = 0;
        // The direct sums move on by one block; the new block's later half starts empty.
        std::copy(head_sum_left_.begin() + B, head_sum_left_.end(), head_sum_left_.begin());
        std::copy(head_sum_right_.begin() + B, head_sum_right_.end(), head_sum_right_.begin());
        std::fill(head_sum_left_.begin() + B, head_sum_left_.end(), 0.0f);
        std::fill(head_sum_right_.begin() + B, head_sum_right_.end(), 0.0f);
    }
    return out;
}

void Convolver::process(const float* in_left, const float* in_right, float* out_left,
                        float* out_right, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const StereoSample out = process(StereoSample{in_left[i], in_right[i]});
        out_left[i] = out.left;
        out_right[i] = out.right;
    }
}

}  // namespace sound
