// The host side of the effect uniform blocks: plain f32 records laid out as the WGSL structs they
// fill (vec4f and mat4x4f members only, so no padding), written to their buffers as bytes.
#pragma once

#include <array>
#include <cstddef>

namespace quorvanel::gpu::uniforms {

using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;  // column-major

// "finish": depth of field, tone map and grade.
struct Finish {
    Vec4 lens{};        // focus distance, blur per unit, largest blur, grain seed
    Vec4 clip{};        // near, far, width / height, exposure
    Vec4 grade{};       // contrast, saturation, grain, vignette scale
    Vec4 resolution{};  // width, height, vignette strength, 0
};

// "composite": beam, haze and clouds over the scene.
struct Composite {
    Vec4 range{};      // fog start, fog length, near, far
    Vec4 fogColor{};   // rgb, near-fog strength
    Vec4 cloudTint{};  // rgb, overall fog amount
    Vec4 history{};    // newest history layer, 0, 0, 0
};

// "volume": the screen's light beam.
struct Volume {
    Mat4 model{};
    Mat4 inverseModel{};
    Mat4 inverseClip{};  // (P * V * model)^-1 of the camera
    Vec4 march{};        // blur, brightness, ground, spread
    Vec4 history{};      // history layer, layers, history clock * 30, threshold
    Vec4 resolution{};   // beam width, beam height, screen clock, 0
};

// "floor".
struct Floor {
    Mat4 model{};
    Mat4 reflection{};  // P * V of the mirrored camera
    Vec4 color{};       // rgb, exposure
    Vec4 spot{};        // rgb, 0
    Vec4 screen{};      // the screen's foot line: start.x, start.z, end.x, end.z
    Vec4 beam{};        // widening, length, has frame, 0
};

// "screen".
struct Screen {
    Mat4 model{};
    Vec4 picture{};  // brightness, has frame, cover, screen clock
    Vec4 size{};     // 4.8, 2.7, light rate, dt
};

// "clouds".
struct Clouds {
    Vec4 color{};  // fog colour, fog alpha
    Vec4 shape{};  // fade start, fade length, fog scale, cloud clock
};

// One record of the "clouds" storage buffer.
struct Cloud {
    Vec4 offset{};  // c0, c1, c2, 0
    Vec4 random{};  // c3, c4, c5, c6
};

// "video conversion".
struct Conversion {
    Vec4 kind{};  // 1 for BT.601 else 0, full range 0 or 1, 0, 0
};

static_assert(sizeof(Finish) == 64 && offsetof(Finish, resolution) == 48);
static_assert(sizeof(Composite) == 64 && offsetof(Composite, history) == 48);
static_assert(sizeof(Volume) == 240 && offsetof(Volume, inverseClip) == 128 &&
              offsetof(Volume, resolution) == 224);
static_assert(sizeof(Floor) == 192 && offsetof(Floor, color) == 128 && offsetof(Floor, beam) == 176);
static_assert(sizeof(Screen) == 96 && offsetof(Screen, size) == 80);
static_assert(sizeof(Clouds) == 32 && offsetof(Clouds, shape) == 16);
static_assert(sizeof(Cloud) == 32 && offsetof(Cloud, random) == 16);
static_assert(sizeof(Conversion) == 16);

}  // namespace quorvanel::gpu::uniforms
