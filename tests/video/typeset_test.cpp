// Text shaped from the embedded font and drawn as cairo paths.
#include <typeset/typeset.h>

#include <korvanta/assets.h>

#include <gtest/gtest.h>

namespace {

using typeset::Font;

korvanta::Bytes inter() { return korvanta::embedded_asset("fonts/Inter.ttf"); }

TEST(Typeset, AdvanceScalesWithSizeAndWeight) {
    auto regular = Font::open(inter(), 400);
    auto black = Font::open(inter(), 900);
    ASSERT_TRUE(regular.ok() && black.ok());
    const double a = regular->advance("Soft Machines", 100);
    EXPECT_GT(a, 300);
    EXPECT_LT(a, 900);
    EXPECT_NEAR(regular->advance("Soft Machines", 250), 2.5 * a, 1e-9);
    EXPECT_GT(black->advance("Soft Machines", 100), a);  // heavier Inter runs wider
    EXPECT_EQ(regular->advance("", 100), 0.0);
}

// The ink of a capital I at 200 px stands on the baseline and reaches Inter's cap height,
// 0.727 em above it.
TEST(Typeset, FilledOutlinesSitOnTheBaselineAtCapHeight) {
    auto font = Font::open(inter(), 400);
    ASSERT_TRUE(font.ok());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 200, 300);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    font->fill(cr, "I", 200, 40, 250);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int top = -1, bottom = -1, left = 1000, right = -1;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (data[y * stride + x] > 127) {
                top = top < 0 ? y : top;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    cairo_surface_destroy(surface);
    ASSERT_GE(top, 0);
    EXPECT_EQ(bottom, 249);
    EXPECT_NEAR(250 - top, 0.727 * 200, 2.0);
    EXPECT_GT(left, 40);                        // the side bearing
    EXPECT_LT(right, 40 + font->advance("I", 200));
}

TEST(Typeset, BytesThatAreNoFontAreRefused) {
    const std::vector<std::uint8_t> junk(256, 0x42);
    EXPECT_FALSE(Font::open(junk, 400).ok());
}

}  // namespace
