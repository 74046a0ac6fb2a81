// The overlay's glyph cache: each (face, glyph) is outlined and encoded into the band words and
// curve texels once, the first time any layout draws it, and never evicted. Also the quad that
// one glyph instance covers. GPU-free; main thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include <glyphs/encode.h>

namespace korvanta {

class FontFace;

// Outlines `glyph` at 1 / units-per-em and encodes it (an entry without bands when the face
// cannot outline it).
glyphs::GlyphEntry encode_font_glyph(const FontFace& face, std::uint16_t glyph,
                                     std::vector<std::uint32_t>& band_words,
                                     std::vector<glyphs::Texel>& curve_texels);

class GlyphCache {
public:
    // The entry of (face, glyph), encoded on a miss. A face index beyond `faces` is a broken
    // contract.
    const glyphs::GlyphEntry& get(std::span<const FontFace> faces, std::uint32_t face,
                                  std::uint16_t glyph, std::vector<std::uint32_t>& band_words,
                                  std::vector<glyphs::Texel>& curve_texels);
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::uint64_t, glyphs::GlyphEntry> entries_;
};

// One glyph instance's geometry: the glyph's box at pen (px, py), physical pixels, grown by one
// pixel on every side for the anti-aliased edge, with the glyph-space coordinates of its corners.
struct GlyphQuad {
    std::array<float, 4> rect;          // x, y, width, height, pixels
    std::array<float, 4> uv;            // em units at the top-left and bottom-right corners (y up)
    std::array<float, 4> bands;         // band scale xy, band offset xy
    std::array<std::uint32_t, 4> data;  // kind 1 (glyph), location, last vertical, last horizontal
};

GlyphQuad glyph_quad(const glyphs::GlyphEntry& entry, float px, float py, float pixels_per_em);

}  // namespace korvanta
