#include <glyphs/encode.h>

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "coverage_reference.h"

namespace glyphs {
namespace {

using testing::CoverageImage;
using testing::GlyphInstance;

// A closed polygon through `points`, font units.
void polygon(OutlineCollector& c, std::initializer_list<Vec2> points) {
    auto p = points.begin();
    c.move_to((*p)[0], (*p)[1]);
    for (++p; p != points.end(); ++p) {
        c.line_to((*p)[0], (*p)[1]);
    }
    c.close();
}

TEST(EncodeGlyph, SquareGivesOneBandPerAxisWithItsTwoCrossingEdges) {
    OutlineCollector c(0.5f);
    polygon(c, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    // Words and texels already there: the glyph's lists point past them.
    std::vector<std::uint32_t> words(7, 0xAA);
    std::vector<Texel> texels(10, Texel{9, 9, 9, 9});
    const GlyphEntry e = encode_glyph(c, words, texels);

    ASSERT_TRUE(e.has_bands);
    EXPECT_EQ(e.location, 7u);
    EXPECT_EQ(e.min, (Vec2{0, 0}));
    EXPECT_EQ(e.max, (Vec2{1, 1}));
    EXPECT_EQ(e.band_scale, (Vec2{1, 1}));
    EXPECT_EQ(e.band_offset, (Vec2{-0.0f, -0.0f}));
    EXPECT_EQ(e.last_vertical_band, 0u);
    EXPECT_EQ(e.last_horizontal_band, 0u);

    // Curves: 0 bottom, 1 right, 2 top, 3 left; texel 4 holds the last end point.
    const std::vector<Texel> glyph_texels(texels.begin() + 10, texels.end());
    EXPECT_EQ(
        glyph_texels,
        (std::vector<Texel>{{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, 0, 0}}));
    // Headers (count, offset from the first header): the horizontal band holds the vertical
    // edges, rightmost first; the vertical band the horizontal edges, topmost first.
    const std::vector<std::uint32_t> glyph_words(words.begin() + 7, words.end());
    EXPECT_EQ(glyph_words, (std::vector<std::uint32_t>{2, 4, 2, 6, 11, 13, 12, 10}));
}

TEST(EncodeGlyph, TwoStackedSquaresSplitTheHorizontalBands) {
    // A colon: two unit squares, y 0..1 and 3..4. Two horizontal bands hold one square's
    // vertical edges each; no count does better. The horizontal edges all span x 0..1: one
    // vertical band.
    OutlineCollector c;
    polygon(c, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    polygon(c, {{0, 3}, {1, 3}, {1, 4}, {0, 4}});
    std::vector<std::uint32_t> words;
    std::vector<Texel> texels;
    const GlyphEntry e = encode_glyph(c, words, texels);
    ASSERT_TRUE(e.has_bands);
    EXPECT_EQ(e.last_horizontal_band, 1u);
    EXPECT_EQ(e.last_vertical_band, 0u);
    EXPECT_EQ(e.band_scale, (Vec2{1, 0.5f}));
    // Lower square: curves at texels 0..3, upper: 5..8 (each contour ends with its own texel).
    EXPECT_EQ(words, (std::vector<std::uint32_t>{2, 6, 2, 8, 4, 10,  // headers
                                                 1, 3,               // lower band: right, left
                                                 6, 8,               // upper band
                                                 7, 5, 2, 0}));      // tops before bottoms
}

TEST(EncodeGlyph, GlyphsWithoutAreaAppendNothing) {
    struct Case {
        const char* name;
        void (*draw)(OutlineCollector&);
    };
    const Case cases[] = {
        {"no contours", [](OutlineCollector&) {}},
        {"lone move", [](OutlineCollector& c) { c.move_to(1, 1); }},
        {"flat",
         [](OutlineCollector& c) {
             polygon(c, {{0, 0}, {1, 0}, {2, 0}});
         }},
        {"vertical line",
         [](OutlineCollector& c) {
             polygon(c, {{0, 0}, {0, 1}});
         }},
    };
    for (const Case& k : cases) {
        OutlineCollector c;
        k.draw(c);
        std::vector<std::uint32_t> words{1, 2};
        std::vector<Texel> texels{Texel{}};
        const GlyphEntry e = encode_glyph(c, words, texels);
        EXPECT_FALSE(e.has_bands) << k.name;
        EXPECT_EQ(words.size(), 2u) << k.name;
        EXPECT_EQ(texels.size(), 1u) << k.name;
    }
}

TEST(EncodeGlyph, DamagedOutlinesAreRefusedBeforeAppending) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        void (*draw)(OutlineCollector&, float);
    };
    const Case cases[] = {
        {"point far away",
         [](OutlineCollector& c, float) {
             polygon(c, {{0, 0}, {1, 0}, {1, 1e6f}});
         }},
        {"not a number",
         [](OutlineCollector& c, float nan) {
             polygon(c, {{0, 0}, {1, 0}, {1, nan}});
         }},
        {"huge contour count",
         [](OutlineCollector& c, float) {
             for (int i = 0; i < 20000; ++i) {
                 const float x = static_cast<float>(i % 100) * 0.01f;
                 polygon(c, {{x, 0}, {x + 0.005f, 0}, {x, 0.5f}});
             }
         }},
        {"too many curves",
         [](OutlineCollector& c, float) {
             c.move_to(0, 0);
             for (int i = 1; i <= 5000; ++i) {
                 c.line_to(static_cast<float>(i) * 1e-4f, static_cast<float>(i % 2));
             }
         }},
    };
    for (const Case& k : cases) {
        OutlineCollector c;
        k.draw(c, nan);
        std::vector<std::uint32_t> words;
        std::vector<Texel> texels;
        EXPECT_FALSE(encode_glyph(c, words, texels).has_bands) << k.name;
        EXPECT_TRUE(words.empty()) << k.name;
        EXPECT_TRUE(texels.empty()) << k.name;
    }
}

// The instance that draws an encoded glyph with its box at (x0, y0) pixels, `ppem` pixels per em.
GlyphInstance instance(const GlyphEntry& e, float x0, float y0, float ppem) {
    const float w = (e.max[0] - e.min[0]) * ppem, h = (e.max[1] - e.min[1]) * ppem;
    const float epp = 1.0f / ppem;
    return {.rect = {x0 - 1, y0 - 1, w + 2, h + 2},
            .uv = {e.min[0] - epp, e.max[1] + epp, e.max[0] + epp, e.min[1] - epp},
            .bands = {e.band_scale[0], e.band_scale[1], e.band_offset[0], e.band_offset[1]},
            .data = {1, e.location, e.last_vertical_band, e.last_horizontal_band}};
}

TEST(GlyphCoverage, ORingIsCoveredAndItsHoleIsNot) {
    // An "O" of two squares: the outer one 0..10 counter-clockwise, the hole 3..7 the other
    // way round, as fonts wind holes.
    OutlineCollector c(0.1f);
    polygon(c, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    polygon(c, {{3, 3}, {3, 7}, {7, 7}, {7, 3}});
    std::vector<std::uint32_t> words;
    std::vector<Texel> texels;
    const GlyphEntry e = encode_glyph(c, words, texels);
    ASSERT_TRUE(e.has_bands);

    // 40 pixels per em: the outer square covers pixels 1..40 of a 42-pixel picture, the hole
    // 13..28 (its edges at 12 + 1 and 28 + 1).
    CoverageImage image{.width = 42, .height = 42, .pixels = std::vector<float>(42 * 42, 0.0f)};
    testing::draw_glyph(image, words, texels, instance(e, 1, 1, 40));
    testing::write_png(image, KORVANTA_TEST_OUTPUT "/o_ring.png");

    for (int y = 0; y < 42; ++y) {
        for (int x = 0; x < 42; ++x) {
            const bool in_outer = x >= 1 && x < 41 && y >= 1 && y < 41;
            const bool in_hole = x >= 13 && x < 29 && y >= 13 && y < 29;
            const float expected = in_outer && !in_hole ? 1.0f : 0.0f;
            EXPECT_NEAR(image.at(x, y), expected, 1e-5f) << x << ", " << y;
        }
    }
}

TEST(GlyphCoverage, EdgesThroughPixelCentresAreHalfCovered) {
    OutlineCollector c;
    polygon(c, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    std::vector<std::uint32_t> words;
    std::vector<Texel> texels;
    const GlyphEntry e = encode_glyph(c, words, texels);
    // The square from 0.5 to 8.5 pixels: its edges run through the centres of rows and columns
    // 0 and 8.
    CoverageImage image{.width = 10, .height = 10, .pixels = std::vector<float>(100, 0.0f)};
    testing::draw_glyph(image, words, texels, instance(e, 0.5f, 0.5f, 8));
    EXPECT_NEAR(image.at(4, 4), 1.0f, 1e-5f);
    EXPECT_NEAR(image.at(0, 4), 0.5f, 1e-5f);
    EXPECT_NEAR(image.at(8, 4), 0.5f, 1e-5f);
    EXPECT_NEAR(image.at(4, 0), 0.5f, 1e-5f);
    EXPECT_NEAR(image.at(4, 8), 0.5f, 1e-5f);
    EXPECT_NEAR(image.at(9, 4), 0.0f, 1e-5f);
}

}  // namespace
}  // namespace glyphs
