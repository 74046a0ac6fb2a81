// Pictures for the decoder tests, written by the libraries' own encoders.
#pragma once

#include <cstdint>
#include <vector>

namespace korvanta::testing {

struct PngSpec {
    int colour_type;  // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    bool interlaced = false;
    bool gamma_chunk = false;  // writes gAMA 1.0, which a decoder must not apply
};

// `samples` holds width·height pixels of the colour type's channels at `bit_depth` (16-bit
// samples big-endian, as PNG stores them); a palette picture takes indices and `palette` RGBA.
std::vector<std::uint8_t> encode_png(const PngSpec& spec, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& samples,
                                     const std::vector<std::uint8_t>& palette = {});

// Baseline JPEG, quality 100, no chroma subsampling; `channels` 1 (grey) or 3 (RGB).
std::vector<std::uint8_t> encode_jpeg(std::uint32_t width, std::uint32_t height, int channels,
                                      const std::vector<std::uint8_t>& samples);

// Lossless WebP of RGBA pixels.
std::vector<std::uint8_t> encode_webp_lossless(std::uint32_t width, std::uint32_t height,
                                               const std::vector<std::uint8_t>& rgba);

}  // namespace korvanta::testing
