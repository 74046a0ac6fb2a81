/*
 * Tests the glyph cache, the uncached encoder and glyph quads against the embedded font.
 * GlyphCache::get encodes a glyph's band words and texels into caller-owned vectors the first time
 * it sees the glyph. Later calls return the stored entry without appending anything.
 * encode_font_glyph does the same encoding without a cache. glyph_quad turns an entry into a pixel
 * rectangle with matching glyph-space corners. The last test damages the font's own glyf data in
 * place and checks that whatever the encoder appends stays within the library's limits.
 */
#include <korvanta/overlay/glyph_cache.h>

#include <cmath>

#include <gtest/gtest.h>

#include <glyphs/bands.h>
#include <korvanta/overlay/fonts.h>

#include "font_file.h"

namespace korvanta {
namespace {

using namespace korvanta::testing;
using glyphs::Texel;

// The two buffers that get and encode_font_glyph append to. Each test starts them empty, so their
// sizes measure exactly what the calls added.
struct GlyphData {
    std::vector<std::uint32_t> words;
    std::vector<Texel> texels;
};

// Wraps one face at weight 400 in a list, the form GlyphCache::get takes, where face index 0 names
// it.
std::vector<FontFace> load(const std::vector<std::uint8_t>& font) {
    std::vector<FontFace> v;
    v.push_back(std::move(FontFace::load(font, 0, 400.0f).value()));
    return v;
}

TEST(GlyphCache, EncodesEachGlyphOnce) {
    auto faces = load(inter_font());
    GlyphCache cache;
    GlyphData d;
    const std::uint16_t o = faces[0].glyph_of(U'o');
    const glyphs::GlyphEntry first = cache.get(faces, 0, o, d.words, d.texels);
    ASSERT_TRUE(first.has_bands);
    const std::size_t words = d.words.size(), texels = d.texels.size();
    EXPECT_GT(texels, 0u);
    // A repeat lookup must hit the cache: the same location, no growth in either buffer, and still
    // one entry.
    const glyphs::GlyphEntry again = cache.get(faces, 0, o, d.words, d.texels);
    EXPECT_EQ(again.location, first.location);
    EXPECT_EQ(d.words.size(), words);
    EXPECT_EQ(d.texels.size(), texels);
    EXPECT_EQ(cache.size(), 1u);
    // The "o" fits its advance and sits on the baseline, about half an em tall.
    EXPECT_GT(first.min[0], 0);
    // Extents are in em units, so the advance is divided by units per em before comparing. min[0]
    // above 0 means the outline starts right of the pen.
    EXPECT_LT(first.max[0], faces[0].advance(o) / static_cast<float>(faces[0].units_per_em()));
    EXPECT_NEAR(first.min[1], 0, 0.02);
    EXPECT_NEAR(first.max[1], 0.55, 0.05);
}

TEST(GlyphCache, SpaceIsCachedWithoutBands) {
    auto faces = load(inter_font());
    GlyphCache cache;
    GlyphData d;
    const glyphs::GlyphEntry space =
        cache.get(faces, 0, faces[0].glyph_of(U' '), d.words, d.texels);
    // The space has no outline. It still takes a cache entry, with has_bands false and nothing
    // appended.
    EXPECT_FALSE(space.has_bands);
    EXPECT_TRUE(d.words.empty());
    EXPECT_TRUE(d.texels.empty());
    EXPECT_EQ(cache.size(), 1u);
}

TEST(GlyphQuad, BoxIsTheGlyphExtentGrownByOnePixel) {
    auto faces = load(inter_font());
    GlyphData d;
    const glyphs::GlyphEntry e =
        encode_font_glyph(faces[0], faces[0].glyph_of(U'k'), d.words, d.texels);
    ASSERT_TRUE(e.has_bands);
    // Each edge moves out by one pixel, so width and height grow by 2. For ppem 14 and a min[0] of
    // 0.05, the left edge is 10.25 + 0.7 - 1 = 9.95. The top is the baseline 20 minus the glyph's
    // top in pixels, since y grows downward.
    for (const float ppem : {14.0f, 28.0f}) {
        const GlyphQuad q = glyph_quad(e, 10.25f, 20.0f, ppem);
        EXPECT_FLOAT_EQ(q.rect[2], (e.max[0] - e.min[0]) * ppem + 2);
        EXPECT_FLOAT_EQ(q.rect[3], (e.max[1] - e.min[1]) * ppem + 2);
        EXPECT_FLOAT_EQ(q.rect[0], 10.25f + e.min[0] * ppem - 1);
        EXPECT_FLOAT_EQ(q.rect[1], 20.0f - e.max[1] * ppem - 1);
        // The corners' glyph-space points lie one pixel outside the box, y flipped.
        EXPECT_FLOAT_EQ(q.uv[0], e.min[0] - 1 / ppem);
        EXPECT_FLOAT_EQ(q.uv[1], e.max[1] + 1 / ppem);
        EXPECT_FLOAT_EQ(q.uv[2], e.max[0] + 1 / ppem);
        EXPECT_FLOAT_EQ(q.uv[3], e.min[1] - 1 / ppem);
        // The first data word is 1, followed by the glyph's location and its last vertical and
        // last horizontal band indices.
        EXPECT_EQ(q.data, (std::array<std::uint32_t, 4>{1, e.location, e.last_vertical_band,
                                                        e.last_horizontal_band}));
    }
}

// Where glyph `glyph`'s data starts in the font's glyf table, and its length.
std::pair<std::size_t, std::size_t> glyph_data(const std::vector<std::uint8_t>& f,
                                               std::uint16_t glyph) {
    // Offset 50 of the head table is indexToLocFormat. A value of 1 means 32-bit loca entries;
    // otherwise entries are 16-bit and hold half the offset, hence the doubling in at().
    const bool long_offsets = read_u16(f, table_offset(f, "head") + 50) == 1;
    const std::size_t loca = table_offset(f, "loca");
    const std::size_t glyf = table_offset(f, "glyf");
    const auto at = [&](std::size_t i) -> std::size_t {
        return long_offsets ? read_u32(f, loca + 4 * i)
                            : 2 * std::size_t{read_u16(f, loca + 2 * i)};
    };
    // A glyph's length is the gap to the next loca entry, so an empty glyph gives 0.
    return {glyf + at(glyph), at(glyph + 1u) - at(glyph)};
}

TEST(GlyphCache, DamagedGlyphDataIsBoundedBeforeItIsAppended) {
    // The glyph id comes from an undamaged load, so every damage hits the same glyph.
    const std::uint16_t o = load(inter_font())[0].glyph_of(U'o');
    struct Damage {
        const char* name;
        void (*apply)(std::vector<std::uint8_t>&, std::size_t start, std::size_t length);
    };
    // Each damage rewrites bytes at the glyph's start. The first one sets numberOfContours to
    // 32767.
    const Damage damages[] = {
        {"huge contour count",
         [](std::vector<std::uint8_t>& f, std::size_t s, std::size_t) { write_u16(f, s, 0x7FFF); }},
        {"huge point count",
         [](std::vector<std::uint8_t>& f, std::size_t s, std::size_t) {
             const auto contours = read_u16(f, s);
             // The end-point array follows the 10-byte glyph header, so the last contour's end
             // index sits at 10 + 2 × (contours − 1). Writing 0xFFFE there claims 65,535 points.
             write_u16(f, s + 10 + 2 * (contours - 1u), 0xFFFE);
         }},
        {"points far outside the em",
         // A triangle in place of the glyph: long deltas of 32767 units twice put its corner
         // 65534 units (23 em) out.
         [](std::vector<std::uint8_t>& f, std::size_t s, std::size_t) {
             const std::vector<std::uint8_t> triangle{
                 0, 1, 0,    0,    0,    0,    0x7F, 0xFF, 0x7F, 0xFF,  // one contour, a box
                 0, 2,                                                  // last point 2
                 0, 0,                                                  // no instructions
                 1, 1, 1,                                               // on the curve, long deltas
                 0, 0, 0x7F, 0xFF, 0x7F, 0xFF,                          // x: 0, 32767, 65534
                 0, 0, 0,    0,    0x7F, 0xFF};                         // y: 0, 0, 32767
             // Only the glyph's first 29 bytes are overwritten; the rest of its data stays as it
             // was.
             std::copy(triangle.begin(), triangle.end(), f.begin() + static_cast<long>(s));
         }},
    };
    for (const Damage& damage : damages) {
        // A fresh copy of the font for each damage keeps them independent.
        std::vector<std::uint8_t> font = inter_font();
        const auto [start, length] = glyph_data(font, o);
        // The triangle is 29 bytes long, so the glyph must be longer than that for every damage to
        // stay inside its own data.
        ASSERT_GT(length, 29u);
        damage.apply(font, start, length);
        auto faces = load(font);
        GlyphData d;
        const glyphs::GlyphEntry e = encode_font_glyph(faces[0], o, d.words, d.texels);
        // Whatever the damage, the appended texels stay within the curve limit plus a third of the
        // point limit. The words stay within four per band plus two per curve per band.
        EXPECT_LE(d.texels.size(),
                  glyphs::MAX_GLYPH_CURVES + glyphs::OutlineCollector::MAX_POINTS / 3)
            << damage.name;
        EXPECT_LE(d.words.size(),
                  4u * glyphs::MAX_BANDS + 2u * glyphs::MAX_GLYPH_CURVES * glyphs::MAX_BANDS)
            << damage.name;
        // The name is a C string, so it is compared by content through string_view.
        if (damage.name == std::string_view("points far outside the em")) {
            EXPECT_FALSE(e.has_bands);
        }
        // A glyph that keeps its bands must have its box within MAX_GLYPH_EXTENT on every side. A
        // glyph that loses them must have appended nothing.
        if (e.has_bands) {
            for (const float v : {e.min[0], e.min[1], e.max[0], e.max[1]}) {
                EXPECT_LE(std::abs(v), glyphs::MAX_GLYPH_EXTENT) << damage.name;
            }
        } else {
            EXPECT_TRUE(d.words.empty() && d.texels.empty()) << damage.name;
        }
    }
}

}  // namespace
}  // namespace korvanta
