/*
 * Checks decode_image on PNG, JPEG and WebP files written by the test encoders. Each case builds
 * its picture from expected(), encodes it, decodes it and compares the RGBA8 output pixel by
 * pixel. PNG runs over each colour type and depth as a parameterised suite, lossless WebP must
 * match exactly, and JPEG must match within a small tolerance. A set of damaged files must fail
 * with a message that starts with the format's name.
 */
#include <korvanta/images.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

#include "encoders.h"

namespace korvanta {
namespace {

namespace t = korvanta::testing;

constexpr std::uint32_t W = 5;  // odd sizes catch row-stride mistakes
constexpr std::uint32_t H = 3;

// The expected RGBA of pixel (x, y); every channel differs between pixels and from the others.
std::uint8_t expected(std::uint32_t x, std::uint32_t y, int c) {
    // The result wraps modulo 256: pixel (4, 2), channel 3 gives 68 + 122 + 249 + 5 = 444, which
    // is stored as 188.
    return static_cast<std::uint8_t>(17 * x + 61 * y + 83 * c + 5);
}

struct PngCase {
    const char* name;
    t::PngSpec spec;
};

class PngDecoding : public ::testing::TestWithParam<PngCase> {};

// Each colour type and depth is written from the expected picture reduced to that type's
// channels, so the decoded RGBA follows from the type alone.
TEST_P(PngDecoding, ExpandsEveryColourTypeToRgba8) {
    const t::PngSpec spec = GetParam().spec;
    const bool grey =
        spec.colour_type == PNG_COLOR_TYPE_GRAY || spec.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA;
    const bool alpha =
        spec.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA || spec.colour_type == PNG_COLOR_TYPE_RGBA;
    const bool palette = spec.colour_type == PNG_COLOR_TYPE_PALETTE;
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> colours;
    // At 16 bits the high byte carries the value and a different low byte follows it, so only a
    // decoder that keeps the high byte gets the expected value back.
    auto put = [&](std::uint8_t v) {
        samples.push_back(v);
        if (spec.bit_depth == 16) {
            samples.push_back(static_cast<std::uint8_t>(v ^ 0x5A));  // low byte, dropped
        }
    };
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            if (palette) {
                // Each pixel gets its own palette entry holding its expected RGBA, so the indices
                // run from 0 to 14 for the 5 × 3 picture.
                samples.push_back(static_cast<std::uint8_t>(y * W + x));
                for (int c = 0; c < 4; ++c) {
                    colours.push_back(expected(x, y, c));
                }
                continue;
            }
            // Grey types store only channel 0's value, which the decoder must repeat in R, G and
            // B.
            for (int c = 0; c < (grey ? 1 : 3); ++c) {
                put(expected(x, y, c));
            }
            if (alpha) {
                put(expected(x, y, 3));
            }
        }
    }
    const auto file = t::encode_png(spec, W, H, samples, colours);
    const Result<Rgba8Image> image = decode_image(file);
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, W);
    ASSERT_EQ(image->height, H);
    ASSERT_EQ(image->pixels.size(), W * H * 4);
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Alpha is the stored value for types with alpha or a palette and 255 otherwise;
                // the colour channels repeat channel 0 for grey.
                const std::uint8_t want = c == 3 ? (alpha || palette ? expected(x, y, 3) : 255)
                                                 : expected(x, y, grey ? 0 : c);
                EXPECT_EQ(image->pixels[(y * W + x) * 4 + c], want)
                    << "pixel " << x << "," << y << " channel " << c;
            }
        }
    }
}

// Each case names a colour type along with its depth, interlacing and gamma chunk; the name field
// becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Types, PngDecoding,
    ::testing::Values(PngCase{"rgba", {PNG_COLOR_TYPE_RGBA}}, PngCase{"rgb", {PNG_COLOR_TYPE_RGB}},
                      PngCase{"grey", {PNG_COLOR_TYPE_GRAY}},
                      PngCase{"grey_alpha", {PNG_COLOR_TYPE_GRAY_ALPHA}},
                      PngCase{"palette", {PNG_COLOR_TYPE_PALETTE}},
                      PngCase{"rgb16", {PNG_COLOR_TYPE_RGB, 16}},
                      PngCase{"rgba16", {PNG_COLOR_TYPE_RGBA, 16}},
                      PngCase{"interlaced", {PNG_COLOR_TYPE_RGBA, 8, true}},
                      PngCase{"gamma_is_not_applied", {PNG_COLOR_TYPE_RGB, 8, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::uint8_t> rgba_pattern() {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            for (int c = 0; c < 4; ++c) {
                // No alpha 0: a lossless encoder may change the colour under it.
                rgba.push_back(c == 3 ? static_cast<std::uint8_t>(expected(x, y, 3) | 1)
                                      : expected(x, y, c));
            }
        }
    }
    return rgba;
}

TEST(WebpDecoding, LosslessPictureComesBackExactly) {
    const auto rgba = rgba_pattern();
    const Result<Rgba8Image> image = decode_image(t::encode_webp_lossless(W, H, rgba));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, W);
    EXPECT_EQ(image->height, H);
    // Lossless coding with no zero alpha must return every byte unchanged.
    EXPECT_EQ(image->pixels, rgba);
}

// JPEG is lossy: flat 8 x 8 blocks of one colour come back within a step or two.
TEST(JpegDecoding, ColourAndGreyDecodeToOpaqueRgba) {
    // A 16 × 8 picture holds two 8 × 8 blocks, each of one flat colour, so the lossy coding has
    // little detail to lose.
    constexpr std::uint32_t w = 16;
    constexpr std::uint32_t h = 8;
    const std::uint8_t left[3] = {200, 40, 90};
    const std::uint8_t right[3] = {10, 150, 250};
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> grey;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* c = x < 8 ? left : right;
            rgb.insert(rgb.end(), c, c + 3);
            grey.push_back(x < 8 ? 30 : 220);
        }
    }
    const Result<Rgba8Image> colour = decode_image(t::encode_jpeg(w, h, 3, rgb));
    ASSERT_TRUE(colour) << colour.error();
    ASSERT_EQ(colour->width, w);
    ASSERT_EQ(colour->height, h);
    const Result<Rgba8Image> mono = decode_image(t::encode_jpeg(w, h, 1, grey));
    ASSERT_TRUE(mono) << mono.error();
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t at = (y * w + x) * 4;
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(colour->pixels[at + c], rgb[(y * w + x) * 3 + c], 2);
                // A grey picture must come back with the grey value in all three colour channels
                // and an alpha of 255.
                EXPECT_NEAR(mono->pixels[at + c], grey[y * w + x], 1);
            }
            EXPECT_EQ(colour->pixels[at + 3], 255);
            EXPECT_EQ(mono->pixels[at + 3], 255);
        }
    }
}

struct BrokenCase {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* error;  // the start of the error text
};

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> file, std::size_t keep) {
    file.resize(keep);
    return file;
}

std::vector<BrokenCase> broken_cases() {
    // A valid file of each format is built first and then damaged by cutting it short or flipping
    // bytes.
    const auto png = t::encode_png({PNG_COLOR_TYPE_RGBA}, W, H, rgba_pattern());
    std::vector<std::uint8_t> bad_crc = png;
    // After the 8-byte signature, the 4-byte length and the 4-byte chunk type, the 13 header bytes
    // end at byte 28, so byte 30 lies in the header chunk's CRC.
    bad_crc[30] ^= 0xFF;  // inside the header chunk
    std::vector<std::uint8_t> rgb(16 * 16 * 3, 128);
    const auto jpeg = t::encode_jpeg(16, 16, 3, rgb);
    const auto webp = t::encode_webp_lossless(W, H, rgba_pattern());
    // Empty and text inputs match no signature and get the generic message; each cut file keeps
    // enough bytes to be recognised, so its message names the format.
    return {
        {"empty", {}, "not a PNG, JPEG or WebP picture"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PNG, JPEG or WebP picture"},
        {"png_signature_only", cut(png, 8), "PNG: "},
        {"png_truncated", cut(png, png.size() - 20), "PNG: "},
        {"png_bad_crc", bad_crc, "PNG: "},
        {"jpeg_truncated", cut(jpeg, jpeg.size() / 2), "JPEG: "},
        {"jpeg_header_only", cut(jpeg, 4), "JPEG: "},
        {"webp_truncated", cut(webp, webp.size() - 4), "WebP: "},
    };
}

TEST(BrokenPictures, AreErrorsNamingTheFormat) {
    for (const BrokenCase& c : broken_cases()) {
        const Result<Rgba8Image> image = decode_image(c.file);
        ASSERT_FALSE(image) << c.name;
        // rfind at position 0 tests that the error starts with the expected text.
        EXPECT_EQ(image.error().rfind(c.error, 0), 0u) << c.name << ": " << image.error();
    }
}

}  // namespace
}  // namespace korvanta
