// Limits shared by the picture decoders.
#pragma once

#include <cstdint>

namespace korvanta::images_detail {

// 2^28 pixels (1 GiB of RGBA): far beyond any embedded picture, and the RGBA size of anything
// below it fits every size type on the way to the GPU.
inline constexpr std::uint64_t MAX_PIXELS = std::uint64_t{1} << 28;

inline bool fits(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= MAX_PIXELS && height <= MAX_PIXELS &&
           width * height <= MAX_PIXELS;
}

}  // namespace korvanta::images_detail
