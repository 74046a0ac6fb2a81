// Writes Radiance RGBE pictures: three 8-bit mantissas and a shared exponent E per pixel, read
// back as mantissa·2^(E - 128)/255, with run-length encoded scanlines.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace environment {

// The pixel whose decoded channels are nearest to (r, g, b) with the largest one's mantissa in
// 128 … 255; black (all zero) when every channel is below 2^-100 or not positive.
std::array<std::uint8_t, 4> encode_rgbe(float r, float g, float b);

// The whole file: header, resolution line "-Y height +X width", then `height` scanlines of
// `rgb` (width·height·3 linear floats, rows top to bottom). Scanlines 8 … 32,767 pixels wide are
// run-length encoded; others are raw.
std::vector<std::uint8_t> write_radiance(int width, int height, std::span<const float> rgb);

}  // namespace environment
