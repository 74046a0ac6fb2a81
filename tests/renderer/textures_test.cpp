/*
 * Tests the texture-building helpers from the CPU up to the GPU. The CPU tests cover
 * premultiplying colour by alpha, the fixed ordering of baked image sources, and decoding that
 * gives the same result for any worker count. The GPU tests build mip-chained texture arrays and
 * the full scene set inside a validation error scope and expect pop_validation to return an empty
 * string. Death tests check the fatal messages for missing files, non-image files, empty layer
 * lists and layers of unequal size.
 */
#include "gpu/textures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "device_checks.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using testing::pop_validation;
using testing::read_layer;

TEST(Premultiply, RoundsColourTimesAlphaOverEveryByteValue) {
    struct Row {
        std::array<std::uint8_t, 4> in, out;
    };
    // With alpha 128, 200 * 128 / 255 ≈ 100.4 rounds to 100, and 50 gives 25.1, which rounds to
    // 25; alpha itself is kept. Alpha 255 leaves colour unchanged, and alpha 0 zeroes it.
    const Row rows[] = {
        {{200, 100, 50, 128}, {100, 50, 25, 128}},
        {{200, 100, 50, 255}, {200, 100, 50, 255}},
        {{200, 100, 50, 0}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        std::array<std::uint8_t, 4> px = row.in;
        premultiply(px);
        EXPECT_EQ(px, row.out);
    }
    std::vector<std::uint8_t> all;
    // Builds 65,536 pixels, one per (colour, alpha) pair, with the colour in red only; pixel a *
    // 256 + c holds colour c and alpha a.
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            all.insert(all.end(),
                       {static_cast<std::uint8_t>(c), 0, 0, static_cast<std::uint8_t>(a)});
        }
    }
    premultiply(all);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            // Rounds to nearest: c = 1, a = 128 gives 0.502, so 1. ASSERT stops at the first
            // mismatch and prints the pair.
            ASSERT_EQ(all[(a * 256 + c) * 4], std::lround(c * a / 255.0)) << c << " " << a;
        }
    }
}

TEST(BakedImageSources, ListSixPerDiscThenTheSharedSix) {
    // With 24 discs, 24 * 6 = 144 per-disc sources come first, then six shared ones, for 150.
    const auto sources = baked_image_sources(24);
    ASSERT_EQ(sources.size(), 150u);
    struct Row {
        std::size_t index;
        const char* path;
        bool premultiplied;
    };
    // Each disc's six run as print colour, normal, surface, then shutter ink, normal, surface.
    // Index 66 = 11 * 6 is print-11-color, and 143 = 23 * 6 + 5 is shutter-23-surface. Only print
    // colour is premultiplied.
    const Row rows[] = {
        {0, "scene/textures/print-0-color.png", true},
        {1, "scene/textures/print-0-normal.png", false},
        {2, "scene/textures/print-0-surface.png", false},
        {3, "scene/textures/shutter-0-ink.png", false},
        {4, "scene/textures/shutter-0-normal.png", false},
        {5, "scene/textures/shutter-0-surface.png", false},
        {66, "scene/textures/print-11-color.png", true},
        {143, "scene/textures/shutter-23-surface.png", false},
        {144, "scene/textures/clamp.png", false},
        {145, "scene/textures/smudges.png", false},
        {146, "scene/textures/cloud.png", false},
        {147, "textures/concrete-diffuse.jpg", false},
        {148, "textures/concrete-normal.jpg", false},
        {149, "textures/concrete-roughness.jpg", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(sources[row.index].path, row.path);
        EXPECT_EQ(sources[row.index].premultiplied, row.premultiplied) << row.path;
    }
}

// Which thread decodes a picture must not matter: one worker, a few, and one per picture agree.
TEST(BakedImageDecoding, PoolSizeDoesNotChangeTheResults) {
    // Two discs give 2 * 6 + 6 = 18 sources.
    const auto sources = baked_image_sources(2);
    const auto one = decode_baked_images(sources, 1);
    ASSERT_EQ(one.size(), sources.size());
    // Three workers, one worker per source, and a worker count of 0 must each give the same images
    // as one worker.
    for (std::size_t workers : {std::size_t{3}, sources.size(), std::size_t{0}}) {
        const auto many = decode_baked_images(sources, workers);
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(many[i].width, one[i].width) << sources[i].path;
            EXPECT_EQ(many[i].height, one[i].height) << sources[i].path;
            EXPECT_TRUE(many[i].pixels == one[i].pixels) << sources[i].path << " " << workers;
        }
    }
    // The colour print is premultiplied: no colour channel above its alpha.
    const BakedImage& colour = one[0];
    for (std::size_t i = 0; i < colour.pixels.size(); i += 4) {
        ASSERT_LE(std::max({colour.pixels[i], colour.pixels[i + 1], colour.pixels[i + 2]}),
                  colour.pixels[i + 3]);
    }
}

TEST(BakedImageDecodingDeathTest, MissingOrUndecodableFilesAreFatal) {
    const BakedImageSource missing[] = {{"scene/textures/no-such-picture.png", false}};
    // The second argument to EXPECT_DEATH is matched as a regular expression against the dying
    // process's stderr.
    EXPECT_DEATH(decode_baked_images(missing),
                 "the asset scene/textures/no-such-picture.png isn't embedded");
    // scene.json is a file that exists but is not an image, so it reaches the decoding failure
    // rather than the missing-asset one.
    const BakedImageSource text[] = {{"scene/scene.json", false}};
    EXPECT_DEATH(decode_baked_images(text),
                 "a baked image doesn't decode: not a PNG, JPEG or WebP");
}

// An image of w * h copies of one RGBA pixel, row by row.
BakedImage flat(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
    BakedImage image{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) {
        image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
    }
    return image;
}

// Flat layers stay flat down the chain, so every level of every layer shows its own colour:
// a write into the wrong layer or a chain drawn from the wrong layer shows here.
TEST(TextureArray, EveryLayerGetsItsPictureAndAFullChain) {
    const GpuContext ctx = t::make_context();
    const Mipmaps mipmaps(ctx);
    // An 8x4 image gives levels 8x4, 4x2, 2x1 and 1x1, so four in all.
    const BakedImage a = flat(8, 4, {255, 0, 0, 255});
    const BakedImage b = flat(8, 4, {0, 128, 255, 64});
    const BakedImage* layers[] = {&a, &b};
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    const GpuTexture texture =
        create_texture_array(ctx.device.get(), ctx.queue.get(), mipmaps, encoder.get(), "test",
                             layers, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_CopySrc);
    t::submit(ctx, encoder.get());
    EXPECT_EQ(pop_validation(ctx), "");
    ASSERT_EQ(wgpuTextureGetMipLevelCount(texture.get()), 4u);
    ASSERT_EQ(wgpuTextureGetDepthOrArrayLayers(texture.get()), 2u);
    for (std::uint32_t layer = 0; layer < 2; ++layer) {
        for (std::uint32_t level = 0; level < 4; ++level) {
            const auto texels = read_layer(ctx, texture.get(), level, layer, 4);
            const BakedImage& want = *layers[layer];
            for (std::size_t i = 0; i < texels.size(); ++i) {
                // Every texel of a flat layer should equal the same four bytes at every level. A
                // tolerance of 1 allows rounding in the downsampling.
                ASSERT_NEAR(texels[i], want.pixels[i % 4], 1)
                    << "layer " << layer << " level " << level;
            }
        }
    }
}

TEST(TextureArray, LevelCountFollowsTheLongerSide) {
    const GpuContext ctx = t::make_context();
    const Mipmaps mipmaps(ctx);
    struct Row {
        std::uint32_t w, h, levels;
    };
    // Levels are floor(log2(longer side)) + 1: 648 lies in [512, 1024), giving 10; 229 lies in
    // [128, 256), giving 8; 1 gives 1.
    for (const Row& row : {Row{1, 1, 1}, Row{648, 612, 10}, Row{229, 157, 8}}) {
        const BakedImage image = flat(row.w, row.h, {1, 2, 3, 4});
        const BakedImage* layers[] = {&image};
        const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
        const GpuTexture texture =
            create_texture_array(ctx.device.get(), ctx.queue.get(), mipmaps, encoder.get(), "test",
                                 layers, WGPUTextureFormat_RGBA8Unorm);
        EXPECT_EQ(wgpuTextureGetMipLevelCount(texture.get()), row.levels) << row.w << "x" << row.h;
    }
}

TEST(TextureArrayDeathTest, EmptyListsAndMismatchedLayersAreFatal) {
    // The context is made inside the lambda, so all GPU work happens in the death test's child
    // process.
    auto build = [](std::span<const BakedImage* const> layers) {
        const GpuContext ctx = t::make_context();
        const Mipmaps mipmaps(ctx);
        const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
        create_texture_array(ctx.device.get(), ctx.queue.get(), mipmaps, encoder.get(),
                             "print colour", layers, WGPUTextureFormat_RGBA8UnormSrgb);
    };
    // The message names the label passed in, "print colour".
    EXPECT_DEATH(build({}), "print colour has images");
    const BakedImage big = flat(8, 4, {0, 0, 0, 255});
    const BakedImage small = flat(4, 4, {0, 0, 0, 255});
    const BakedImage* layers[] = {&big, &small};
    // The layers are 8x4 and 4x4; the message names the format and the first layer's size.
    EXPECT_DEATH(build(layers), "every layer of Rgba8UnormSrgb is 8x4");
}

TEST(SceneTextures, BuildFromTheEmbeddedPicturesWithoutValidationErrors) {
    const GpuContext ctx = t::make_context();
    const Mipmaps mipmaps(ctx);
    const SceneImages images = decode_scene_images(24);
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    const SceneTextures textures =
        create_scene_textures(ctx.device.get(), ctx.queue.get(), mipmaps, encoder.get(), images);
    t::submit(ctx, encoder.get());
    // Waits so that the mipmap work recorded into the encoder has run before the scope is popped.
    ctx.wait_idle();
    EXPECT_EQ(pop_validation(ctx), "");
    struct Row {
        const SceneTextures::Entry& entry;
        std::uint32_t w, h, layers;
        WGPUTextureFormat format;
    };
    // Normal and surface maps are half the colour size: 648 / 2 = 324 and 612 / 2 = 306, and
    // likewise 458 / 2 = 229 and 314 / 2 = 157. Colour pictures are Srgb and data maps are plain
    // Unorm.
    const Row rows[] = {
        {textures.print_colour, 648, 612, 24, WGPUTextureFormat_RGBA8UnormSrgb},
        {textures.print_normal, 324, 306, 24, WGPUTextureFormat_RGBA8Unorm},
        {textures.print_surface, 324, 306, 24, WGPUTextureFormat_RGBA8Unorm},
        {textures.shutter_ink, 458, 314, 24, WGPUTextureFormat_RGBA8UnormSrgb},
        {textures.shutter_normal, 229, 157, 24, WGPUTextureFormat_RGBA8Unorm},
        {textures.shutter_surface, 229, 157, 24, WGPUTextureFormat_RGBA8Unorm},
        {textures.clamp, 1024, 1024, 1, WGPUTextureFormat_RGBA8UnormSrgb},
        {textures.smudges, 1024, 1024, 1, WGPUTextureFormat_RGBA8Unorm},
        {textures.concrete_diffuse, 2048, 2048, 1, WGPUTextureFormat_RGBA8UnormSrgb},
        {textures.concrete_normal, 2048, 2048, 1, WGPUTextureFormat_RGBA8Unorm},
        {textures.concrete_roughness, 2048, 2048, 1, WGPUTextureFormat_RGBA8Unorm},
        {textures.cloud, 256, 256, 1, WGPUTextureFormat_RGBA8Unorm},
    };
    for (const Row& row : rows) {
        WGPUTexture texture = row.entry.texture.get();
        EXPECT_EQ(wgpuTextureGetWidth(texture), row.w);
        EXPECT_EQ(wgpuTextureGetHeight(texture), row.h);
        EXPECT_EQ(wgpuTextureGetDepthOrArrayLayers(texture), row.layers);
        EXPECT_EQ(wgpuTextureGetFormat(texture), row.format);
        // Each entry must also carry a non-null view.
        EXPECT_TRUE(row.entry.view);
    }
}

}  // namespace
}  // namespace quorvanel::gpu
