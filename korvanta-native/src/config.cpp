/*
 * Pure helpers for runner settings: a Reveal's eased progress over time, the root size for a
 * window width, and clamped audio analysis parameters.
 */
#include <korvanta/config.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include <korvanta/tween.h>

namespace korvanta {

// None gives 1, Running eases from toward 1, and other states hold at from; e.g. delay 0.5,
// duration 2 and 1.5 after start give p = 0.5.
float Reveal::value(double t) const {
    switch (state) {
    case None:
        return 1;
    case Running: {
        float p = 1;
        if (duration > 0) {
            p = std::clamp((static_cast<float>(t - start) - delay) / duration, 0.0f, 1.0f);
        }
        return from + (1 - from) * Tween::ease(curve, p);
    }
    default:
        return from;
    }
}

// Only a Pending reveal starts, and a reduced duration replaces the configured one.
void Reveal::begin(double t, std::optional<float> reduced_duration) {
    if (state != Pending) {
        return;
    }
    if (reduced_duration) {
        duration = *reduced_duration;
    }
    state = Running;
    start = t;
}

float root_size(const std::optional<RootSizeRule>& rule, float width) {
    if (!rule) {
        return 16;
    }
    // A NaN width counts as wide.
    const float d = !(width <= rule->breakpoint) ? rule->wide_width : rule->narrow_width;
    // Width 1000 past the breakpoint with wide_width 500 gives 1000 / 500 * 10 = 20.
    return width / d * 10;
}

std::uint64_t analysis_fft_size(std::uint64_t requested) {
    // 100 stays 100 after the clamp and rounds up to 128, while 0 becomes 32.
    return std::bit_ceil(std::clamp<std::uint64_t>(requested, 32, 32768));
}

float analysis_smoothing(float requested) {
    if (!std::isfinite(requested)) {
        return 0.8f;
    }
    return std::clamp(requested, 0.0f, 1.0f);
}

}  // namespace korvanta
