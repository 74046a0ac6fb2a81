// Decoding of embedded pictures (PNG, JPEG, WebP) into 8-bit RGBA. Pure functions over the file's
// bytes: no shared state, so any number of threads may decode at once.
#pragma once

#include <cstdint>
#include <vector>

#include <korvanta/assets.h>
#include <korvanta/result.h>

namespace korvanta {

// width·height·4 bytes of 8-bit RGBA, rows top to bottom, no padding. The samples are the file's
// own: no gamma or colour-profile conversion, alpha straight (not premultiplied).
struct Rgba8Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Picks the decoder from the file's signature. Pictures without alpha get alpha 255; 16-bit
// samples keep their high byte; palettes and grey are expanded. The error names the format and
// the decoder's complaint.
Result<Rgba8Image> decode_image(Bytes file);

Result<Rgba8Image> decode_png(Bytes file);
Result<Rgba8Image> decode_jpeg(Bytes file);
Result<Rgba8Image> decode_webp(Bytes file);

}  // namespace korvanta
