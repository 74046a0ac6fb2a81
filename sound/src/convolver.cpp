#include <sound/convolver.h>

#include <algorithm>

#include "vector_clones.h"

namespace sound {
namespace {

constexpr std::size_t B = Convolver::BLOCK;
constexpr std::size_t N = Fft::SIZE;
constexpr std::size_t K = Convolver::BINS;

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

// acc += x × h, bin by bin, for complex spectra in separate real and imaginary arrays.
SOUND_VECTOR_CLONES
void multiply_accumulate(const float* __restrict x_re, const float* __restrict x_im,
                         const float* __restrict h_re, const float* __restrict h_im,
                         float* __restrict acc_re, float* __restrict acc_im) {
    for (std::size_t b = 0; b < K; ++b) {
        acc_re[b] += x_re[b] * h_re[b] - x_im[b] * h_im[b];
        acc_im[b] += x_re[b] * h_im[b] + x_im[b] * h_re[b];
    }
}

// The same for four consecutive partitions of `h` into four consecutive sums of `acc` (stride
// K), reading x once.
SOUND_VECTOR_CLONES
void multiply_accumulate4(const float* __restrict x_re, const float* __restrict x_im,
                          const float* __restrict h_re, const float* __restrict h_im,
                          float* __restrict acc_re, float* __restrict acc_im) {
    for (std::size_t b = 0; b < K; ++b) {
        const float xr = x_re[b];
        const float xi = x_im[b];
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t at = j * K + b;
            acc_re[at] += xr * h_re[at] - xi * h_im[at];
            acc_im[at] += xr * h_im[at] + xi * h_re[at];
        }
    }
}

void zero(Convolver::SpectrumSet& set) {
    for (auto* v : {&set.left_re, &set.left_im, &set.right_re, &set.right_im}) {
        std::fill(v->begin(), v->end(), 0.0f);
    }
}

// acc += x × h for both channels: x at offset `xo` of `xs`, h at `ho` of `hs`, acc at `ao`.
void multiply_accumulate_set(const Convolver::SpectrumSet& xs, std::size_t xo,
                             const Convolver::SpectrumSet& hs, std::size_t ho,
                             Convolver::SpectrumSet& acc, std::size_t ao) {
    multiply_accumulate(&xs.left_re[xo], &xs.left_im[xo], &hs.left_re[ho], &hs.left_im[ho],
                        &acc.left_re[ao], &acc.left_im[ao]);
    multiply_accumulate(&xs.right_re[xo], &xs.right_im[xo], &hs.right_re[ho], &hs.right_im[ho],
                        &acc.right_re[ao], &acc.right_im[ao]);
}

// The same into four consecutive sums from four consecutive partitions.
void multiply_accumulate_set4(const Convolver::SpectrumSet& xs, std::size_t xo,
                              const Convolver::SpectrumSet& hs, std::size_t ho,
                              Convolver::SpectrumSet& acc) {
    multiply_accumulate4(&xs.left_re[xo], &xs.left_im[xo], &hs.left_re[ho], &hs.left_im[ho],
                         acc.left_re.data(), acc.left_im.data());
    multiply_accumulate4(&xs.right_re[xo], &xs.right_im[xo], &hs.right_re[ho], &hs.right_im[ho],
                         acc.right_re.data(), acc.right_im.data());
}

}  // namespace

void Convolver::SpectrumSet::allocate(std::size_t slots) {
    left_re.assign(slots * K, 0.0f);
    left_im.assign(slots * K, 0.0f);
    right_re.assign(slots * K, 0.0f);
    right_im.assign(slots * K, 0.0f);
}

Convolver::Convolver(std::span<const float> left, std::span<const float> right) {
    const std::size_t m = std::max(left.size(), right.size());
    partitions_ = std::max<std::size_t>((m + B - 1) / B, 2) - 1;
    responses_.allocate(partitions_);
    line_.allocate(partitions_);
    sums_.allocate(BATCH);
    for (auto* v : {&head_left_, &head_right_, &tail_left_, &tail_right_}) {
        v->assign(B, 0.0f);
    }
    for (auto* v :
         {&head_sum_left_, &head_sum_right_, &input_left_, &input_right_, &work_re_, &work_im_}) {
        v->assign(2 * B, 0.0f);
    }

    for (std::size_t p = 0; p < partitions_; ++p) {
        std::fill(work_re_.begin(), work_re_.end(), 0.0f);
        std::fill(work_im_.begin(), work_im_.end(), 0.0f);
        for (std::size_t i = 0; i < B; ++i) {
            work_re_[i] = tap(left, B * (p + 1) + i);
            work_im_[i] = tap(right, B * (p + 1) + i);
        }
        fft_.transform(work_re_.data(), work_im_.data(), false);
        split_spectra(p, responses_);
    }
    for (std::size_t i = 0; i < B; ++i) {
        head_left_[i] = tap(left, i);
        head_right_[i] = tap(right, i);
    }
}

void Convolver::split_spectra(std::size_t slot, SpectrumSet& into) {
    float* x_re = &into.left_re[slot * K];
    float* x_im = &into.left_im[slot * K];
    float* y_re = &into.right_re[slot * K];
    float* y_im = &into.right_im[slot * K];
    for (std::size_t k = 0; k < K; ++k) {
        const std::size_t mirror = (N - k) % N;
        x_re[k] = (work_re_[k] + work_re_[mirror]) / 2;
        x_im[k] = (work_im_[k] - work_im_[mirror]) / 2;
        y_re[k] = (work_im_[k] + work_im_[mirror]) / 2;
        y_im[k] = (work_re_[mirror] - work_re_[k]) / 2;
    }
}

StereoSample Convolver::process(StereoSample in) {
    const std::size_t q = frame_in_block_;
    input_left_[q + B] = in.left;
    input_right_[q + B] = in.right;
    scatter(in.left, head_left_.data(), &head_sum_left_[q]);
    scatter(in.right, head_right_.data(), &head_sum_right_[q]);
    const StereoSample out{tail_left_[q] + head_sum_left_[q], tail_right_[q] + head_sum_right_[q]};
    if (++frame_in_block_ == B) {
        frame_in_block_ = 0;
        block_step();
    }
    return out;
}

void Convolver::block_step() {
    std::copy(input_left_.begin(), input_left_.end(), work_re_.begin());
    std::copy(input_right_.begin(), input_right_.end(), work_im_.begin());
    fft_.transform(work_re_.data(), work_im_.data(), false);
    line_position_ = (line_position_ + partitions_ - 1) % partitions_;
    split_spectra(line_position_, line_);

    // The spectra are read once per BATCH blocks: a full step sums every partition for the next
    // block and, in the same pass, all but the newest terms of each of the following BATCH - 1
    // blocks; the steps between only add their newest terms. The loads, which bound this loop,
    // drop by about BATCH; each block's step still runs on a single frame. (The newest terms
    // come last in those sums, a different rounding order from a plain sum over partitions.)
    static_assert(BATCH == 4, "the fused loop sums four partitions at a time");
    const std::size_t j = batch_phase_;
    batch_phase_ = (batch_phase_ + 1) % BATCH;
    if (j == 0) {
        zero(sums_);
        for (std::size_t k = 0; k < partitions_; ++k) {
            const std::size_t x = (k + line_position_) % partitions_ * K;
            if (k + BATCH <= partitions_) {
                multiply_accumulate_set4(line_, x, responses_, k * K, sums_);
            } else {
                for (std::size_t later = 0; later < BATCH && k + later < partitions_; ++later) {
                    multiply_accumulate_set(line_, x, responses_, (k + later) * K, sums_,
                                            later * K);
                }
            }
        }
    } else {
        // The inputs that arrived since the full step: k blocks old meets partition k.
        for (std::size_t k = 0; k < j && k < partitions_; ++k) {
            const std::size_t x = (k + line_position_) % partitions_ * K;
            multiply_accumulate_set(line_, x, responses_, k * K, sums_, j * K);
        }
    }
    const float* alr = &sums_.left_re[j * K];
    const float* ali = &sums_.left_im[j * K];
    const float* arr = &sums_.right_re[j * K];
    const float* ari = &sums_.right_im[j * K];

    // Both channels in one transform: left in the real part, right in the imaginary part, the
    // upper half from the lower by the symmetry of real signals.
    for (std::size_t k = 0; k < K; ++k) {
        work_re_[k] = alr[k] - ari[k];
        work_im_[k] = ali[k] + arr[k];
    }
    for (std::size_t k = K; k < N; ++k) {
        const std::size_t m = N - k;
        work_re_[k] = alr[m] + ari[m];
        work_im_[k] = arr[m] - ali[m];
    }
    fft_.transform(work_re_.data(), work_im_.data(), true);
    for (std::size_t i = 0; i < B; ++i) {
        tail_left_[i] = work_re_[B + i] / N;
        tail_right_[i] = work_im_[B + i] / N;
    }

    std::copy(input_left_.begin() + B, input_left_.end(), input_left_.begin());
    std::copy(input_right_.begin() + B, input_right_.end(), input_right_.begin());
    // The direct sums move on by one block; the new block's later half starts empty.
    std::copy(head_sum_left_.begin() + B, head_sum_left_.end(), head_sum_left_.begin());
    std::copy(head_sum_right_.begin() + B, head_sum_right_.end(), head_sum_right_.begin());
    std::fill(head_sum_left_.begin() + B, head_sum_left_.end(), 0.0f);
    std::fill(head_sum_right_.begin() + B, head_sum_right_.end(), 0.0f);
}

}  // namespace sound
