// Float-to-integer conversions with saturation (NaN gives 0, out-of-range values give the nearest
// bound), and rounding with halves away from zero. A plain cast of an out-of-range float is
// undefined behaviour; every such conversion goes through here.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace korvanta {

// Truncates toward zero, then saturates.
template <std::integral I, std::floating_point F>
constexpr I saturate_cast(F value) {
    const double v = static_cast<double>(value);
    if (v != v) {
        return 0;
    }
    // Bounds as doubles: min is a power of two (or 0) and exact; max + 1 is a power of two.
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi_excl = static_cast<double>(std::numeric_limits<I>::max() / 2 + 1) * 2.0;
    if (v <= lo) {
        return std::numeric_limits<I>::min();
    }
    if (v >= hi_excl) {
        return std::numeric_limits<I>::max();
    }
    return static_cast<I>(v);
}

// Nearest integer, halves away from zero, saturated.
template <std::integral I, std::floating_point F>
I round_saturate(F value) {
    return saturate_cast<I>(std::round(value));
}

}  // namespace korvanta
