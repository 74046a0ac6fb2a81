/*
 * Encodes font glyph outlines into the shared band and curve buffers, keeps one entry for each
 * face and glyph, and turns an entry into the screen quad of one drawn glyph.
 */
#include <korvanta/overlay/glyph_cache.h>

#include <algorithm>

#include <glyphs/outline.h>
#include <korvanta/diag.h>
#include <korvanta/overlay/fonts.h>

namespace korvanta {

glyphs::GlyphEntry encode_font_glyph(const FontFace& face, std::uint16_t glyph,
                                     std::vector<std::uint32_t>& band_words,
                                     std::vector<glyphs::Texel>& curve_texels) {
    // The collector scales font units by 1/unitsPerEm, so entries are in em units.
    glyphs::OutlineCollector outline(1.0f / static_cast<float>(face.units_per_em()));
    if (!face.outline(glyph, outline)) {
        return {};
    }
    return glyphs::encode_glyph(outline, band_words, curve_texels);
}

const glyphs::GlyphEntry& GlyphCache::get(std::span<const FontFace> faces, std::uint32_t face,
                                          std::uint16_t glyph,
                                          std::vector<std::uint32_t>& band_words,
                                          std::vector<glyphs::Texel>& curve_texels) {
    const std::uint64_t key = (std::uint64_t{face} << 16) | glyph;
    // Failed outlines are cached as empty entries too, so a face and glyph pair is encoded once
    // and then served from the cache.
    if (const auto hit = entries_.find(key); hit != entries_.end()) {
        return hit->second;
    }
    // The face index is checked only on a miss.
    KORVANTA_CHECK(face < faces.size(), "the glyph's face is loaded");
    return entries_.emplace(key, encode_font_glyph(faces[face], glyph, band_words, curve_texels))
        .first->second;
}

GlyphQuad glyph_quad(const glyphs::GlyphEntry& entry, float px, float py, float pixels_per_em) {
    const float p = pixels_per_em;
    // e is one pixel in em units, with ppem floored at 0.001 so the division never fails. The rect
    // grows by one pixel and the uv box by e on each side; for example, at 16 ppem e is 0.0625.
    const float e = 1.0f / std::max(p, 0.001f);
    // Screen y grows downward, so the top edge comes from max[1] and v runs from max[1] to min[1].
    return GlyphQuad{
        .rect = {px + entry.min[0] * p - 1.0f, py - entry.max[1] * p - 1.0f,
                 (entry.max[0] - entry.min[0]) * p + 2.0f,
                 (entry.max[1] - entry.min[1]) * p + 2.0f},
        .uv = {entry.min[0] - e, entry.max[1] + e, entry.max[0] + e, entry.min[1] - e},
        .bands = {entry.band_scale[0], entry.band_scale[1], entry.band_offset[0],
                  entry.band_offset[1]},
        .data = {1, entry.location, entry.last_vertical_band, entry.last_horizontal_band},
    };
}

}  // namespace korvanta
