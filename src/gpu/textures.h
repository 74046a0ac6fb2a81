// The scene's pictures: decoded from the embedded PNG and JPEG files on a bounded pool of threads,
// then uploaded as 2-D texture arrays (a layer per disc, or one layer) whose mip chains are drawn
// on the GPU. Decoding may run on any thread; everything GPU runs on the main thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <korvanta/assets.h>
#include <korvanta/gpu/handles.h>

#include "gpu/mipmaps.h"

namespace quorvanel::gpu {

// width·height·4 bytes of 8-bit RGBA, rows top to bottom, no padding.
struct BakedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

struct BakedImageSource {
    std::string path;  // of the embedded file
    bool premultiplied = false;
};

// The 6·D + 6 pictures in decoding order: per disc print colour (premultiplied), print normal,
// print surface, shutter ink, shutter normal, shutter surface; then clamp, smudges, cloud and the
// three concrete maps.
std::vector<BakedImageSource> baked_image_sources(std::size_t discs);

// Each of R, G and B becomes ⌊(c·a + 127) / 255⌋, c·a/255 rounded; alpha stays.
void premultiply(std::span<std::uint8_t> rgba);

// Decodes a PNG or JPEG file into RGBA; a file that doesn't decode is fatal.
BakedImage decode_baked_image(korvanta::Bytes file, bool premultiplied);

// Decodes every file on at most `workers` threads (0: the processor count), results in list order.
// Every path must be embedded (fatal before any thread starts); a thread that cannot be started is
// fatal.
std::vector<BakedImage> decode_baked_images(std::span<const BakedImageSource> sources,
                                            std::size_t workers = 0);

struct PrintImages {
    BakedImage colour, normal, surface;
};
struct ShutterImages {
    BakedImage ink, normal, surface;
};

// The decoded pictures regrouped: one print and one shutter set per disc, then the shared six.
struct SceneImages {
    std::vector<PrintImages> prints;
    std::vector<ShutterImages> shutters;
    BakedImage clamp, smudges, cloud, concrete_diffuse, concrete_normal, concrete_roughness;
};

SceneImages decode_scene_images(std::size_t discs, std::size_t workers = 0);

// A 2-D array texture with a layer per image and a full mip chain, level 0 written through the
// queue now and the chain recorded into `encoder` (submit it after this returns). An empty list
// or a layer whose size differs from the first is fatal. `extra_usage` is added to the texture's
// usage (tests read it back).
GpuTexture create_texture_array(WGPUDevice device, WGPUQueue queue, const Mipmaps& mipmaps,
                                WGPUCommandEncoder encoder, std::string_view label,
                                std::span<const BakedImage* const> images,
                                WGPUTextureFormat format, WGPUTextureUsage extra_usage = 0);

// The twelve scene textures with the views the shaders sample: 2-D-array views of the per-disc
// arrays, 2-D views of the single pictures.
struct SceneTextures {
    struct Entry {
        GpuTexture texture;
        GpuTextureView view;
    };
    Entry print_colour, print_normal, print_surface;
    Entry shutter_ink, shutter_normal, shutter_surface;
    Entry clamp, smudges;
    Entry concrete_diffuse, concrete_normal, concrete_roughness;
    Entry cloud;
};

// In the renderer's construction order; the mip passes go into `encoder`.
SceneTextures create_scene_textures(WGPUDevice device, WGPUQueue queue, const Mipmaps& mipmaps,
                                    WGPUCommandEncoder encoder, const SceneImages& images);

}  // namespace quorvanel::gpu
