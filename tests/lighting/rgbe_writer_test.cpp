/*
 * Checks the RGBE encoder against hand-worked bytes, then round-trips whole pictures through
 * write_radiance and the renderer's read_radiance. The round trip compares each half-float channel
 * with what the reader's conversion gives for that pixel's own encoding.
 */
#include <environment/rgbe_writer.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <half.h>
#include <radiance.h>

namespace environment {
namespace {

// Inverts the convention under test: mantissa 128 at exponent 129 gives 128·2/255 ≈ 1.0039, so a
// decoded value is within 1/255 of the input, not equal to it.
double decode(std::uint8_t mantissa, std::uint8_t exponent) {
    return mantissa * std::ldexp(1.0, exponent - 128) / 255.0;
}

TEST(EncodeRgbe, UsesTheMantissaOver255Convention) {
    struct Case {
        float r, g, b;
        std::array<std::uint8_t, 4> expected;
    };
    // Bytes are the r, g, b mantissas, then the shared exponent. A negative channel becomes 0
    // while the others keep their scale, and a value too small for any exponent gives all zeros.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, {128, 128, 128, 129}},  // 1 = 127.5·2/255, rounded up
        {0.5f, 0.25f, 0.0f, {128, 64, 0, 128}},   {255.0f / 256.0f, 0.0f, 0.0f, {254, 0, 0, 128}},
        {0.0f, 0.0f, 0.0f, {0, 0, 0, 0}},         {1e-35f, 0.0f, 0.0f, {0, 0, 0, 0}},
        {-1.0f, 2.0f, 0.0f, {0, 128, 0, 130}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_rgbe(c.r, c.g, c.b), c.expected) << c.r << " " << c.g << " " << c.b;
    }
    // The largest channel's mantissa is 128 … 255, so it keeps 1/255 of its value.
    for (const float v : {0.013f, 0.7f, 3.3f, 47.0f, 1234.5f}) {
        // Green at a third of red never picks the exponent, so only red's precision is measured.
        const auto p = encode_rgbe(v, v / 3, 0.0f);
        EXPECT_NEAR(decode(p[0], p[3]), v, v / 255.0) << v;
        EXPECT_GE(p[0], 128);
    }
}

// A picture with runs longer than 127, literal stretches longer than 128 and short repeats reads
// back through the renderer's reader with every pixel as encoded.
TEST(WriteRadiance, RoundTripsThroughTheReader) {
    // Width 7 is always written raw. Width 300 crosses the 127-pixel run and 128-byte literal
    // limits.
    for (const int width : {7, 8, 300}) {
        SCOPED_TRACE(width);
        const int height = 3;
        std::vector<float> rgb;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Rows 0 and 2 are flat 0.25 up to x = 200 and vary after it. Row 1 varies
                // throughout, with blue zeroed every seventh pixel to break runs.
                const bool flat = x < 200 && y != 1;
                const float v =
                    flat ? 0.25f : 0.01f + static_cast<float>((x * 37 + y * 11) % 97) * (x % 3 + 1);
                rgb.insert(rgb.end(), {v, v * 0.5f, !flat && x % 7 == 0 ? 0.0f : v * 2.0f});
            }
        }
        const std::vector<std::uint8_t> file = write_radiance(width, height, rgb);
        const std::string start(file.begin(), file.begin() + 10);
        EXPECT_EQ(start, "#?RADIANCE");
        const auto picture = quorvanel::read_radiance(file);
        ASSERT_TRUE(picture.ok()) << picture.error();
        ASSERT_EQ(picture->width, static_cast<std::size_t>(width));
        ASSERT_EQ(picture->height, static_cast<std::size_t>(height));
        for (int k = 0; k < width * height; ++k) {
            // The expected texel comes from re-encoding the input, so the test holds the written
            // bytes to the encoder and the reader's decode, not to the float input.
            const auto p = encode_rgbe(rgb[k * 3], rgb[k * 3 + 1], rgb[k * 3 + 2]);
            for (int c = 0; c < 3; ++c) {
                // The reader's conversion: f32 mantissa times f32 2^(E - 128)/255.
                const float expected =
                    static_cast<float>(p[c]) * (std::ldexp(1.0f, p[3] - 128) / 255.0f);
                ASSERT_EQ(picture->texels[k * 4 + c], quorvanel::half_from_float(expected))
                    << "pixel " << k << " channel " << c;
            }
        }
        // The bound is three quarters of the raw size: 300 · 3 · 4 = 3600 bytes, so under 2700.
        if (width == 300) {
            // Flat stretches compress: runs, not 4 bytes a pixel.
            EXPECT_LT(file.size(), static_cast<std::size_t>(width * height * 4) * 3 / 4);
        }
    }
}

}  // namespace
}  // namespace environment
