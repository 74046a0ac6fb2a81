// The embedded scene set out for the renderer's device tests: the tower on its ring with slot 0
// in front, the camera at its resting point, and read-back helpers for the HDR targets.
#pragma once

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <korvanta/assets.h>

#include "../images/encoders.h"
#include "device_checks.h"
#include "gpu/view.h"
#include "half.h"
#include "tower_poses.h"

#include <png.h>

namespace quorvanel::gpu::testing {

struct SceneSetup {
    scene::Scene scene = scene::Scene::load(korvanta::embedded_asset("scene/scene.json"));
    scene::Tower tower = scene::Tower::make(scene, korvanta::embedded_asset("scene/geometry.bin"));
    scene::Camera camera;
    ScreenFeed screen;

    SceneSetup() {
        place_on_ring(tower, 0.0);
        rest_camera(camera, tower.front_position.y - 0.06);
    }
};

inline korvanta::FrameSize frame_size(float w, float h, float scale) {
    korvanta::FrameSize s;
    s.logical_width = w;
    s.logical_height = h;
    s.width = korvanta::pixel_extent(w, scale);
    s.height = korvanta::pixel_extent(h, scale);
    s.scale = scale;
    return s;
}

// Level `level` of layer `layer` of an Rgba16Float texture as floats, four per texel.
inline std::vector<float> read_hdr(const GpuContext& ctx, WGPUTexture texture,
                                   std::uint32_t level = 0, std::uint32_t layer = 0) {
    const std::vector<std::uint8_t> bytes = read_layer(ctx, texture, level, layer, 8);
    std::vector<float> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint16_t bits;
        std::memcpy(&bits, &bytes[i * 2], 2);
        out[i] = half_to_float(bits);
    }
    return out;
}

// An HDR picture squeezed into 8 bits (x / (1 + x), then gamma 2.2) as a PNG for looking at.
inline void write_png(const std::string& path, const std::vector<float>& rgba, std::uint32_t w,
                      std::uint32_t h) {
    std::vector<std::uint8_t> px(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        float v = rgba[i];
        if (i % 4 != 3) {
            v = std::pow(std::max(v, 0.0f) / (1.0f + std::max(v, 0.0f)), 1.0f / 2.2f);
        } else {
            v = 1.0f;
        }
        px[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
    const std::vector<std::uint8_t> file =
        korvanta::testing::encode_png({PNG_COLOR_TYPE_RGBA}, w, h, px);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

// A finished 8-bit picture of the output format (RGBA or BGRA) as a PNG.
inline void write_output_png(const std::string& path, std::vector<std::uint8_t> px, std::uint32_t w,
                             std::uint32_t h, WGPUTextureFormat format) {
    const bool bgra =
        format == WGPUTextureFormat_BGRA8Unorm || format == WGPUTextureFormat_BGRA8UnormSrgb;
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        if (bgra) {
            std::swap(px[i], px[i + 2]);
        }
        px[i + 3] = 255;
    }
    const std::vector<std::uint8_t> file =
        korvanta::testing::encode_png({PNG_COLOR_TYPE_RGBA}, w, h, px);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

}  // namespace quorvanel::gpu::testing
