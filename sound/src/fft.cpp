#include <sound/fft.h>

#include <cmath>
#include <numbers>
#include <utility>

#include <korvanta/diag.h>

#include "vector_clones.h"

namespace sound {

Fft::Fft(std::size_t size) : size_(size), stage_cos_(size - 1), stage_sin_(size - 1) {
    KORVANTA_CHECK(size >= 4 && (size & (size - 1)) == 0, "the transform size is a power of two");
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < size) {
        ++bits;
    }
    std::vector<float> cos_table(size / 2);
    std::vector<float> sin_table(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k) {
        const double angle =
            2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
        cos_table[k] = static_cast<float>(std::cos(angle));
        sin_table[k] = static_cast<float>(std::sin(angle));
    }
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t r = 0;
        for (std::size_t bit = 0; bit < bits; ++bit) {
            r |= ((i >> bit) & 1) << (bits - 1 - bit);
        }
        if (i < r) {
            swaps_.push_back(static_cast<std::uint32_t>(i));
            swaps_.push_back(static_cast<std::uint32_t>(r));
        }
    }
    for (std::size_t half = 1; half < size; half *= 2) {
        const std::size_t stride = size / (2 * half);
        for (std::size_t j = 0; j < half; ++j) {
            stage_cos_[half - 1 + j] = cos_table[j * stride];
            stage_sin_[half - 1 + j] = sin_table[j * stride];
        }
    }
}

namespace {

// One stage of butterflies over all groups of 2 × half elements. A non-zero FIXED_HALF is the
// half-size known when compiling: the narrow stages' short loops then become short vectors
// instead of element-by-element remainders.
template <std::size_t FIXED_HALF>
SOUND_VECTOR_CLONES void stage(float* __restrict re, float* __restrict im,
                               const float* __restrict cs, const float* __restrict sn,
                               std::size_t size, std::size_t runtime_half, bool inverse) {
    const std::size_t half = FIXED_HALF != 0 ? FIXED_HALF : runtime_half;
    // Multiplication of b by e^(-iθ) (forward) or e^(+iθ) (inverse).
    const float sign = inverse ? -1.0f : 1.0f;
    for (std::size_t group = 0; group < size; group += 2 * half) {
        float* ar = re + group;
        float* ai = im + group;
        float* br = ar + half;
        float* bi = ai + half;
        for (std::size_t j = 0; j < half; ++j) {
            const float w = sign * sn[j];
            const float tr = cs[j] * br[j] + w * bi[j];
            const float ti = cs[j] * bi[j] - w * br[j];
            br[j] = ar[j] - tr;
            bi[j] = ai[j] - ti;
            ar[j] = ar[j] + tr;
            ai[j] = ai[j] + ti;
        }
    }
}

}  // namespace

void Fft::transform(float* re, float* im, bool inverse) const {
    for (std::size_t s = 0; s < swaps_.size(); s += 2) {
        const std::size_t i = swaps_[s];
        const std::size_t r = swaps_[s + 1];
        std::swap(re[i], re[r]);
        std::swap(im[i], im[r]);
    }
    // The first stage's twiddle is exactly 1: plain sums and differences of neighbours.
    for (std::size_t i = 0; i < size_; i += 2) {
        const float ar = re[i];
        const float ai = im[i];
        re[i] = ar + re[i + 1];
        im[i] = ai + im[i + 1];
        re[i + 1] = ar - re[i + 1];
        im[i + 1] = ai - im[i + 1];
    }
    stage<2>(re, im, &stage_cos_[1], &stage_sin_[1], size_, 2, inverse);
    if (size_ > 4) {
        stage<4>(re, im, &stage_cos_[3], &stage_sin_[3], size_, 4, inverse);
    }
    if (size_ > 8) {
        stage<8>(re, im, &stage_cos_[7], &stage_sin_[7], size_, 8, inverse);
    }
    for (std::size_t half = 16; half < size_; half *= 2) {
        stage<0>(re, im, &stage_cos_[half - 1], &stage_sin_[half - 1], size_, half, inverse);
    }
}

}  // namespace sound
