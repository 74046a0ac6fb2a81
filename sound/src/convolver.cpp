#include <sound/convolver.h>

#include <algorithm>
#include <cstring>


namespace sound {
namespace {

constexpr std::size_t B = Convolver::BLOCK;

float tap(std::span<const float> h, std::size_t i) {
    return i < h.size() ? h[i] : 0.0f;
}

// Each output's dot product over the last 256 inputs, oldest input first, for a vector of `V`'s
// outputs side by side: every lane adds its terms in the same order as one output computed
// alone, so every width gives the same bits. `V` is the instruction set's own width: wider
// vectors would have to be split, and their sums would go through memory.
template <class V>
[[gnu::always_inline]] inline void dot_products_in(const float* __restrict taps,
                                                   const float* __restrict inputs,
                                                   std::size_t count, float* __restrict out) {
    constexpr std::size_t W = sizeof(V) / sizeof(float);
    const auto load = [](V& v, const float* p) { std::memcpy(&v, p, sizeof v); };
    std::size_t n = 0;
    // Four vectors at a time, so that four sums are in flight.
    for (; n + 4 * W <= count; n += 4 * W) {
        V s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (std::size_t j = 0; j < B; ++j) {
            const float t = taps[j];
            const float* x = inputs + n + j;
            V x0, x1, x2, x3;
            load(x0, x);
            load(x1, x + W);
            load(x2, x + 2 * W);
            load(x3, x + 3 * W);
            s0 += t * x0;
            s1 += t * x1;
            s2 += t * x2;
            s3 += t * x3;
        }
        std::memcpy(out + n, &s0, sizeof s0);
        std::memcpy(out + n + W, &s1, sizeof s1);
        std::memcpy(out + n + 2 * W, &s2, sizeof s2);
        std::memcpy(out + n + 3 * W, &s3, sizeof s3);
    }
    for (; n < count; ++n) {
        float sum = 0;
        for (std::size_t j = 0; j < B; ++j) {
            sum += taps[j] * inputs[n + j];
        }
        out[n] = sum;
    }
}

using Float4 = float __attribute__((vector_size(16)));
using DotProducts = void (*)(const float*, const float*, std::size_t, float*);

void dot_products_baseline(const float* taps, const float* inputs, std::size_t count,
                           float* out) {
    dot_products_in<Float4>(taps, inputs, count, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
using Float8 = float __attribute__((vector_size(32)));
using Float16 = float __attribute__((vector_size(64)));

[[gnu::target("avx2")]] void dot_products_avx2(const float* taps, const float* inputs,
                                                std::size_t count, float* out) {
    dot_products_in<Float8>(taps, inputs, count, out);
}

[[gnu::target("avx512f")]] void dot_products_avx512(const float* taps, const float* inputs,
                                                    std::size_t count, float* out) {
    dot_products_in<Float16>(taps, inputs, count, out);
}

DotProducts pick_dot_products() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) {
        return dot_products_avx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        return dot_products_avx2;
    }
    return dot_products_baseline;
}
#else
DotProducts pick_dot_products() {
    return dot_products_baseline;
}
#endif

// Chosen once, when the program loads.
const DotProducts dot_products = pick_dot_products();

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
    dot_products(head_left_.data(), &history_left_[oldest], frames, out_left);
    dot_products(head_right_.data(), &history_right_[oldest], frames, out_right);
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
