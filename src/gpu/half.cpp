#include "half.h"

#include <bit>

namespace quorvanel {

std::uint16_t half_from_float(float value) {
    const std::uint32_t x = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((x >> 16) & 0x8000u);
    const std::uint32_t magnitude = x & 0x7fffffffu;
    if (magnitude >= 0x7f800000u) {  // infinity or NaN; a NaN keeps its top payload bits, quiet
        const std::uint32_t nan =
            magnitude > 0x7f800000u ? 0x0200u | ((magnitude >> 13) & 0x3ffu) : 0;
        return static_cast<std::uint16_t>(sign | 0x7c00u | nan);
    }
    if (magnitude >= 0x477ff000u) {  // 65,520 and above round past the largest finite half
        return static_cast<std::uint16_t>(sign | 0x7c00u);
    }
    if (magnitude < 0x33000000u) {  // below 2^-25: rounds to zero (2^-25 itself ties to even 0)
        return sign;
    }
    std::uint32_t bits;
    std::uint32_t rest;
    std::uint32_t halfway;
    if (magnitude < 0x38800000u) {  // below 2^-14: a subnormal half in units of 2^-24
        const std::uint32_t exponent = magnitude >> 23;
        const std::uint32_t mantissa = (magnitude & 0x7fffffu) | 0x800000u;
        const std::uint32_t shift = 126 - exponent;  // 14 ... 24
        bits = mantissa >> shift;
        rest = mantissa & ((1u << shift) - 1);
        halfway = 1u << (shift - 1);
    } else {  // rebias the exponent from 127 to 15 and drop 13 mantissa bits
        bits = (magnitude - 0x38000000u) >> 13;
        rest = magnitude & 0x1fffu;
        halfway = 0x1000u;
    }
    if (rest > halfway || (rest == halfway && (bits & 1u) != 0)) {
        ++bits;  // a carry out of the mantissa correctly bumps the exponent
    }
    return static_cast<std::uint16_t>(sign | bits);
}

float half_to_float(std::uint16_t bits) {
    const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1fu;
    std::uint32_t mantissa = bits & 0x3ffu;
    if (exponent == 0x1fu) {
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    }
    if (exponent != 0) {
        return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
    }
    if (mantissa == 0) {
        return std::bit_cast<float>(sign);
    }
    // Subnormal: normalise the mantissa into a float exponent.
    std::uint32_t e = 113;
    while ((mantissa & 0x400u) == 0) {
        mantissa <<= 1;
        --e;
    }
    return std::bit_cast<float>(sign | (e << 23) | ((mantissa & 0x3ffu) << 13));
}

}  // namespace quorvanel
