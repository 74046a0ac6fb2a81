/*
 * Computes a smoothed magnitude spectrum, in linear units and in decibels, of the latest window of
 * samples held in a circular buffer. The constructor precomputes a Blackman window and every
 * stage's twiddle factors for a power-of-two size. transform unrolls the ring oldest-first,
 * windows it, runs an in-place radix-2 FFT and blends the new magnitudes into the previous ones.
 * silence resets the decibel output and the unrolled copy.
 */
#include <korvanta/audio/spectrum.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include <korvanta/audio/messages.h>
#include <korvanta/diag.h>

namespace korvanta::audio {

// All buffers are sized from size before the check below runs; magnitudes and decibels hold size/2
// bins, the ones below the Nyquist bin.
Spectrum::Spectrum(std::uint64_t size, float smoothing)
    : smoothing_(smoothing),
      window_(size),
      twiddles_(size > 0 ? size - 1 : 0),
      circular_(size, 0.0f),
      linear_(size, 0.0f),
      re_(size, 0.0f),
      im_(size, 0.0f),
      magnitudes_(size / 2, 0.0f),
      decibels_(size / 2, -std::numeric_limits<float>::infinity()),
      scratch_(ANALYSIS_RING_CAPACITY, 0.0f) {
    KORVANTA_CHECK(size >= 2 && std::has_single_bit(size), "the FFT size is a power of two");
    constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
    const float n = static_cast<float>(size);
    for (std::size_t i = 0; i < size; ++i) {
        const float x = TWO_PI * static_cast<float>(i) / n;
        // Blackman window over one full period: x runs from 0 to just below 2π, so window_[0] is
        // 0.42 - 0.5 + 0.08 = 0.
        window_[i] = 0.42f - 0.5f * std::cos(x) + 0.08f * std::cos(2.0f * x);
    }
    std::size_t at = 0;
    // Stage h stores h/2 factors, so all stages together store 1 + 2 + ... + size/2 = size - 1,
    // the length twiddles_ was given: for size 8 that is 1 + 2 + 4 = 7.
    for (std::size_t h = 2; h <= size; h *= 2) {
        for (std::size_t k = 0; k < h / 2; ++k) {
            const float angle = -TWO_PI * static_cast<float>(k) / static_cast<float>(h);
            twiddles_[at++] = {std::cos(angle), std::sin(angle)};
        }
    }
}

void Spectrum::fft(std::span<float> re, std::span<float> im) const noexcept {
    const std::size_t n = size();
    // Bit-reversal reordering: j is i with its bits reversed, kept up to date by a reversed
    // increment; for n = 8, i = 1 pairs with j = 4 and i = 3 with j = 6. Swapping only when i < j
    // swaps each pair once.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j |= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Stage h's twiddles start after the 1 + 2 + ... + h/4 = h/2 - 1 of the smaller stages.
    for (std::size_t h = 2; h <= n; h *= 2) {
        const std::size_t half = h / 2;
        const std::complex<float>* tw = twiddles_.data() + (half - 1);
        for (std::size_t j = 0; j < n; j += h) {
            for (std::size_t k = 0; k < half; ++k) {
                const std::size_t a = j + k;
                const std::size_t b = a + half;
                // Butterfly: t is the complex product of the twiddle and element b, then a + t and
                // a - t replace the pair in place.
                const float tr = tw[k].real() * re[b] - tw[k].imag() * im[b];
                const float ti = tw[k].real() * im[b] + tw[k].imag() * re[b];
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

void Spectrum::transform() noexcept {
    const std::size_t n = size();
    // write_position_ marks the oldest sample, so the ring is copied from there to the end and
    // then from the start, giving a buffer in time order.
    const auto split = circular_.begin() + static_cast<std::ptrdiff_t>(write_position_);
    std::copy(split, circular_.end(), linear_.begin());
    std::copy(circular_.begin(), split, linear_.begin() + (circular_.end() - split));
    for (std::size_t i = 0; i < n; ++i) {
        re_[i] = linear_[i] * window_[i];
        im_[i] = 0.0f;
    }
    fft(re_, im_);
    // Dividing by n keeps magnitudes independent of the FFT size.
    const float inv_n = 1.0f / static_cast<float>(n);
    for (std::size_t k = 0; k < n / 2; ++k) {
        // Exponential smoothing: with smoothing 0.8, an old magnitude of 1.0 and a new one of 0.0
        // give 0.8.
        float m = smoothing_ * magnitudes_[k] +
                  (1.0f - smoothing_) * std::sqrt(re_[k] * re_[k] + im_[k] * im_[k]) * inv_n;
        // One non-finite sample from a synth must not stick in the smoothed spectrum forever.
        if (!std::isfinite(m)) {
            m = 0.0f;
        }
        magnitudes_[k] = m;
        // The floor of 1e-12 puts the lowest value at -240 dB, so a zero bin gives a finite number
        // instead of log10(0).
        decibels_[k] = 20.0f * std::log10(std::max(m, 1e-12f));
    }
}

void Spectrum::silence() noexcept {
    // Only the decibels and the unrolled copy are cleared; magnitudes_ keeps its values, and the
    // next transform smooths from them.
    std::fill(decibels_.begin(), decibels_.end(), -std::numeric_limits<float>::infinity());
    std::fill(linear_.begin(), linear_.end(), 0.0f);
}

}  // namespace korvanta::audio
