#include <sound/fft.h>

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "vector_clones.h"

namespace sound {

Fft::Fft() {
    std::array<float, SIZE / 2> cos_table{};
    std::array<float, SIZE / 2> sin_table{};
    for (std::size_t k = 0; k < SIZE / 2; ++k) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(k) / SIZE;
        cos_table[k] = static_cast<float>(std::cos(angle));
        sin_table[k] = static_cast<float>(std::sin(angle));
    }
    for (std::size_t i = 0; i < SIZE; ++i) {
        std::size_t r = 0;
        for (std::size_t bit = 0; bit < 9; ++bit) {
            r |= ((i >> bit) & 1) << (8 - bit);
        }
        bit_reverse_[i] = static_cast<std::uint16_t>(r);
    }
    for (std::size_t half = 1; half < SIZE; half *= 2) {
        const std::size_t stride = SIZE / (2 * half);
        for (std::size_t j = 0; j < half; ++j) {
            stage_cos_[half - 1 + j] = cos_table[j * stride];
            stage_sin_[half - 1 + j] = sin_table[j * stride];
        }
    }
}

namespace {

// One stage of butterflies over all groups of 2 × half elements.
SOUND_VECTOR_CLONES
void stage(float* __restrict re, float* __restrict im, const float* __restrict cs,
           const float* __restrict sn, std::size_t half, bool inverse) {
    // Multiplication of b by e^(-iθ) (forward) or e^(+iθ) (inverse).
    const float sign = inverse ? -1.0f : 1.0f;
    for (std::size_t group = 0; group < Fft::SIZE; group += 2 * half) {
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
    for (std::size_t i = 0; i < SIZE; ++i) {
        const std::size_t r = bit_reverse_[i];
        if (i < r) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
    // The first stage's twiddle is exactly 1: plain sums and differences of neighbours.
    for (std::size_t i = 0; i < SIZE; i += 2) {
        const float ar = re[i];
        const float ai = im[i];
        re[i] = ar + re[i + 1];
        im[i] = ai + im[i + 1];
        re[i + 1] = ar - re[i + 1];
        im[i + 1] = ai - im[i + 1];
    }
    for (std::size_t half = 2; half < SIZE; half *= 2) {
        stage(re, im, &stage_cos_[half - 1], &stage_sin_[half - 1], half, inverse);
    }
}

}  // namespace sound
