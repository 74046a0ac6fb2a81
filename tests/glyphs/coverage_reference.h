// A CPU twin of the overlay shader's glyph coverage, written from the same formulas and in the
// same 32-bit floats, to check encoded glyphs without a GPU and to compare with the GPU's
// read-back. Test-only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glyphs/encode.h>

namespace glyphs::testing {

// One glyph instance as the shader receives it.
struct GlyphInstance {
    std::array<float, 4> rect;          // x, y, width, height in target pixels
    std::array<float, 4> uv;            // glyph space at the top-left and bottom-right corners
    std::array<float, 4> bands;         // band scale xy, band offset xy
    std::array<std::uint32_t, 4> data;  // kind, location, last vertical band, last horizontal band
};

// The coverage at glyph-space point `p` with `ems_per_pixel` the screen-space width of one
// pixel in glyph space (the shader's fwidth of uv).
float glyph_coverage(std::span<const std::uint32_t> band_words, std::span<const Texel> curves,
                     const GlyphInstance& glyph, Vec2 p, Vec2 ems_per_pixel);

// A coverage picture of `width` × `height` pixels, row by row from the top.
struct CoverageImage {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;
    float at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Shades every pixel centre inside the instance's rectangle as the shader's quad would
// (uv interpolated across the quad), keeping the largest coverage where instances overlap.
void draw_glyph(CoverageImage& image, std::span<const std::uint32_t> band_words,
                std::span<const Texel> curves, const GlyphInstance& glyph);

// The grey picture as an 8-bit PNG file; false when it cannot be written.
bool write_png(const CoverageImage& image, const char* path);

}  // namespace glyphs::testing
