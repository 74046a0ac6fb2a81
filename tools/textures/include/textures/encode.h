// File encoders with byte-identical output on every run: PNG through libpng (fixed compression,
// no time or text chunks) and JPEG through libturbojpeg.
#pragma once

#include <cstdint>
#include <vector>

#include <korvanta/result.h>

#include <textures/image.h>

namespace textures {

enum class ColourSpace : std::uint8_t {
    Srgb,    // colour pictures: an sRGB chunk marks them
    Linear,  // raw values (normals, surface channels, masks)
};

// 8-bit RGB or RGBA PNG.
korvanta::Result<std::vector<std::uint8_t>> encode_png(const Image& image, ColourSpace space);

// Baseline JPEG of an RGB image; `full_chroma` keeps 4:4:4 sampling (normal maps), else 4:2:0.
korvanta::Result<std::vector<std::uint8_t>> encode_jpeg(const Image& image, int quality,
                                                        bool full_chroma);

}  // namespace textures
