#include <sound/uniform_convolution.h>

#include <algorithm>

#include <korvanta/diag.h>

#include "vector_clones.h"

namespace sound {
namespace {

float tap(std::span<const float> h, std::size_t i) {
    return i < h.size() ? h[i] : 0.0f;
}

// acc += x × h, bin by bin, for complex spectra in separate real and imaginary arrays.
SOUND_VECTOR_CLONES
void multiply_accumulate(const float* __restrict x_re, const float* __restrict x_im,
                         const float* __restrict h_re, const float* __restrict h_im,
                         float* __restrict acc_re, float* __restrict acc_im, std::size_t bins) {
    for (std::size_t b = 0; b < bins; ++b) {
        acc_re[b] += x_re[b] * h_re[b] - x_im[b] * h_im[b];
        acc_im[b] += x_re[b] * h_im[b] + x_im[b] * h_re[b];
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
    : block_(block), bins_(block + 1), partitions_(partitions), fft_(2 * block) {
    KORVANTA_CHECK(partitions > 0, "a convolution level holds at least one partition");
    responses_.allocate(partitions_, bins_);
    line_.allocate(partitions_, bins_);
    sum_.allocate(1, bins_);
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
        fft_.transform(work_re_.data(), work_im_.data(), false);
        split_spectra(p, responses_);
    }
}

void UniformConvolution::split_spectra(std::size_t slot, SpectrumSet& into) {
    const std::size_t n = 2 * block_;
    float* x_re = &into.left_re[slot * bins_];
    float* x_im = &into.left_im[slot * bins_];
    float* y_re = &into.right_re[slot * bins_];
    float* y_im = &into.right_im[slot * bins_];
    // Bin 0 is its own mirror; bin k pairs with bin n - k.
    x_re[0] = (work_re_[0] + work_re_[0]) / 2;
    x_im[0] = (work_im_[0] - work_im_[0]) / 2;
    y_re[0] = (work_im_[0] + work_im_[0]) / 2;
    y_im[0] = (work_re_[0] - work_re_[0]) / 2;
    const float* re = work_re_.data();
    const float* im = work_im_.data();
    for (std::size_t k = 1; k < bins_; ++k) {
        x_re[k] = (re[k] + re[n - k]) / 2;
        x_im[k] = (im[k] - im[n - k]) / 2;
        y_re[k] = (im[k] + im[n - k]) / 2;
        y_im[k] = (re[n - k] - re[k]) / 2;
    }
}

void UniformConvolution::block_step() {
    const std::size_t n = 2 * block_;
    const std::size_t k_bins = bins_;
    std::copy(input_left_.begin(), input_left_.end(), work_re_.begin());
    std::copy(input_right_.begin(), input_right_.end(), work_im_.begin());
    fft_.transform(work_re_.data(), work_im_.data(), false);
    line_position_ = (line_position_ + partitions_ - 1) % partitions_;
    split_spectra(line_position_, line_);

    // The input k blocks old meets partition k, oldest partition last.
    for (auto* v : {&sum_.left_re, &sum_.left_im, &sum_.right_re, &sum_.right_im}) {
        std::fill(v->begin(), v->end(), 0.0f);
    }
    for (std::size_t k = 0; k < partitions_; ++k) {
        const std::size_t x = (k + line_position_) % partitions_ * k_bins;
        const std::size_t h = k * k_bins;
        multiply_accumulate(&line_.left_re[x], &line_.left_im[x], &responses_.left_re[h],
                            &responses_.left_im[h], sum_.left_re.data(), sum_.left_im.data(),
                            k_bins);
        multiply_accumulate(&line_.right_re[x], &line_.right_im[x], &responses_.right_re[h],
                            &responses_.right_im[h], sum_.right_re.data(), sum_.right_im.data(),
                            k_bins);
    }
    const float* alr = sum_.left_re.data();
    const float* ali = sum_.left_im.data();
    const float* arr = sum_.right_re.data();
    const float* ari = sum_.right_im.data();

    // Both channels in one transform: left in the real part, right in the imaginary part, the
    // upper half from the lower by the symmetry of real signals.
    for (std::size_t k = 0; k < k_bins; ++k) {
        work_re_[k] = alr[k] - ari[k];
        work_im_[k] = ali[k] + arr[k];
    }
    for (std::size_t k = k_bins; k < n; ++k) {
        const std::size_t m = n - k;
        work_re_[k] = alr[m] + ari[m];
        work_im_[k] = arr[m] - ali[m];
    }
    fft_.transform(work_re_.data(), work_im_.data(), true);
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
