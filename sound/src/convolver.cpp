#include <sound/convolver.h>

#include <algorithm>

#include "weighted_sums.h"

namespace sound {
namespace {

constexpr std::size_t B = Convolver::BLOCK;

float tap(std::span<const float> h, std::size_t i) {
    return i < h.size() ? h[i] : 0.0f;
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
    head_left_.resize(B);
    head_right_.resize(B);
    for (std::size_t i = 0; i < B; ++i) {
        head_left_[i] = tap(left, B - 1 - i);
        head_right_[i] = tap(right, B - 1 - i);
    }
    for (auto* v : {&history_left_, &history_right_}) {
        v->assign(B - 1 + HISTORY_SPAN, 0.0f);
    }
    history_end_ = B - 1;
}

void Convolver::direct_head(std::size_t frames, float* out_left, float* out_right) const {
    const std::size_t oldest = history_end_ - (B - 1);
    // Each output over the last 256 inputs, oldest first.
    weighted_sums(head_left_.data(), B, &history_left_[oldest], 1, frames, out_left);
    weighted_sums(head_right_.data(), B, &history_right_[oldest], 1, frames, out_right);
}

StereoSample Convolver::process(StereoSample in) {
    StereoSample out;
    process(&in.left, &in.right, &out.left, &out.right, 1);
    return out;
}

void Convolver::process(const float* in_left, const float* in_right, float* out_left,
                        float* out_right, std::size_t frames) {
    for (std::size_t done = 0; done < frames;) {
        const std::size_t count = std::min(CHUNK, frames - done);
        if (history_end_ + count > history_left_.size()) {
            // Full: the newest 255 inputs move to the front.
            const auto newest = static_cast<std::ptrdiff_t>(history_end_ - (B - 1));
            std::copy_n(history_left_.begin() + newest, B - 1, history_left_.begin());
            std::copy_n(history_right_.begin() + newest, B - 1, history_right_.begin());
            history_end_ = B - 1;
        }
        const auto end = static_cast<std::ptrdiff_t>(history_end_);
        std::copy_n(in_left + done, count, history_left_.begin() + end);
        std::copy_n(in_right + done, count, history_right_.begin() + end);
        direct_head(count, out_left + done, out_right + done);
        // The levels' parts added in a fixed order, shortest blocks first. They read the inputs'
        // copies in the history, so that the output may overwrite the input.
        for (UniformConvolution& level : levels_) {
            level.process(&history_left_[history_end_], &history_right_[history_end_],
                          out_left + done, out_right + done, count);
        }
        history_end_ += count;
        done += count;
    }
}

}  // namespace sound
