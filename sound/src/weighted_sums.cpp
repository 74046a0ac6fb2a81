#include "weighted_sums.h"

#include <cstring>

namespace sound {
namespace {

// A vector of `V`'s outputs side by side, each lane one output's sum. `V` is the instruction
// set's own width: wider vectors would have to be split, and their sums would go through memory.
template <class V>
[[gnu::always_inline]] inline void sums_in(const float* __restrict weights,
                                           std::size_t weight_count, const float* __restrict inputs,
                                           std::ptrdiff_t step, std::size_t count,
                                           float* __restrict out) {
    constexpr std::size_t W = sizeof(V) / sizeof(float);
    const auto load = [](V& v, const float* p) { std::memcpy(&v, p, sizeof v); };
    std::size_t n = 0;
    // Four vectors at a time, so that four sums are in flight.
    for (; n + 4 * W <= count; n += 4 * W) {
        V s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (std::size_t j = 0; j < weight_count; ++j) {
            const float w = weights[j];
            const float* x = inputs + n + static_cast<std::ptrdiff_t>(j) * step;
            V x0, x1, x2, x3;
            load(x0, x);
            load(x1, x + W);
            load(x2, x + 2 * W);
            load(x3, x + 3 * W);
            s0 += w * x0;
            s1 += w * x1;
            s2 += w * x2;
            s3 += w * x3;
        }
        std::memcpy(out + n, &s0, sizeof s0);
        std::memcpy(out + n + W, &s1, sizeof s1);
        std::memcpy(out + n + 2 * W, &s2, sizeof s2);
        std::memcpy(out + n + 3 * W, &s3, sizeof s3);
    }
    for (; n + W <= count; n += W) {
        V s = {};
        for (std::size_t j = 0; j < weight_count; ++j) {
            V x;
            load(x, inputs + n + static_cast<std::ptrdiff_t>(j) * step);
            s += weights[j] * x;
        }
        std::memcpy(out + n, &s, sizeof s);
    }
    // The last few outputs in one vector as well, partly filled: a scalar loop could round
    // differently (fused or not) and make the bits depend on how frames are grouped into calls.
    if (n < count) {
        const std::size_t rest = count - n;
        V s = {};
        for (std::size_t j = 0; j < weight_count; ++j) {
            V x = {};
            std::memcpy(&x, inputs + n + static_cast<std::ptrdiff_t>(j) * step,
                        rest * sizeof(float));
            s += weights[j] * x;
        }
        std::memcpy(out + n, &s, rest * sizeof(float));
    }
}

using Sums = void (*)(const float*, std::size_t, const float*, std::ptrdiff_t, std::size_t, float*);

using Float4 = float __attribute__((vector_size(16)));

void sums_baseline(const float* weights, std::size_t weight_count, const float* inputs,
                   std::ptrdiff_t step, std::size_t count, float* out) {
    sums_in<Float4>(weights, weight_count, inputs, step, count, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
using Float8 = float __attribute__((vector_size(32)));
using Float16 = float __attribute__((vector_size(64)));

[[gnu::target("avx2,fma")]] void sums_avx2(const float* weights, std::size_t weight_count,
                                           const float* inputs, std::ptrdiff_t step,
                                           std::size_t count, float* out) {
    sums_in<Float8>(weights, weight_count, inputs, step, count, out);
}

[[gnu::target("avx512f")]] void sums_avx512(const float* weights, std::size_t weight_count,
                                            const float* inputs, std::ptrdiff_t step,
                                            std::size_t count, float* out) {
    sums_in<Float16>(weights, weight_count, inputs, step, count, out);
}

Sums pick() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) {
        return sums_avx512;
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return sums_avx2;
    }
    return sums_baseline;
}
#else
Sums pick() {
    return sums_baseline;
}
#endif

// Chosen once, when the program loads.
const Sums chosen = pick();

}  // namespace

void weighted_sums(const float* weights, std::size_t weight_count, const float* inputs,
                   std::ptrdiff_t step, std::size_t count, float* out) {
    chosen(weights, weight_count, inputs, step, count, out);
}

}  // namespace sound
