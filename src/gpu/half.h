// IEEE 754 binary16 ("half float") conversion, the storage format of the lookup tables and of the
// environment texture. Pure functions; any thread may call them.
#pragma once

#include <cstdint>

namespace quorvanel {

inline constexpr float HALF_MAX = 65504.0f;

// Rounds to the nearest half, ties to even; values at or above 65,520 in magnitude become
// infinity, NaN stays a (quiet) NaN.
std::uint16_t half_from_float(float value);

// Exact: every half is a float.
float half_to_float(std::uint16_t bits);

}  // namespace quorvanel
