/*
 * Uploads a known 4 x 4 picture into a three-level texture, runs the Mipmaps pass on it and reads
 * the lower levels back, checking that each texel is the 2 x 2 average of the level above, for
 * unorm, sRGB and half-float RGBA. The expectations are computed on the host with local half and
 * sRGB conversions. prepare builds a chain of steps per layer, generate records those steps into
 * an encoder, and the encoder is submitted before any read_back. Two further tests check the step
 * count per chain and the fatal error for a format that has no pipeline.
 */
#include "gpu/mipmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../gpu/gpu_fixture.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;

// IEEE half conversions for the exact values used here, independent of the renderer's own.
std::uint16_t to_half(float f) {
    std::uint32_t x;
    std::memcpy(&x, &f, 4);
    if (f == 0) {
        return static_cast<std::uint16_t>((x >> 16) & 0x8000);
    }
    // Rebiases the exponent from 127 to 15 and keeps the top 10 mantissa bits, truncating the
    // rest: 0.25 has exponent field 125, which becomes 13 and gives the half 0x3400.
    const std::uint32_t exp = ((x >> 23) & 0xFF) - 127 + 15;
    return static_cast<std::uint16_t>(((x >> 16) & 0x8000) | (exp << 10) | ((x >> 13) & 0x3FF));
}

float from_half(std::uint16_t h) {
    const int exp = (h >> 10) & 0x1F;
    const float mant = static_cast<float>(h & 0x3FF);
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    if (exp == 0) {
        // An exponent of 0 is subnormal: the mantissa times 2^-24, with no implicit leading one.
        return sign * mant * std::ldexp(1.0f, -24);
    }
    return sign * (1 + mant / 1024) * std::ldexp(1.0f, exp - 15);
}

double srgb_to_linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double linear_to_srgb(double c) {
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// A 4 x 4 level 0 whose 2 x 2 blocks differ, channel by channel.
double texel(int x, int y, int c) {
    const double values[] = {0.0, 0.25, 0.5, 1.0};
    // Within each 2 x 2 block, x + 2y covers four consecutive numbers, so every block holds each
    // value once. For the block at the origin in channel 0, the sums 0, 1, 2, 3 pick 0, 0.25, 0.5
    // and 1, which average 0.4375; the channel offset rotates which corner gets which value.
    return values[(x + 2 * y + c) % 4];
}

struct Case {
    WGPUTextureFormat format;
    std::uint32_t texel_bytes;
    double tolerance;  // 8-bit steps, or absolute for half floats
};

class MipChainTest : public ::testing::TestWithParam<Case> {};

TEST_P(MipChainTest, EachLevelAveragesTwoByTwoOfTheLevelAbove) {
    const Case c = GetParam();
    const bool half = c.format == WGPUTextureFormat_RGBA16Float;
    const bool srgb = c.format == WGPUTextureFormat_RGBA8UnormSrgb;
    const GpuContext ctx = t::make_context();
    const Mipmaps mipmaps(ctx);
    const GpuTexture texture = t::make_texture(ctx, 4, 4, c.format, 3);
    std::vector<std::uint8_t> bytes(16 * c.texel_bytes);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                const double v = texel(x, y, ch);
                // Index in channels, four per texel in row order; the half path doubles it because
                // each channel takes two bytes.
                const std::size_t at = (y * 4 + x) * 4 + ch;
                if (half) {
                    const std::uint16_t h = to_half(static_cast<float>(v));
                    std::memcpy(&bytes[at * 2], &h, 2);
                } else {
                    // Unorm bytes round to the nearest step, so 0.25 becomes 63.75, rounded to 64.
                    bytes[at] = static_cast<std::uint8_t>(std::lround(v * 255));
                }
            }
        }
    }
    t::upload(ctx, texture.get(), 4, 4, c.texel_bytes, bytes.data());
    const std::uint32_t layers[] = {0};
    const MipChain chain = mipmaps.prepare(ctx.device.get(), texture.get(), layers);
    ASSERT_EQ(chain.layers.size(), 1u);
    // Three levels give two steps, one for each level below level 0.
    EXPECT_EQ(chain.layers[0].size(), 2u);
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    mipmaps.generate(encoder.get(), chain, 0);
    t::submit(ctx, encoder.get());

    // Filtering happens in linear light: sRGB colour is decoded first, alpha never is.
    auto stored = [&](double v, int ch) {
        // An sRGB byte holds encoded colour, so the expectation decodes the byte actually stored,
        // not the exact value, before averaging in linear light.
        return srgb && ch < 3 ? srgb_to_linear(std::lround(v * 255) / 255.0) : v;
    };
    auto shown = [&](double v, int ch) { return srgb && ch < 3 ? linear_to_srgb(v) : v; };
    auto got = [&](const std::vector<std::uint8_t>& out, std::size_t at) {
        if (half) {
            std::uint16_t h;
            std::memcpy(&h, &out[at * 2], 2);
            return static_cast<double>(from_half(h));
        }
        return out[at] / 255.0;
    };
    // For the 8-bit formats, a tolerance of 1.01 steps lets the result land one step off the exact
    // average.
    const double tolerance = half ? c.tolerance : c.tolerance / 255;

    const auto out1 = t::read_back(ctx, texture.get(), 2, 2, c.texel_bytes, 1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                const double avg =
                    (stored(texel(2 * x, 2 * y, ch), ch) + stored(texel(2 * x + 1, 2 * y, ch), ch) +
                     stored(texel(2 * x, 2 * y + 1, ch), ch) +
                     stored(texel(2 * x + 1, 2 * y + 1, ch), ch)) / 4;
                EXPECT_NEAR(got(out1, (y * 2 + x) * 4 + ch), shown(avg, ch), tolerance)
                    << x << "," << y << " c" << ch;
            }
        }
    }
    // Only the half-float case reads level 2. There, the mean of all 16 texels is 7/16 in every
    // channel.
    if (half) {
        // Level 2 averages the whole picture (exact in half floats for these values).
        const auto out2 = t::read_back(ctx, texture.get(), 1, 1, c.texel_bytes, 2);
        for (int ch = 0; ch < 4; ++ch) {
            double sum = 0;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    sum += texel(x, y, ch);
                }
            }
            EXPECT_NEAR(got(out2, ch), sum / 16, c.tolerance) << "level 2 c" << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MipChainTest,
                         ::testing::Values(Case{WGPUTextureFormat_RGBA8Unorm, 4, 1.01},
                                           Case{WGPUTextureFormat_RGBA8UnormSrgb, 4, 1.01},
                                           Case{WGPUTextureFormat_RGBA16Float, 8, 1e-3}));

TEST(MipChain, StepCountsFollowTheLevels) {
    const GpuContext ctx = t::make_context();
    const Mipmaps mipmaps(ctx);
    const GpuTexture single = t::make_texture(ctx, 1, 1, WGPUTextureFormat_RGBA8Unorm);
    const std::uint32_t first[] = {0};
    // A 1 x 1 texture has a single level, so its chain has no steps. Below, a nine-level 256 x 144
    // texture gives eight.
    const MipChain one = mipmaps.prepare(ctx.device.get(), single.get(), first);
    ASSERT_EQ(one.layers.size(), 1u);
    EXPECT_TRUE(one.layers[0].empty());
    const GpuTexture target = t::make_texture(ctx, 256, 144, WGPUTextureFormat_RGBA16Float, 9);
    EXPECT_EQ(mipmaps.prepare(ctx.device.get(), target.get(), first).layers[0].size(), 8u);
}

// Both prepare and generate run inside the death block, so the test passes whichever of them ends
// the process, as long as it prints the expected message.
TEST(MipChainDeathTest, AFormatWithoutAPipelineIsFatal) {
    EXPECT_DEATH(
        {
            const GpuContext ctx = t::make_context();
            const Mipmaps mipmaps(ctx);
            const GpuTexture texture = t::make_texture(ctx, 4, 4, WGPUTextureFormat_RG16Float, 2);
            const std::uint32_t layers[] = {0};
            const MipChain chain = mipmaps.prepare(ctx.device.get(), texture.get(), layers);
            const GpuCommandEncoder encoder(
                wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
            mipmaps.generate(encoder.get(), chain, 0);
        },
        "no mipmap pipeline for Rg16Float");
}

}  // namespace
}  // namespace quorvanel::gpu
