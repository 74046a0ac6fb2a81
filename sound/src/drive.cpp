#include <sound/drive.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <korvanta/diag.h>

#include "vector_clones.h"
#include "weighted_sums.h"

namespace sound {

Drive::Drive() {
    const double norm = std::tanh(2.5);
    for (std::size_t i = 0; i < CURVE_SIZE; ++i) {
        const double x = 2.0 * static_cast<double>(i) / (CURVE_SIZE - 1) - 1;
        curve_[i] = static_cast<float>(std::tanh(2.5 * x) / norm);
    }
    // Windowed sinc at the odd distances from the centre (the even ones are zeros of the sinc),
    // with a Blackman window; normalised so that the taps with the centre sum to 1.
    std::array<double, TAPS> g{};
    double sum = 0;
    for (std::size_t k = 0; k < TAPS; ++k) {
        const double n = 2.0 * static_cast<double>(k);
        const double x = (n - 31) * std::numbers::pi / 2;
        const double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * (n + 1) / 64) +
                         0.08 * std::cos(4 * std::numbers::pi * (n + 1) / 64);
        g[k] = std::sin(x) / x * w;
        sum += g[k];
    }
    for (std::size_t k = 0; k < TAPS; ++k) {
        taps_[k] = static_cast<float>(0.5 * g[k] / sum);
    }
}

float Drive::shape(float v) const {
    const float h = (v + 1) * 511.5f;
    // A NaN takes the low end, as the comparisons below cannot place it.
    if (!(h > 0)) {
        return curve_[0];
    }
    if (h >= CURVE_SIZE - 1) {
        return curve_[CURVE_SIZE - 1];
    }
    const auto i = static_cast<std::size_t>(h);
    const float fraction = h - static_cast<float>(i);
    return curve_[i] + (curve_[i + 1] - curve_[i]) * fraction;
}

// Two times oversampling without zero-stuffing: at the doubled rate the half-band filter's side
// taps meet only real input frames (even phase) and its centre tap only the frame 15.5 frames
// back (odd phase); both shaped values then pass the same filter on the way down, where the
// centre tap takes the even phase 15 frames back and the side taps the odd phases. Each sum runs
// over the taps in order, for all frames of the block at once.
SOUND_VECTOR_CLONES
void Drive::process_channel(const float* in, float* out, std::size_t frames, History& h) const {
    constexpr std::size_t HIST = TAPS - 1;
    std::array<float, HIST + MAX_FRAMES> x{};
    std::array<float, HIST + MAX_FRAMES> odd{};
    std::array<float, CENTRE + MAX_FRAMES> even{};
    std::copy(h.input.begin(), h.input.end(), x.begin());
    std::copy(h.odd.begin(), h.odd.end(), odd.begin());
    std::copy(h.even.begin(), h.even.end(), even.begin());
    for (std::size_t i = 0; i < frames; ++i) {
        x[HIST + i] = PRE_GAIN * in[i];
    }

    std::array<float, MAX_FRAMES> sum;
    weighted_sums(taps_.data(), TAPS, &x[HIST], -1, frames, sum.data());
    for (std::size_t i = 0; i < frames; ++i) {
        even[CENTRE + i] = shape(2 * sum[i]);
        odd[HIST + i] = shape(x[HIST + i - CENTRE]);
    }

    weighted_sums(taps_.data(), TAPS, &odd[HIST], -1, frames, sum.data());
    for (std::size_t i = 0; i < frames; ++i) {
        out[i] = 0.5f * even[i] + sum[i];
    }

    std::copy(x.begin() + frames, x.begin() + frames + HIST, h.input.begin());
    std::copy(odd.begin() + frames, odd.begin() + frames + HIST, h.odd.begin());
    std::copy(even.begin() + frames, even.begin() + frames + CENTRE, h.even.begin());
}

void Drive::process(std::span<const float> left, std::span<const float> right,
                    std::span<float> out_left, std::span<float> out_right) {
    KORVANTA_CHECK(left.size() <= MAX_FRAMES && right.size() == left.size() &&
                       out_left.size() == left.size() && out_right.size() == left.size(),
                   "the drive takes up to 64 frames of equal length per channel");
    process_channel(left.data(), out_left.data(), left.size(), history_[0]);
    process_channel(right.data(), out_right.data(), right.size(), history_[1]);
}

}  // namespace sound
