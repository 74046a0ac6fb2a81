/*
 * Turns the scene's embedded picture files into GPU textures in two stages. baked_image_sources
 * fixes the order of the 6·D + 6 paths. decode_baked_images fetches every file, then decodes them
 * on a pool of threads that share one atomic counter, each thread writing only its own result
 * slot. decode_scene_images cuts that flat list back into per-disc print and shutter sets plus the
 * shared six. create_scene_textures hands each group to create_texture_array, which writes level 0
 * through the queue and records the mip passes into the caller's encoder, so that encoder must be
 * submitted afterwards.
 */
#include "gpu/textures.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <system_error>
#include <thread>

#include <korvanta/diag.h>
#include <korvanta/gpu/context.h>
#include <korvanta/images.h>

namespace quorvanel::gpu {
namespace {

// The work shared by the decoding threads: read-only inputs, one result slot per picture and
// the index of the next picture to take.
struct DecodeJobs {
    // All three spans have the same length and are indexed alike: files[i] came from
    // sources[i].path, and its decoded picture goes to results[i].
    std::span<const korvanta::Bytes> files;
    std::span<const BakedImageSource> sources;
    std::span<BakedImage> results;
    // fetch_add hands each index to exactly one thread, so no two threads write the same slot and
    // the results need no lock.
    std::atomic<std::size_t> next{0};
};

// One decoding thread: takes pictures until none is left, each into its own slot.
void decode_worker(DecodeJobs& jobs) {
    korvanta::set_thread_name("korvanta-images");
    // The loop stops at the first index at or past the end; threads that lose the race simply draw
    // indices beyond the end and leave.
    for (std::size_t i = jobs.next.fetch_add(1); i < jobs.files.size();
         i = jobs.next.fetch_add(1)) {
        jobs.results[i] = decode_baked_image(jobs.files[i], jobs.sources[i].premultiplied);
    }
}

// Covers every mip level and every layer of the texture, with format and counts read back from it;
// callers pick 2-D array for per-disc arrays and 2-D for single pictures.
GpuTextureView array_view(WGPUTexture texture, WGPUTextureViewDimension dimension,
                          std::string_view label) {
    WGPUTextureViewDescriptor d{};
    d.label = view_of(label);
    d.format = wgpuTextureGetFormat(texture);
    d.dimension = dimension;
    d.baseMipLevel = 0;
    d.mipLevelCount = wgpuTextureGetMipLevelCount(texture);
    d.baseArrayLayer = 0;
    d.arrayLayerCount = wgpuTextureGetDepthOrArrayLayers(texture);
    d.aspect = WGPUTextureAspect_All;
    return GpuTextureView(wgpuTextureCreateView(texture, &d));
}

}  // namespace

std::vector<BakedImageSource> baked_image_sources(std::size_t discs) {
    std::vector<BakedImageSource> sources;
    // Six per disc plus six shared; decode_scene_images relies on this exact order, taking disc
    // i's pictures from index 6·i and the shared ones from 6·discs.
    sources.reserve(6 * discs + 6);
    for (std::size_t i = 0; i < discs; ++i) {
        // Only the print colour is premultiplied; every other picture keeps its colour channels as
        // decoded.
        sources.push_back({korvanta::format("scene/textures/print-{}-color.png", i), true});
        sources.push_back({korvanta::format("scene/textures/print-{}-normal.png", i), false});
        sources.push_back({korvanta::format("scene/textures/print-{}-surface.png", i), false});
        sources.push_back({korvanta::format("scene/textures/shutter-{}-ink.png", i), false});
        sources.push_back({korvanta::format("scene/textures/shutter-{}-normal.png", i), false});
        sources.push_back({korvanta::format("scene/textures/shutter-{}-surface.png", i), false});
    }
    for (std::string_view path :
         {"scene/textures/clamp.png", "scene/textures/smudges.png", "scene/textures/cloud.png",
          "textures/concrete-diffuse.jpg", "textures/concrete-normal.jpg",
          "textures/concrete-roughness.jpg"}) {
        sources.push_back({std::string(path), false});
    }
    return sources;
}

void premultiply(std::span<std::uint8_t> rgba) {
    // Steps one RGBA pixel at a time; 1 to 3 trailing bytes that don't make a whole pixel are left
    // untouched.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Rounds c·a/255 to nearest: c = 200, a = 128 gives (25600 + 127) / 255 = 100; a = 255
            // leaves c unchanged and a = 0 makes it 0.
            rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
        }
    }
}

BakedImage decode_baked_image(korvanta::Bytes file, bool premultiplied) {
    korvanta::Result<korvanta::Rgba8Image> decoded = korvanta::decode_image(file);
    // A file that fails to decode ends the program with the decoder's error text; no partial image
    // is returned.
    if (!decoded) {
        korvanta::fatal(korvanta::format("a baked image doesn't decode: {}", decoded.error()));
    }
    BakedImage image{decoded->width, decoded->height, std::move(decoded->pixels)};
    if (premultiplied) {
        premultiply(image.pixels);
    }
    return image;
}

std::vector<BakedImage> decode_baked_images(std::span<const BakedImageSource> sources,
                                            std::size_t workers) {
    std::vector<korvanta::Bytes> files;
    files.reserve(sources.size());
    for (const BakedImageSource& source : sources) {
        files.push_back(korvanta::embedded_asset(source.path));
    }
    // Sized up front so each worker assigns its slot by index and the vector never reallocates
    // while threads run.
    std::vector<BakedImage> results(sources.size());
    DecodeJobs jobs{files, sources, results};
    if (workers == 0) {
        // hardware_concurrency may report 0 when it can't tell, so at least one thread is used.
        workers = std::max(1u, std::thread::hardware_concurrency());
    }
    // Bounded: a pool of at most `workers` threads, never one per picture, so a long list cannot
    // run the process into its thread limit. Which thread decodes a picture changes nothing.
    std::vector<std::thread> threads;
    // An empty list starts no thread and returns an empty vector; 3 sources with 8 workers start
    // only 3 threads.
    threads.reserve(std::min(workers, sources.size()));
    for (std::size_t k = 0; k < std::min(workers, sources.size()); ++k) {
        try {
            threads.emplace_back(decode_worker, std::ref(jobs));
        } catch (const std::system_error&) {
            // A thread that cannot be created ends the program rather than carrying on with fewer
            // workers.
            korvanta::fatal("failed to spawn thread");
        }
    }
    for (std::thread& thread : threads) {
        // Joining every thread guarantees all slots are written and visible before the vector is
        // returned.
        thread.join();
    }
    return results;
}

SceneImages decode_scene_images(std::size_t discs, std::size_t workers) {
    const std::vector<BakedImageSource> sources = baked_image_sources(discs);
    std::vector<BakedImage> images = decode_baked_images(sources, workers);
    SceneImages scene;
    scene.prints.reserve(discs);
    scene.shutters.reserve(discs);
    for (std::size_t i = 0; i < discs; ++i) {
        // Disc i's six pictures start at 6·i, three print then three shutter; with 2 discs the
        // shared six start at index 12.
        BakedImage* set = &images[6 * i];
        scene.prints.push_back({std::move(set[0]), std::move(set[1]), std::move(set[2])});
        scene.shutters.push_back({std::move(set[3]), std::move(set[4]), std::move(set[5])});
    }
    BakedImage* shared = &images[6 * discs];
    scene.clamp = std::move(shared[0]);
    scene.smudges = std::move(shared[1]);
    scene.cloud = std::move(shared[2]);
    scene.concrete_diffuse = std::move(shared[3]);
    scene.concrete_normal = std::move(shared[4]);
    scene.concrete_roughness = std::move(shared[5]);
    return scene;
}

GpuTexture create_texture_array(WGPUDevice device, WGPUQueue queue, const Mipmaps& mipmaps,
                                WGPUCommandEncoder encoder, std::string_view label,
                                std::span<const BakedImage* const> images, WGPUTextureFormat format,
                                WGPUTextureUsage extra_usage) {
    // The first image sets the array's size, so an empty list has nothing to size it by.
    if (images.empty()) {
        korvanta::fatal(korvanta::format("{} has images", label));
    }
    const std::uint32_t width = std::max(images[0]->width, 1u);
    const std::uint32_t height = std::max(images[0]->height, 1u);
    const auto layers = static_cast<std::uint32_t>(images.size());
    WGPUTextureDescriptor d{};
    d.label = view_of(label);
    d.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding |
              WGPUTextureUsage_RenderAttachment | extra_usage;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {width, height, layers};
    d.format = format;
    // Full chain down to 1×1, counted as bit_width of the larger side: 1024×512 gives 11 levels,
    // 1×1 gives 1.
    d.mipLevelCount = static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
    d.sampleCount = 1;
    GpuTexture texture(wgpuDeviceCreateTexture(device, &d));

    for (std::uint32_t k = 0; k < layers; ++k) {
        const BakedImage& image = *images[k];
        if (image.width != width || image.height != height) {
            korvanta::fatal(
                korvanta::format("every layer of {} is {}x{}", format_name(format), width, height));
        }
        // Level 0 is written from tightly packed rows of width·4 bytes, so the byte count must
        // match exactly.
        KORVANTA_CHECK(image.pixels.size() == std::size_t{width} * height * 4,
                       "a baked image holds width·height RGBA pixels");
        WGPUTexelCopyTextureInfo destination{};
        destination.texture = texture.get();
        destination.origin = {0, 0, k};
        destination.aspect = WGPUTextureAspect_All;
        WGPUTexelCopyBufferLayout rows{};
        rows.bytesPerRow = width * 4;
        rows.rowsPerImage = height;
        const WGPUExtent3D extent{width, height, 1};
        // Writes layer k at mip 0; queued before any later submit of the encoder, so the mip
        // passes read the uploaded pixels.
        wgpuQueueWriteTexture(queue, &destination, image.pixels.data(), image.pixels.size(), &rows,
                              &extent);
    }
    std::vector<std::uint32_t> all_layers(layers);
    for (std::uint32_t k = 0; k < layers; ++k) {
        all_layers[k] = k;
    }
    // One chain serves all layers; each generate call records one layer's passes into the caller's
    // encoder, which is not submitted here.
    const MipChain chain = mipmaps.prepare(device, texture.get(), all_layers);
    for (std::size_t k = 0; k < layers; ++k) {
        mipmaps.generate(encoder, chain, k);
    }
    return texture;
}

SceneTextures create_scene_textures(WGPUDevice device, WGPUQueue queue, const Mipmaps& mipmaps,
                                    WGPUCommandEncoder encoder, const SceneImages& images) {
    auto make = [&](std::string_view label, std::span<const BakedImage* const> layers,
                    WGPUTextureFormat format, WGPUTextureViewDimension dimension) {
        SceneTextures::Entry entry;
        entry.texture =
            create_texture_array(device, queue, mipmaps, encoder, label, layers, format);
        entry.view = array_view(entry.texture.get(), dimension, label);
        return entry;
    };
    // member returns a reference to one field of disc i's set, so all six per-disc arrays share
    // this loop, with layer index equal to disc index.
    auto per_disc = [&](std::string_view label, WGPUTextureFormat format, auto member) {
        std::vector<const BakedImage*> layers;
        for (std::size_t i = 0; i < images.prints.size(); ++i) {
            layers.push_back(&member(i));
        }
        return make(label, layers, format, WGPUTextureViewDimension_2DArray);
    };
    auto single = [&](std::string_view label, const BakedImage& image, WGPUTextureFormat format) {
        const BakedImage* layers[] = {&image};
        return make(label, layers, format, WGPUTextureViewDimension_2D);
    };
    // Colour-carrying pictures use the sRGB format so sampling decodes them to linear; normals,
    // surface maps, smudges and the cloud are read as raw values.
    constexpr WGPUTextureFormat SRGB = WGPUTextureFormat_RGBA8UnormSrgb;
    constexpr WGPUTextureFormat RAW = WGPUTextureFormat_RGBA8Unorm;
    const auto& p = images.prints;
    const auto& s = images.shutters;
    SceneTextures t;
    t.print_colour = per_disc(
        "print colour", SRGB, [&](std::size_t i) -> auto& { return p[i].colour; });
    t.print_normal = per_disc(
        "print normal", RAW, [&](std::size_t i) -> auto& { return p[i].normal; });
    t.print_surface = per_disc(
        "print surface", RAW, [&](std::size_t i) -> auto& { return p[i].surface; });
    t.shutter_ink = per_disc(
        "shutter ink", SRGB, [&](std::size_t i) -> auto& { return s[i].ink; });
    t.shutter_normal = per_disc(
        "shutter normal", RAW, [&](std::size_t i) -> auto& { return s[i].normal; });
    t.shutter_surface = per_disc(
        "shutter surface", RAW, [&](std::size_t i) -> auto& { return s[i].surface; });
    t.clamp = single("clamp", images.clamp, SRGB);
    t.smudges = single("smudges", images.smudges, RAW);
    t.concrete_diffuse = single("concrete diffuse", images.concrete_diffuse, SRGB);
    t.concrete_normal = single("concrete normal", images.concrete_normal, RAW);
    t.concrete_roughness = single("concrete roughness", images.concrete_roughness, RAW);
    t.cloud = single("cloud", images.cloud, RAW);
    return t;
}

}  // namespace quorvanel::gpu
