/*
 * Tests the prefiltering of an equirectangular radiance picture into a cube texture of six
 * 256-texel faces and seven levels. picture_of builds a synthetic picture from a function of each
 * texel's direction, prefiltered runs create_environment inside a validation error scope and
 * checks the cube's shape, and read_layer with texel_at reads a face and level back and decodes
 * the half-float colours. The tests check a constant picture, axis colours, per-texel directions,
 * the level-roughness curve, the embedded default picture and the fatal messages for empty or
 * oversized pictures.
 */
#include "gpu/environment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "device_checks.h"
#include "half.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using testing::pop_validation;
using testing::read_layer;
using Colour = std::array<double, 3>;

// An equirectangular picture whose texel colour is a function of the texel centre's direction.
RadiancePicture picture_of(std::size_t w, std::size_t h,
                           const std::function<Colour(double, double, double)>& colour) {
    // Texels are appended row by row from the top, four halves each: the three colour channels,
    // then an alpha of 1.
    RadiancePicture p{w, h, {}};
    for (std::size_t row = 0; row < h; ++row) {
        for (std::size_t col = 0; col < w; ++col) {
            // Texel (col, row) sits at s = (col + ½)/w and, rows top down, t = 1 − (row + ½)/h.
            const double phi = ((col + 0.5) / w - 0.5) * 2 * M_PI;
            // phi spans −π to π across the columns and theta spans +π/2 at the top row to −π/2 at
            // the bottom, so y is up; for w = 64, column 0 gives phi = (0.5/64 − 0.5)·2π ≈ −3.093.
            const double theta = (0.5 - (row + 0.5) / h) * M_PI;
            const Colour c = colour(std::cos(theta) * std::cos(phi), std::sin(theta),
                                    std::cos(theta) * std::sin(phi));
            for (double v : c) {
                p.texels.push_back(half_from_float(static_cast<float>(v)));
            }
            p.texels.push_back(half_from_float(1.0f));
        }
    }
    return p;
}

// A read-back level holds four two-byte halves per texel with a row stride of size texels, and
// alpha is skipped; for size 4, texel (2, 2), channel 0 starts at byte ((2·4 + 2)·4 + 0)·2 = 80.
Colour texel_at(const std::vector<std::uint8_t>& level, std::uint32_t size, std::uint32_t x,
                std::uint32_t y) {
    Colour c;
    for (int ch = 0; ch < 3; ++ch) {
        std::uint16_t bits;
        // Copying the two bytes avoids reading a uint16 through a byte pointer that may be
        // misaligned.
        std::memcpy(&bits, &level[((y * size + x) * 4 + ch) * 2], 2);
        c[ch] = half_to_float(bits);
    }
    return c;
}

GpuTexture prefiltered(const GpuContext& ctx, const RadiancePicture& picture) {
    const Mipmaps mipmaps(ctx);
    // The scope opened here is closed by pop_validation below, so any validation error from the
    // creation fails the test.
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    // CopySrc usage is what lets read_layer copy faces back to the CPU.
    GpuTexture cube = create_environment(ctx, mipmaps, picture, WGPUTextureUsage_CopySrc);
    EXPECT_EQ(pop_validation(ctx), "");
    EXPECT_EQ(wgpuTextureGetWidth(cube.get()), 256u);
    EXPECT_EQ(wgpuTextureGetDepthOrArrayLayers(cube.get()), 6u);
    // Seven levels run from 256 down to 256 >> 6 = 4 texels per side.
    EXPECT_EQ(wgpuTextureGetMipLevelCount(cube.get()), 7u);
    return cube;
}

// The GGX average of a constant is that constant: every texel of every face and level.
TEST(EnvironmentPrefilter, AConstantStaysConstantOnAllFortyTwoFaceLevels) {
    const GpuContext ctx = t::make_context();
    const Colour constant = {0.5, 0.25, 2.0};
    const GpuTexture cube =
        prefiltered(ctx, picture_of(64, 32, [&](double, double, double) { return constant; }));
    for (std::uint32_t level = 0; level < 7; ++level) {
        const std::uint32_t size = 256 >> level;
        for (std::uint32_t face = 0; face < 6; ++face) {
            const auto texels = read_layer(ctx, cube.get(), level, face, 8);
            int wrong = 0;
            for (std::uint32_t y = 0; y < size; ++y) {
                for (std::uint32_t x = 0; x < size; ++x) {
                    const Colour c = texel_at(texels, size, x, y);
                    for (int ch = 0; ch < 3; ++ch) {
                        // The tolerance is relative to the channel, e.g. 0.004 for the blue 2.0,
                        // and each channel out of tolerance adds one to the count.
                        wrong += std::abs(c[ch] - constant[ch]) > 2e-3 * constant[ch];
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << "level " << level << " face " << face;
        }
    }
}

// Faces +X, −X, +Y, −Y, +Z, −Z in layer order; each gets the colour of its axis.
constexpr Colour AXIS_COLOURS[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                    {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};

// The largest absolute component picks the axis, with ties going to x and then y; a negative sign
// picks the odd entry, so (0.2, −0.9, 0.1) gives axis 1, index 3, {1, 1, 0}.
Colour axis_colour(double x, double y, double z) {
    const double a[3] = {std::abs(x), std::abs(y), std::abs(z)};
    const int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : (a[1] >= a[2] ? 1 : 2);
    const double along = axis == 0 ? x : (axis == 1 ? y : z);
    return AXIS_COLOURS[2 * axis + (along < 0 ? 1 : 0)];
}

TEST(EnvironmentPrefilter, EachFaceTakesTheColourOfItsAxis) {
    const GpuContext ctx = t::make_context();
    const GpuTexture cube = prefiltered(ctx, picture_of(512, 256, axis_colour));
    for (std::uint32_t face = 0; face < 6; ++face) {
        const auto texels = read_layer(ctx, cube.get(), 0, face, 8);
        // The inner part of the face, clear of the blend at the face borders.
        int wrong = 0;
        // Every fourth texel from 32 to 220 is sampled, leaving a 32-texel margin on each side.
        for (std::uint32_t y = 32; y < 224; y += 4) {
            for (std::uint32_t x = 32; x < 224; x += 4) {
                const Colour c = texel_at(texels, 256, x, y);
                for (int ch = 0; ch < 3; ++ch) {
                    wrong += std::abs(c[ch] - AXIS_COLOURS[face][ch]) > 0.01;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "face " << face;
        // Even the roughest level keeps its axis colour ahead at the face centre.
        const auto roughest = read_layer(ctx, cube.get(), 6, face, 8);
        // Level 6 is 4 × 4, so (2, 2) is the texel just past the face centre.
        const Colour centre = texel_at(roughest, 4, 2, 2);
        // Only the order is checked: each channel that is 0 in the face colour must stay below
        // each channel that is 1.
        for (int ch = 0; ch < 3; ++ch) {
            if (AXIS_COLOURS[face][ch] == 0) {
                for (int other = 0; other < 3; ++other) {
                    if (AXIS_COLOURS[face][other] == 1) {
                        EXPECT_LT(centre[ch], centre[other]) << "face " << face;
                    }
                }
            }
        }
    }
}

// Orientation within a face: level 0 holds the direction of each texel, from the face table.
TEST(EnvironmentPrefilter, LevelZeroTexelsLookAlongTheirFaceDirections) {
    const GpuContext ctx = t::make_context();
    // The picture stores each direction as its colour, so level 0 should show every texel's
    // normalised direction.
    const GpuTexture cube = prefiltered(ctx, picture_of(512, 256, [](double x, double y, double z) {
                                            return Colour{x, y, z};
                                        }));
    for (std::uint32_t face = 0; face < 6; ++face) {
        const auto texels = read_layer(ctx, cube.get(), 0, face, 8);
        for (std::uint32_t y : {16u, 100u, 200u}) {
            for (std::uint32_t x : {24u, 128u, 230u}) {
                const double u = (x + 0.5) / 256 * 2 - 1;
                const double v = (y + 0.5) / 256 * 2 - 1;
                // The unnormalised direction per face in layer order; for face 0 at texel (128,
                // 128), u = v ≈ 0.0039, giving about (1, −0.0039, −0.0039).
                const Colour table[6] = {{1, -v, -u}, {-1, -v, u}, {u, 1, v},
                                         {u, -1, -v}, {u, -v, 1},  {-u, -v, -1}};
                const Colour& d = table[face];
                const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const Colour c = texel_at(texels, 256, x, y);
                for (int ch = 0; ch < 3; ++ch) {
                    // The 0.02 margin absorbs half precision and the sampling of the
                    // equirectangular picture.
                    EXPECT_NEAR(c[ch], d[ch] / length, 0.02)
                        << "face " << face << " texel " << x << "," << y << " c" << ch;
                }
            }
        }
    }
}

TEST(EnvironmentPrefilter, LevelRoughnessFollowsTheCurve) {
    const double expected[7] = {0, 0.0871, 0.1835, 0.2929, 0.4226, 0.5918, 1.0};
    for (std::uint32_t level = 0; level < 7; ++level) {
        EXPECT_NEAR(prefilter_roughness(level), expected[level], 1e-4) << level;
        // The part shaders' inverse, 6·r·(2 − r), gives the level back.
        const double r = prefilter_roughness(level);
        // For level 6, r = 1 gives 6·1·1 = 6; for level 1, r ≈ 0.0871 gives about 6·0.0871·1.9129
        // ≈ 1.
        EXPECT_NEAR(6 * r * (2 - r), level, 1e-5);
    }
}

TEST(EnvironmentPrefilter, TheEmbeddedStudioPrefiltersWithoutValidationErrors) {
    const GpuContext ctx = t::make_context();
    const Mipmaps mipmaps(ctx);
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    const GpuTexture cube = create_environment(ctx, mipmaps);
    // Waiting for the device before popping the scope lets work queued by the creation finish
    // before its errors are collected.
    ctx.wait_idle();
    EXPECT_EQ(pop_validation(ctx), "");
    EXPECT_EQ(wgpuTextureGetMipLevelCount(cube.get()), 7u);
}

TEST(EnvironmentPrefilterDeathTest, EmptyOrOversizedPicturesAreFatal) {
    // Each block builds its own context because the death statement runs in a child process; the
    // parentheses in the expected message are escaped for the regex.
    EXPECT_DEATH(
        {
            const GpuContext ctx = t::make_context();
            const Mipmaps mipmaps(ctx);
            create_environment(ctx, mipmaps, RadiancePicture{0, 512, {}});
        },
        "the environment picture is empty \\(0x512\\)");
    EXPECT_DEATH(
        {
            const GpuContext ctx = t::make_context();
            const Mipmaps mipmaps(ctx);
            const std::size_t wide = std::size_t{ctx.max_texture_size()} + 1;
            create_environment(ctx, mipmaps,
                               RadiancePicture{wide, 1, std::vector<std::uint16_t>(wide * 4)});
        },
        "the environment picture of [0-9]+x1 is larger than this GPU's texture limit of");
}

}  // namespace
}  // namespace quorvanel::gpu
