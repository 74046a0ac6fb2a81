// A glyph instance's coverage at one pixel from the glyph library's CPU twin of the shader, to
// hold the GPU's result against.
#pragma once

#include <cmath>
#include <cstdint>

#include <korvanta/overlay/overlay.h>

#include "coverage_reference.h"

namespace korvanta::testing {

// The coverage of glyph instance `g` at the centre of pixel (x, y).
inline float reference_coverage(const Overlay& overlay, const ChromeInstance& g, std::uint32_t x,
                                std::uint32_t y) {
    const float fx = (static_cast<float>(x) + 0.5f - g.rect[0]) / g.rect[2];
    const float fy = (static_cast<float>(y) + 0.5f - g.rect[1]) / g.rect[3];
    const glyphs::Vec2 uv{g.uv[0] + (g.uv[2] - g.uv[0]) * fx, g.uv[1] + (g.uv[3] - g.uv[1]) * fy};
    // The quad maps uv linearly, so the screen derivative is one pixel's step on each axis.
    const glyphs::Vec2 ems_per_pixel{std::fabs(g.uv[2] - g.uv[0]) / g.rect[2],
                                     std::fabs(g.uv[3] - g.uv[1]) / g.rect[3]};
    const glyphs::testing::GlyphInstance glyph{g.rect, g.uv, g.bands, g.data};
    return glyphs::testing::glyph_coverage(overlay.band_words.items, overlay.curve_texels.items,
                                           glyph, uv, ems_per_pixel);
}

}  // namespace korvanta::testing
