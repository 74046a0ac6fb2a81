// The tool's pieces on small inputs: the normal encoding, the encoders, tiling, determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include <textures/catalogue.h>
#include <textures/encode.h>
#include <textures/noise.h>
#include <textures/relief.h>
#include <textures/shared_maps.h>

#include "decode.h"

namespace texture_tests {
namespace {

using textures::Image;
using textures::Plane;

// Loads the font once for the suite. The bytes and the FontSet are allocated once and never freed,
// so they stay valid for every test, and the thread test reopens its own FontSet from the same
// bytes.
class TextureArt : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto bytes = read_bytes(KORVANTA_FONT_PATH);
        ASSERT_TRUE(bytes.has_value());
        font_bytes_ = new std::vector<std::uint8_t>(std::move(*bytes));
        auto set = textures::FontSet::open(*font_bytes_);
        ASSERT_TRUE(set.ok());
        fonts_ = new textures::FontSet(std::move(*set));
    }
    static std::vector<std::uint8_t>* font_bytes_;
    static textures::FontSet* fonts_;
};
std::vector<std::uint8_t>* TextureArt::font_bytes_ = nullptr;
textures::FontSet* TextureArt::fonts_ = nullptr;

// A slope of one strength per pixel tilts the normal 45 degrees away from the rise: the texel
// is (n + 1) / 2 with n = (-1, 0, 1) / sqrt(2) for a rise along the columns and (0, -1, 1) /
// sqrt(2) for a rise down the rows.
TEST(TextureNormalMap, EncodesMinusTheGradientAlongColumnsAndRowsWithZOut) {
    // tilt and up mirror each other around 127.5, so tilt + up = 255. A fall instead of a rise
    // gives 255 - tilt, and the flat axis stays at 128.
    const int tilt = static_cast<int>(std::lround((0.5 - 0.5 / std::sqrt(2.0)) * 255));  // 75
    const int up = static_cast<int>(std::lround((0.5 + 0.5 / std::sqrt(2.0)) * 255));    // 180
    struct Case {
        float along_x, along_y;
        int r, g;
    };
    for (const Case& c : {Case{0.5f, 0.0f, tilt, 128}, Case{0.0f, 0.5f, 128, tilt},
                          Case{-0.5f, 0.0f, 255 - tilt, 128}}) {
        Plane h(8, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                h.at(x, y) = c.along_x * x + c.along_y * y;
            }
        }
        const Image n = textures::normal_map(h, 0.5f, false);
        // On a linear ramp with wrapping off, the corners must show the same slope as the
        // interior. This holds only if edge pixels do not reach across the border.
        for (auto [x, y] : {std::pair{3, 4}, {0, 0}, {7, 7}}) {
            EXPECT_EQ(n.at(x, y)[0], c.r) << x << "," << y;
            EXPECT_EQ(n.at(x, y)[1], c.g);
            EXPECT_EQ(n.at(x, y)[2], up);
        }
    }
}

TEST(TextureNormalMap, WrapsAcrossTheBorderOfATile) {
    // One period of a sine: the wrapped difference at x = 0 sees x = 7, like any other pixel.
    Plane h(8, 1);
    for (int x = 0; x < 8; ++x) {
        h.at(x, 0) = std::sin(2.0f * 3.14159265f * x / 8.0f);
    }
    const Image n = textures::normal_map(h, 1.0f, true);
    // The slopes at x = 0 and x = 4 of one sine period are opposite, so their red values mirror
    // around 127.5 within one level. Because red encodes minus the gradient, the rise at x = 0
    // puts it below 128.
    EXPECT_NEAR(n.at(0, 0)[0], 255 - n.at(4, 0)[0], 1);  // opposite slopes
    EXPECT_LT(n.at(0, 0)[0], 128);                       // rising at x = 0
}

TEST(TextureEncode, PngsCarryTheirTypeAndSrgbChunkAndRoundTripExactly) {
    for (int channels : {3, 4}) {
        for (auto space : {textures::ColourSpace::Srgb, textures::ColourSpace::Linear}) {
            Image img(5, 3, channels);
            // The pattern i * 37 + 11 wraps modulo 256, giving varied bytes that must come back
            // unchanged.
            for (std::size_t i = 0; i < img.pixels.size(); ++i) {
                img.pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
            }
            auto bytes = textures::encode_png(img, space);
            ASSERT_TRUE(bytes.ok());
            auto again = textures::encode_png(img, space);
            EXPECT_EQ(*bytes, *again) << "same bytes every time";
            auto d = decode_png(*bytes);
            ASSERT_TRUE(d.has_value());
            EXPECT_EQ(d->width, 5);
            EXPECT_EQ(d->height, 3);
            EXPECT_EQ(d->channels, channels);
            EXPECT_EQ(d->srgb_chunk, space == textures::ColourSpace::Srgb);
            EXPECT_EQ(d->pixels, img.pixels);
        }
    }
    // A zero-width image and a two-channel image are both rejected.
    EXPECT_FALSE(textures::encode_png(Image(0, 4, 3), textures::ColourSpace::Linear).ok());
    EXPECT_FALSE(textures::encode_png(Image(2, 2, 2), textures::ColourSpace::Linear).ok());
}

TEST(TextureEncode, JpegsDecodeToTheirSizeAndCloseValues) {
    Image img(32, 16, 3);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            img.at(x, y)[0] = static_cast<std::uint8_t>(x * 8);
            img.at(x, y)[1] = 128;
            img.at(x, y)[2] = static_cast<std::uint8_t>(y * 16);
        }
    }
    auto bytes = textures::encode_jpeg(img, 95, true);
    ASSERT_TRUE(bytes.ok());
    auto d = decode_jpeg(*bytes);
    ASSERT_TRUE(d.has_value());
    ASSERT_EQ(d->width, 32);
    ASSERT_EQ(d->height, 16);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        // Quality 95 must keep every sample within 6 levels of the gradient it came from.
        ASSERT_NEAR(d->pixels[i], img.pixels[i], 6);
    }
    // A four-channel image is rejected by the JPEG encoder.
    EXPECT_FALSE(textures::encode_jpeg(Image(4, 4, 4), 90, false).ok());
}

TEST(TextureNoise, FbmRepeatsOverTheUnitSquare) {
    for (float t : {0.0f, 0.13f, 0.5f, 0.91f}) {
        // Values at 0 and 1 must agree on either axis. Changing only the last argument from 7 to 8
        // must change the value.
        EXPECT_NEAR(textures::fbm(0.0f, t, 3, 4, 0.5f, 7), textures::fbm(1.0f, t, 3, 4, 0.5f, 7),
                    1e-5f);
        EXPECT_NEAR(textures::fbm(t, 0.0f, 5, 3, 0.5f, 9), textures::fbm(t, 1.0f, 5, 3, 0.5f, 9),
                    1e-5f);
    }
    EXPECT_NE(textures::fbm(0.3f, 0.3f, 3, 4, 0.5f, 7), textures::fbm(0.3f, 0.3f, 3, 4, 0.5f, 8));
}

TEST(TextureSharedMaps, SmallConcreteTilesAreSeamlessAndFilled) {
    const textures::ConcreteMaps maps = textures::make_concrete(64);
    for (const Image* img : {&maps.diffuse, &maps.normal, &maps.roughness}) {
        ASSERT_EQ(img->width, 64);
        ASSERT_EQ(img->channels, 3);
        double wrap = 0, inside = 0;
        for (int y = 0; y < 64; ++y) {
            // Compares the wrap step (column 63 to column 0) with the step across the middle (31
            // to 32). The allowance is twice the inside step plus one level per row.
            wrap += std::abs(img->at(63, y)[0] - img->at(0, y)[0]);
            inside += std::abs(img->at(31, y)[0] - img->at(32, y)[0]);
        }
        EXPECT_LT(wrap, 2.0 * inside + 64);
    }
    const Image smudges = textures::make_smudges(64);
    EXPECT_EQ(smudges.width, 64);
    const Image cloud = textures::make_cloud(32);
    EXPECT_EQ(cloud.at(0, 0)[0], 0);
}

TEST_F(TextureArt, SmallLabelsKeepTheirCutAndHalfSizeDetailMaps) {
    const textures::Fonts fonts = fonts_->view();
    // Discs 2 and 14 are twelve apart, so they must share one cut in alpha while differing in
    // colour. The half-size maps come from 96×90 → 48×45 and 92×62 → 46×31.
    const textures::ArtMaps a = textures::make_print(2, fonts, {96, 90});
    const textures::ArtMaps b = textures::make_print(14, fonts, {96, 90});
    ASSERT_EQ(a.color.channels, 4);
    EXPECT_EQ(a.normal.width, 48);
    EXPECT_EQ(a.normal.height, 45);
    EXPECT_EQ(a.surface.width, 48);
    EXPECT_EQ(a.color.at(0, 0)[3], 0);      // outside the sheet
    EXPECT_EQ(a.color.at(24, 70)[3], 255);  // the left panel
    EXPECT_EQ(a.color.at(75, 40)[3], 0);    // under the shutter's window
    bool same_alpha = true;
    for (std::size_t i = 3; i < a.color.pixels.size(); i += 4) {
        same_alpha = same_alpha && a.color.pixels[i] == b.color.pixels[i];
    }
    EXPECT_TRUE(same_alpha);
    EXPECT_NE(a.color.pixels, b.color.pixels);

    const textures::ArtMaps s = textures::make_shutter(5, fonts, {92, 62});
    EXPECT_EQ(s.color.channels, 4);
    EXPECT_EQ(s.normal.width, 46);
    EXPECT_EQ(s.surface.height, 31);
}

TEST_F(TextureArt, DiscFilesAreTheSameBytesOnAnyThread) {
    const textures::Fonts fonts = fonts_->view();
    auto here = textures::make_disc_files(7, fonts, {64, 60}, {46, 32});
    ASSERT_TRUE(here.ok());
    // The six files come in catalogue order: print colour first and shutter surface last.
    ASSERT_EQ(here->size(), 6u);
    EXPECT_EQ((*here)[0].path, "scene/textures/print-7-color.png");
    EXPECT_EQ((*here)[5].path, "scene/textures/shutter-7-surface.png");
    std::vector<textures::OutputFile> there;
    // The worker opens its own FontSet from the shared bytes. An ASSERT inside the lambda returns
    // only from the lambda, leaving there empty, and the size check after join then fails.
    std::thread worker([&] {
        auto own = textures::FontSet::open(*font_bytes_);
        ASSERT_TRUE(own.ok());
        auto files = textures::make_disc_files(7, own->view(), {64, 60}, {46, 32});
        ASSERT_TRUE(files.ok());
        there = std::move(*files);
    });
    worker.join();
    ASSERT_EQ(there.size(), here->size());
    for (std::size_t i = 0; i < there.size(); ++i) {
        EXPECT_EQ(there[i].bytes, (*here)[i].bytes) << there[i].path;
    }
}

TEST(TextureCatalogue, NamesEveryPictureOnce) {
    const std::vector<std::string> paths = textures::output_paths();
    EXPECT_EQ(paths.size(), 150u);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
    EXPECT_EQ(paths.front(), "scene/textures/print-0-color.png");
    // Index 6 * 23 + 3 = 141 is disc 23, kind 3 (shutter ink), which shows that the per-disc kinds
    // come first, disc by disc in PER_DISC order.
    EXPECT_EQ(paths[6 * 23 + 3], "scene/textures/shutter-23-ink.png");
    // The three concrete JPEGs close the list.
    EXPECT_EQ(paths.back(), "textures/concrete-roughness.jpg");
}

}  // namespace
}  // namespace texture_tests
