// The overlay's curve coverage (its CPU twin) against FreeType's rasteriser on the chrome's
// label, glyph by glyph at the same pixel size.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <korvanta/overlay/fonts.h>
#include <korvanta/overlay/glyph_cache.h>
#include <korvanta/overlay/text.h>

#include "coverage_reference.h"
#include "font_file.h"

namespace korvanta {
namespace {

using glyphs::testing::CoverageImage;
using glyphs::testing::GlyphInstance;

// 14 * 2 = 28; both rasterisers draw at this size so their pixels line up.
constexpr int PIXELS_PER_EM = 28;  // the 14-unit label at scale 2
// Pen 8 and baseline 30 leave room in the 40-pixel cell for ascenders, descenders and side
// bearings; the ASSERT in the copy loop fails if a FreeType bitmap leaves its cell.
constexpr int CELL = 40;           // one glyph per cell, pen at (8, 30)
constexpr int PEN_X = 8, BASELINE = 30;

// Holds a FreeType library and a face made from the same font bytes the overlay loads; the
// destructor frees both. Only the face pointer is checked afterwards, by the test.
struct FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FreeType() {
        FT_Init_FreeType(&library);
        const auto& font = testing::inter_font();
        FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face);
        // The size is in 26.6 fixed point, and at 72 dpi one point is one pixel, so this asks for
        // 28 pixels per em.
        FT_Set_Char_Size(face, 0, PIXELS_PER_EM * 64, 72, 72);
        // The weight axis at 400, in 16.16 fixed point.
        FT_MM_Var* mm = nullptr;
        // Only a variable font has axes. The weight is set to 400, as FontFace::load is given;
        // every other axis stays at its default.
        if (FT_Get_MM_Var(face, &mm) == 0) {
            std::vector<FT_Fixed> coords(mm->num_axis);
            for (FT_UInt i = 0; i < mm->num_axis; ++i) {
                // 400 << 16 is 400.0 in 16.16 fixed point.
                coords[i] = mm->axis[i].tag == FT_MAKE_TAG('w', 'g', 'h', 't') ? 400 << 16
                                                                               : mm->axis[i].def;
            }
            FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
            FT_Done_MM_Var(library, mm);
        }
    }
    ~FreeType() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

TEST(CoverageAgainstFreeType, ChromeLabelAgreesGlyphByGlyph) {
    const std::string label = "mail@korva.io";
    std::vector<FontFace> faces;
    // The same face index and weight as the FreeType face, so both draw the same outlines.
    faces.push_back(std::move(FontFace::load(testing::inter_font(), 0, 400.0f).value()));
    FreeType ft;
    ASSERT_NE(ft.face, nullptr);

    const int n = static_cast<int>(label.size());
    CoverageImage ours{.width = CELL * n,
                       .height = CELL,
                       .pixels = std::vector<float>(static_cast<std::size_t>(CELL * n * CELL), 0)};
    CoverageImage theirs = ours;
    std::vector<std::uint32_t> words;
    std::vector<glyphs::Texel> texels;
    GlyphCache cache;
    double worst = 0, total = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint16_t glyph =
            faces[0].glyph_of(static_cast<unsigned char>(label[static_cast<std::size_t>(i)]));
        const float pen = static_cast<float>(i * CELL + PEN_X);
        // Appends the glyph's curve and band data to words and texels; the quad's fields point
        // into them, and draw_glyph reads them from there.
        const glyphs::GlyphEntry& e = cache.get(faces, 0, glyph, words, texels);
        ASSERT_TRUE(e.has_bands);
        const GlyphQuad q = glyph_quad(e, pen, BASELINE, PIXELS_PER_EM);
        glyphs::testing::draw_glyph(ours, words, texels,
                                    GlyphInstance{q.rect, q.uv, q.bands, q.data});

        // Unhinted outlines and no embedded bitmaps, so FreeType rasterises the same curves the
        // overlay draws.
        ASSERT_EQ(FT_Load_Glyph(ft.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        ASSERT_EQ(FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& bm = ft.face->glyph->bitmap;
        const int left = static_cast<int>(pen) + ft.face->glyph->bitmap_left;
        // bitmap_top is measured up from the baseline while rows run downward: a bitmap_top of 20
        // puts the first row at y 10.
        const int top = BASELINE - ft.face->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
            for (unsigned c = 0; c < bm.width; ++c) {
                const int x = left + static_cast<int>(c), y = top + static_cast<int>(r);
                ASSERT_TRUE(x >= i * CELL && x < (i + 1) * CELL && y >= 0 && y < CELL);
                theirs.pixels[static_cast<std::size_t>(y * theirs.width + x)] =
                    bm.buffer[static_cast<std::ptrdiff_t>(r) * bm.pitch + c] / 255.0f;
            }
        }

        // The mean over the pixels that either rasteriser touches.
        double diff = 0;
        int pixels = 0;
        // Only pixels that either side covers count, so the empty part of the cell does not dilute
        // the mean; max(pixels, 1) keeps a glyph with no coverage from dividing by zero.
        for (int y = 0; y < CELL; ++y) {
            for (int x = i * CELL; x < (i + 1) * CELL; ++x) {
                const float a = ours.at(x, y), b = theirs.at(x, y);
                if (a > 0 || b > 0) {
                    diff += std::abs(a - b);
                    ++pixels;
                }
            }
        }
        const double mean = diff / std::max(pixels, 1);
        std::printf("[coverage] %c mean absolute difference %.4f over %d pixels\n",
                    label[static_cast<std::size_t>(i)], mean, pixels);
        EXPECT_LT(mean, 0.05) << label[static_cast<std::size_t>(i)];
        worst = std::max(worst, mean);
        total += mean;
    }
    std::printf("[coverage] mean over the label %.4f, worst %.4f\n", total / n, worst);

    // Ours above, FreeType's below.
    CoverageImage both{.width = ours.width, .height = 2 * CELL, .pixels = ours.pixels};
    both.pixels.insert(both.pixels.end(), theirs.pixels.begin(), theirs.pixels.end());
    EXPECT_TRUE(glyphs::testing::write_png(both, KORVANTA_TEST_OUTPUT "/label_coverage.png"));
}

TEST(CoverageAgainstFreeType, ChromeLabelLaidOutAgreesAsALine) {
    // The label as the chrome lays it out (14 units, its tracking and line height) at scale 2,
    // pens at their fractional positions and the baseline snapped to a whole pixel.
    std::vector<FontFace> faces;
    faces.push_back(std::move(FontFace::load(testing::inter_font(), 0, 400.0f).value()));
    const TextLayout layout =
        layout_text(faces, TextSpec{.text = "mail@korva.io"},
                    TextStyle{.letter_spacing = -0.2f, .line_height = 22, .size = 14});
    // The fractional X puts the pens between pixels, which the per-cell test with whole pens never
    // does.
    constexpr float SCALE = 2, X = 5.3f, Y = 3.0f;
    FreeType ft;
    // The margins X and Y go on both sides before scaling, e.g. X adds 2 * 5.3 * 2 = 21.2 pixels
    // to the width.
    const int width = static_cast<int>(std::ceil((layout.width + 2 * X) * SCALE));
    const int height = static_cast<int>(std::ceil((layout.height + 2 * Y) * SCALE));
    CoverageImage ours{.width = width,
                       .height = height,
                       .pixels = std::vector<float>(static_cast<std::size_t>(width * height), 0)};
    CoverageImage theirs = ours;
    std::vector<std::uint32_t> words;
    std::vector<glyphs::Texel> texels;
    GlyphCache cache;
    for (const PositionedGlyph& g : layout.glyphs) {
        const float px = (g.x + X) * SCALE;
        // Only the baseline is rounded; the pen keeps its fraction, so FreeType needs only a
        // horizontal shift.
        const float py = std::round((g.baseline + Y) * SCALE);
        const glyphs::GlyphEntry& e = cache.get(faces, g.face, g.glyph, words, texels);
        const GlyphQuad q = glyph_quad(e, px, py, layout.size * SCALE);
        glyphs::testing::draw_glyph(ours, words, texels,
                                    GlyphInstance{q.rect, q.uv, q.bands, q.data});

        // FreeType places the outline at the pen's fraction of a pixel, in 1/64 pixels.
        const float whole = std::floor(px);
        // The fraction goes into FreeType's translation in 1/64 pixel, e.g. px 10.6 gives whole 10
        // and a shift of round(0.6 * 64) = 38. With a null matrix the transform only translates,
        // and it applies to every later load.
        FT_Vector delta{static_cast<FT_Pos>(std::lround((px - whole) * 64)), 0};
        FT_Set_Transform(ft.face, nullptr, &delta);
        ASSERT_EQ(FT_Load_Glyph(ft.face, g.glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        ASSERT_EQ(FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& bm = ft.face->glyph->bitmap;
        // The fraction is already in the outline, so the bitmap is placed from the whole pixel.
        const int left = static_cast<int>(whole) + ft.face->glyph->bitmap_left;
        const int top = static_cast<int>(py) - ft.face->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
            for (unsigned c = 0; c < bm.width; ++c) {
                const int x = left + static_cast<int>(c), y = top + static_cast<int>(r);
                ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height);
                float& out = theirs.pixels[static_cast<std::size_t>(y * width + x)];
                // With the negative letter spacing neighbouring bitmaps can overlap; the larger
                // value is kept rather than one overwriting the other.
                out = std::max(out,
                               bm.buffer[static_cast<std::ptrdiff_t>(r) * bm.pitch + c] / 255.0f);
            }
        }
    }
    double diff = 0;
    int pixels = 0;
    // The whole line is compared at once, with the same rule as the per-glyph test: only pixels
    // that either side covers.
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
        if (ours.pixels[i] > 0 || theirs.pixels[i] > 0) {
            diff += std::abs(ours.pixels[i] - theirs.pixels[i]);
            ++pixels;
        }
    }
    const double mean = diff / std::max(pixels, 1);
    std::printf("[coverage] laid-out label: mean absolute difference %.4f over %d pixels\n", mean,
                pixels);
    EXPECT_LT(mean, 0.05);

    CoverageImage both{.width = width, .height = 2 * height, .pixels = ours.pixels};
    both.pixels.insert(both.pixels.end(), theirs.pixels.begin(), theirs.pixels.end());
    EXPECT_TRUE(glyphs::testing::write_png(both, KORVANTA_TEST_OUTPUT "/label_line.png"));
}

}  // namespace
}  // namespace korvanta
