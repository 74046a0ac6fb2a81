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
    odd_stages_ = bits % 2 != 0;
}

namespace {

// A butterfly's rotated difference, d·e^(-iθ) (forward), and the rotated b of the inverse,
// b·e^(+iθ); c and s are the table's cos θ and sin θ.
void rotate_forward(float dr, float di, float c, float s, float& out_re, float& out_im) {
    out_re = c * dr + s * di;
    out_im = c * di - s * dr;
}

void rotate_inverse(float br, float bi, float c, float s, float& out_re, float& out_im) {
    out_re = c * br - s * bi;
    out_im = c * bi + s * br;
}

// Two forward radix-2 stages in one pass (radix 2²) over the groups of 4q elements, quarters
// x0 … x3: the stage of half-size 2q pairs x0 with x2 (twiddle j) and x1 with x3 (twiddle j + q),
// the stage of half-size q then x0 with x1 and x2 with x3 (twiddle j). `outer` and `inner` point
// at those stages' tables. A non-zero FIXED_Q is q known when compiling: the narrow stages' short
// loops then become vectors across groups instead of element-by-element remainders.
template <std::size_t FIXED_Q>
SOUND_VECTOR_CLONES void forward_pair(float* __restrict re, float* __restrict im,
                                      const float* __restrict outer_cos,
                                      const float* __restrict outer_sin,
                                      const float* __restrict inner_cos,
                                      const float* __restrict inner_sin, std::size_t size,
                                      std::size_t runtime_q) {
    const std::size_t q = FIXED_Q != 0 ? FIXED_Q : runtime_q;
    for (std::size_t group = 0; group < size; group += 4 * q) {
        float* r = re + group;
        float* i = im + group;
        // Each j reads and writes its own four elements only.
#pragma GCC ivdep
        for (std::size_t j = 0; j < q; ++j) {
            const float r0 = r[j] + r[j + 2 * q];
            const float i0 = i[j] + i[j + 2 * q];
            const float r1 = r[j + q] + r[j + 3 * q];
            const float i1 = i[j + q] + i[j + 3 * q];
            float r2, i2, r3, i3;
            rotate_forward(r[j] - r[j + 2 * q], i[j] - i[j + 2 * q], outer_cos[j], outer_sin[j], r2,
                           i2);
            rotate_forward(r[j + q] - r[j + 3 * q], i[j + q] - i[j + 3 * q], outer_cos[j + q],
                           outer_sin[j + q], r3, i3);
            r[j] = r0 + r1;
            i[j] = i0 + i1;
            rotate_forward(r0 - r1, i0 - i1, inner_cos[j], inner_sin[j], r[j + q], i[j + q]);
            r[j + 2 * q] = r2 + r3;
            i[j + 2 * q] = i2 + i3;
            rotate_forward(r2 - r3, i2 - i3, inner_cos[j], inner_sin[j], r[j + 3 * q],
                           i[j + 3 * q]);
        }
    }
}

// The inverse's mirror image: the stage of half-size q, then the one of half-size 2q.
template <std::size_t FIXED_Q>
SOUND_VECTOR_CLONES void inverse_pair(float* __restrict re, float* __restrict im,
                                      const float* __restrict outer_cos,
                                      const float* __restrict outer_sin,
                                      const float* __restrict inner_cos,
                                      const float* __restrict inner_sin, std::size_t size,
                                      std::size_t runtime_q) {
    const std::size_t q = FIXED_Q != 0 ? FIXED_Q : runtime_q;
    for (std::size_t group = 0; group < size; group += 4 * q) {
        float* r = re + group;
        float* i = im + group;
#pragma GCC ivdep
        for (std::size_t j = 0; j < q; ++j) {
            float tr, ti;
            rotate_inverse(r[j + q], i[j + q], inner_cos[j], inner_sin[j], tr, ti);
            const float r0 = r[j] + tr;
            const float i0 = i[j] + ti;
            const float r1 = r[j] - tr;
            const float i1 = i[j] - ti;
            rotate_inverse(r[j + 3 * q], i[j + 3 * q], inner_cos[j], inner_sin[j], tr, ti);
            const float r2 = r[j + 2 * q] + tr;
            const float i2 = i[j + 2 * q] + ti;
            const float r3 = r[j + 2 * q] - tr;
            const float i3 = i[j + 2 * q] - ti;
            rotate_inverse(r2, i2, outer_cos[j], outer_sin[j], tr, ti);
            r[j] = r0 + tr;
            i[j] = i0 + ti;
            r[j + 2 * q] = r0 - tr;
            i[j + 2 * q] = i0 - ti;
            rotate_inverse(r3, i3, outer_cos[j + q], outer_sin[j + q], tr, ti);
            r[j + q] = r1 + tr;
            i[j + q] = i1 + ti;
            r[j + 3 * q] = r1 - tr;
            i[j + 3 * q] = i1 - ti;
        }
    }
}

// One radix-2 stage: the widest, when the stages are odd in number.
SOUND_VECTOR_CLONES
void forward_stage(float* __restrict re, float* __restrict im, const float* __restrict cs,
                   const float* __restrict sn, std::size_t half) {
#pragma GCC ivdep
    for (std::size_t j = 0; j < half; ++j) {
        const float dr = re[j] - re[j + half];
        const float di = im[j] - im[j + half];
        re[j] = re[j] + re[j + half];
        im[j] = im[j] + im[j + half];
        rotate_forward(dr, di, cs[j], sn[j], re[j + half], im[j + half]);
    }
}

SOUND_VECTOR_CLONES
void inverse_stage(float* __restrict re, float* __restrict im, const float* __restrict cs,
                   const float* __restrict sn, std::size_t half) {
#pragma GCC ivdep
    for (std::size_t j = 0; j < half; ++j) {
        float tr, ti;
        rotate_inverse(re[j + half], im[j + half], cs[j], sn[j], tr, ti);
        re[j + half] = re[j] - tr;
        im[j + half] = im[j] - ti;
        re[j] = re[j] + tr;
        im[j] = im[j] + ti;
    }
}

}  // namespace

void Fft::transform(float* re, float* im, bool inverse) const {
    if (inverse) {
        reorder(re, im);
        inverse_scrambled(re, im);
    } else {
        forward_scrambled(re, im);
        reorder(re, im);
    }
}

// Stages of half-sizes size/2 down to 1: the widest alone if they are odd in number, then pairs;
// the last two pairs (half-sizes 8 and 4, 2 and 1) with their sizes fixed.
void Fft::forward_scrambled(float* re, float* im) const {
    std::size_t half = size_ / 2;
    if (odd_stages_) {
        forward_stage(re, im, &stage_cos_[half - 1], &stage_sin_[half - 1], half);
        half /= 2;
    }
    for (; half > 8; half /= 4) {
        forward_pair<0>(re, im, &stage_cos_[half - 1], &stage_sin_[half - 1],
                        &stage_cos_[half / 2 - 1], &stage_sin_[half / 2 - 1], size_, half / 2);
    }
    if (half == 8) {
        forward_pair<4>(re, im, &stage_cos_[7], &stage_sin_[7], &stage_cos_[3], &stage_sin_[3],
                        size_, 4);
    }
    forward_pair<1>(re, im, &stage_cos_[1], &stage_sin_[1], &stage_cos_[0], &stage_sin_[0], size_,
                    1);
}

// The forward's passes in reverse order, each pass's stages reversed.
void Fft::inverse_scrambled(float* re, float* im) const {
    const std::size_t wide = odd_stages_ ? size_ / 2 : size_;
    inverse_pair<1>(re, im, &stage_cos_[1], &stage_sin_[1], &stage_cos_[0], &stage_sin_[0], size_,
                    1);
    std::size_t q = 4;
    if (q < wide) {
        inverse_pair<4>(re, im, &stage_cos_[7], &stage_sin_[7], &stage_cos_[3], &stage_sin_[3],
                        size_, 4);
        q = 16;
    }
    for (; q < wide; q *= 4) {
        inverse_pair<0>(re, im, &stage_cos_[2 * q - 1], &stage_sin_[2 * q - 1], &stage_cos_[q - 1],
                        &stage_sin_[q - 1], size_, q);
    }
    if (odd_stages_) {
        inverse_stage(re, im, &stage_cos_[wide - 1], &stage_sin_[wide - 1], wide);
    }
}

void Fft::reorder(float* re, float* im) const {
    for (std::size_t s = 0; s < swaps_.size(); s += 2) {
        const std::size_t i = swaps_[s];
        const std::size_t r = swaps_[s + 1];
        std::swap(re[i], re[r]);
        std::swap(im[i], im[r]);
    }
}

}  // namespace sound
