#include <sound/uniform_convolution.h>

#include <algorithm>
#include <cstring>

#include <korvanta/diag.h>

#include "vector_clones.h"

namespace sound {
namespace {

// Sixteen floats side by side: one AVX-512 register, two AVX2 ones. Loaded and stored through
// references only, so that the helpers inlined into each instruction set's clone share one
// calling convention.
using Lanes = float __attribute__((vector_size(64)));
constexpr std::size_t LANES = sizeof(Lanes) / sizeof(float);

void load(Lanes& v, const float* p) {
    std::memcpy(&v, p, sizeof v);
}

void store(float* p, const Lanes& v) {
    std::memcpy(p, &v, sizeof v);
}

float tap(std::span<const float> h, std::size_t i) {
    return i < h.size() ? h[i] : 0.0f;
}

// Partitions whose products are summed in one sweep over the bins: the sums stay in registers
// over a group, and a group's 4 × 8 streams of spectra stay few enough for the prefetcher.
constexpr std::size_t PARTITION_GROUP = 8;

// One channel's product sum, bin by bin: Σ over partitions k of the input spectrum in ring slot
// (k + position) mod partitions times response partition k, in the order k = 0, 1, …; slots are
// `stride` floats apart, a whole number of vectors.
SOUND_VECTOR_CLONES
void sum_products(const float* __restrict x_re, const float* __restrict x_im,
                  const float* __restrict h_re, const float* __restrict h_im,
                  std::size_t partitions, std::size_t position, std::size_t stride,
                  float* __restrict sum_re, float* __restrict sum_im) {
    for (std::size_t first = 0; first < partitions; first += PARTITION_GROUP) {
        const std::size_t end = std::min(first + PARTITION_GROUP, partitions);
        for (std::size_t b = 0; b < stride; b += LANES) {
            Lanes acc_re = {};
            Lanes acc_im = {};
            if (first != 0) {
                load(acc_re, sum_re + b);
                load(acc_im, sum_im + b);
            }
            for (std::size_t k = first; k < end; ++k) {
                const std::size_t slot =
                    k + position < partitions ? k + position : k + position - partitions;
                Lanes xr, xi, hr, hi;
                load(xr, x_re + slot * stride + b);
                load(xi, x_im + slot * stride + b);
                load(hr, h_re + k * stride + b);
                load(hi, h_im + k * stride + b);
                acc_re += xr * hr - xi * hi;
                acc_im += xr * hi + xi * hr;
            }
            store(sum_re + b, acc_re);
            store(sum_im + b, acc_im);
        }
    }
}

// Separates z = x + i·y, the transform of two real blocks, into X and Y for `count` bins whose
// mirrors (bin n - k for bin k) are the `count` values from `mirror_re`/`mirror_im` read backwards.
SOUND_VECTOR_CLONES
void split_run(const float* __restrict re, const float* __restrict im,
               const float* __restrict mirror_re, const float* __restrict mirror_im,
               float* __restrict x_re, float* __restrict x_im, float* __restrict y_re,
               float* __restrict y_im, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float mr = mirror_re[count - 1 - i];
        const float mi = mirror_im[count - 1 - i];
        x_re[i] = (re[i] + mr) / 2;
        x_im[i] = (im[i] - mi) / 2;
        y_re[i] = (im[i] + mi) / 2;
        y_im[i] = (mr - re[i]) / 2;
    }
}

// The inverse's input z = X + i·Y from two spectra of real blocks, for `count` bins and their
// mirrors, written backwards from `mirror_re`/`mirror_im`: z = X + i·Y at the bins and
// conj(X) + i·conj(Y) at the mirrors.
SOUND_VECTOR_CLONES
void combine_run(const float* __restrict x_re, const float* __restrict x_im,
                 const float* __restrict y_re, const float* __restrict y_im, float* __restrict re,
                 float* __restrict im, float* __restrict mirror_re, float* __restrict mirror_im,
                 std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        re[i] = x_re[i] - y_im[i];
        im[i] = x_im[i] + y_re[i];
        mirror_re[count - 1 - i] = x_re[i] + y_im[i];
        mirror_im[count - 1 - i] = y_re[i] - x_im[i];
    }
}

}  // namespace

void UniformConvolution::SpectrumSet::allocate(std::size_t slots, std::size_t bins) {
    left_re.assign(slots * bins, 0.0f);
    left_im.assign(slots * bins, 0.0f);
    right_re.assign(slots * bins, 0.0f);
    right_im.assign(slots * bins, 0.0f);
}

UniformConvolution::UniformConvolution(std::span<const float> left, std::span<const float> right,
                                       std::size_t block, std::size_t partitions)
    : block_(block),
      bins_(block + 1),
      stride_((bins_ + LANES - 1) / LANES * LANES),
      partitions_(partitions),
      fft_(2 * block) {
    KORVANTA_CHECK(partitions > 0, "a convolution level holds at least one partition");
    responses_.allocate(partitions_, stride_);
    line_.allocate(partitions_, stride_);
    sum_.allocate(1, stride_);
    for (auto* v : {&tail_left_, &tail_right_}) {
        v->assign(block_, 0.0f);
    }
    for (auto* v : {&input_left_, &input_right_, &work_re_, &work_im_}) {
        v->assign(2 * block_, 0.0f);
    }

    for (std::size_t p = 0; p < partitions_; ++p) {
        std::fill(work_re_.begin(), work_re_.end(), 0.0f);
        std::fill(work_im_.begin(), work_im_.end(), 0.0f);
        for (std::size_t i = 0; i < block_; ++i) {
            work_re_[i] = tap(left, block_ * (p + 1) + i);
            work_im_[i] = tap(right, block_ * (p + 1) + i);
        }
        fft_.forward_scrambled(work_re_.data(), work_im_.data());
        split_spectra(p, responses_);
    }
}

void UniformConvolution::split_spectra(std::size_t slot, SpectrumSet& into) {
    const std::size_t n = 2 * block_;
    float* x_re = &into.left_re[slot * stride_];
    float* x_im = &into.left_im[slot * stride_];
    float* y_re = &into.right_re[slot * stride_];
    float* y_im = &into.right_im[slot * stride_];
    const float* re = work_re_.data();
    const float* im = work_im_.data();
    // Bins 0 and n/2, each its own mirror.
    for (std::size_t i = 0; i < 2; ++i) {
        split_run(re + i, im + i, re + i, im + i, x_re + i, x_im + i, y_re + i, y_im + i, 1);
    }
    for (std::size_t octave = 2; octave < n; octave *= 2) {
        const std::size_t count = octave / 2;
        const std::size_t to = count + 1;
        split_run(re + octave, im + octave, re + octave + count, im + octave + count, x_re + to,
                  x_im + to, y_re + to, y_im + to, count);
    }
}

void UniformConvolution::process(const float* in_left, const float* in_right, float* out_left,
                                 float* out_right, std::size_t frames) {
    for (std::size_t done = 0; done < frames;) {
        const std::size_t q = frame_in_block_;
        const std::size_t count = std::min(frames - done, block_ - q);
        std::copy_n(in_left + done, count, &input_left_[block_ + q]);
        std::copy_n(in_right + done, count, &input_right_[block_ + q]);
        for (std::size_t i = 0; i < count; ++i) {
            out_left[done + i] += tail_left_[q + i];
            out_right[done + i] += tail_right_[q + i];
        }
        frame_in_block_ += count;
        done += count;
        if (frame_in_block_ == block_) {
            frame_in_block_ = 0;
            block_step();
        }
    }
}

void UniformConvolution::block_step() {
    const std::size_t n = 2 * block_;
    std::copy(input_left_.begin(), input_left_.end(), work_re_.begin());
    std::copy(input_right_.begin(), input_right_.end(), work_im_.begin());
    fft_.forward_scrambled(work_re_.data(), work_im_.data());
    line_position_ = (line_position_ + partitions_ - 1) % partitions_;
    split_spectra(line_position_, line_);

    // The input k blocks old meets partition k.
    sum_products(line_.left_re.data(), line_.left_im.data(), responses_.left_re.data(),
                 responses_.left_im.data(), partitions_, line_position_, stride_,
                 sum_.left_re.data(), sum_.left_im.data());
    sum_products(line_.right_re.data(), line_.right_im.data(), responses_.right_re.data(),
                 responses_.right_im.data(), partitions_, line_position_, stride_,
                 sum_.right_re.data(), sum_.right_im.data());
    const float* alr = sum_.left_re.data();
    const float* ali = sum_.left_im.data();
    const float* arr = sum_.right_re.data();
    const float* ari = sum_.right_im.data();

    // Both channels in one transform: left in the real part, right in the imaginary part, the
    // mirrored bins from the kept ones by the symmetry of real signals.
    float* re = work_re_.data();
    float* im = work_im_.data();
    for (std::size_t i = 0; i < 2; ++i) {
        re[i] = alr[i] - ari[i];
        im[i] = ali[i] + arr[i];
    }
    for (std::size_t octave = 2; octave < n; octave *= 2) {
        const std::size_t count = octave / 2;
        const std::size_t from = count + 1;
        combine_run(alr + from, ali + from, arr + from, ari + from, re + octave, im + octave,
                    re + octave + count, im + octave + count, count);
    }
    fft_.inverse_scrambled(re, im);
    const auto scale = static_cast<float>(n);
    for (std::size_t i = 0; i < block_; ++i) {
        tail_left_[i] = work_re_[block_ + i] / scale;
        tail_right_[i] = work_im_[block_ + i] / scale;
    }

    std::copy(input_left_.begin() + static_cast<std::ptrdiff_t>(block_), input_left_.end(),
              input_left_.begin());
    std::copy(input_right_.begin() + static_cast<std::ptrdiff_t>(block_), input_right_.end(),
              input_right_.begin());
}

}  // namespace sound
