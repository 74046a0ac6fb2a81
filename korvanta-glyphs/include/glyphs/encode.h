// Encoding one glyph outline into the overlay's two glyph lists: band words (headers and curve
// lists) and curve texels (shared control points). The shader reads them as they are appended.
// Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glyphs/outline.h>

namespace glyphs {

// One element of the curve texels: two control points (x, y, x, y), em units.
using Texel = std::array<float, 4>;

// A glyph as the shader finds it. A glyph without bands (a space, an outline without area, a
// damaged outline) is never drawn.
struct GlyphEntry {
    bool has_bands = false;
    Vec2 band_scale{0, 0};  // em → band number: band = p·scale + offset
    Vec2 band_offset{0, 0};
    std::uint32_t last_vertical_band = 0;
    std::uint32_t last_horizontal_band = 0;
    Vec2 min{0, 0};  // bounding box, em units, y up
    Vec2 max{0, 0};
    std::uint32_t location = 0;  // word index of the first band header in the band words
};

// Bounds on what one glyph may add: a damaged font can produce points anywhere and in any
// number, so such a glyph is left undrawn rather than appended.
inline constexpr std::size_t MAX_GLYPH_CURVES = 4096;
// No point of a text glyph lies this far (em units) from its origin.
inline constexpr float MAX_GLYPH_EXTENT = 16.0f;

// Closes the outline's last contour, drops contours of fewer than 3 points and, when the rest
// has curves and area, appends the glyph's band words to `band_words` and its texels to
// `curve_texels`. Nothing is appended for a glyph without bands.
GlyphEntry encode_glyph(OutlineCollector& outline, std::vector<std::uint32_t>& band_words,
                        std::vector<Texel>& curve_texels);

}  // namespace glyphs
