// The host twins of the frame block and the part record that the scene shaders read: plain f32
// records written byte for byte into their buffers (the effect blocks are in scene_uniforms.h).
// Every member's offset is fixed at compile time, and each struct lists its members under their
// WGSL names so that a check can compare them with the declarations in the WGSL sources.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvanel::gpu {

using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;  // column-major
using Mat3 = std::array<float, 12>;  // three columns of four floats, the fourth of each 0

// One member of a host struct under its WGSL name.
struct HostMember {
    std::string_view name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Every scene shader's group 0, binding 0.
struct Frame {
    Mat4 view_projection;
    Mat4 view;
    Mat4 projection;
    Mat4 inverse_view_projection;
    Vec4 camera;
    Vec4 resolution;  // width, height, 1 / width, 1 / height
    Vec4 time;        // total seconds, dt, environment intensity, environment rotation
    Vec4 key;         // direction towards the key light, irradiance
    Vec4 area;        // centre of the screen's area light
    Vec4 area_color;
    Vec4 area_width;   // half extent along the light's first axis
    Vec4 area_height;  // half extent along its second axis
    Vec4 clip;         // near, far, -0.2, 0
};

// One part of one cartridge, read by the part shaders by instance index.
struct PartInstance {
    Mat4 model;
    Mat3 normal_matrix;
    Vec4 color;
    Vec4 attenuation;
    Vec4 edge;
    Vec4 back;
    Vec4 shell;
    Vec4 surface;
    Vec4 emissive;
    Vec4 extra;
    Vec4 bounds;
};

#define QUORVANEL_MEMBER(T, wgsl, field) \
    HostMember { wgsl, offsetof(T, field), sizeof(T::field) }

inline constexpr HostMember FRAME_MEMBERS[] = {
    QUORVANEL_MEMBER(Frame, "viewProjection", view_projection),
    QUORVANEL_MEMBER(Frame, "view", view),
    QUORVANEL_MEMBER(Frame, "projection", projection),
    QUORVANEL_MEMBER(Frame, "inverseViewProjection", inverse_view_projection),
    QUORVANEL_MEMBER(Frame, "camera", camera),
    QUORVANEL_MEMBER(Frame, "resolution", resolution),
    QUORVANEL_MEMBER(Frame, "time", time),
    QUORVANEL_MEMBER(Frame, "key", key),
    QUORVANEL_MEMBER(Frame, "area", area),
    QUORVANEL_MEMBER(Frame, "areaColor", area_color),
    QUORVANEL_MEMBER(Frame, "areaWidth", area_width),
    QUORVANEL_MEMBER(Frame, "areaHeight", area_height),
    QUORVANEL_MEMBER(Frame, "clip", clip),
};

inline constexpr HostMember PART_INSTANCE_MEMBERS[] = {
    QUORVANEL_MEMBER(PartInstance, "model", model),
    QUORVANEL_MEMBER(PartInstance, "normalMatrix", normal_matrix),
    QUORVANEL_MEMBER(PartInstance, "color", color),
    QUORVANEL_MEMBER(PartInstance, "attenuation", attenuation),
    QUORVANEL_MEMBER(PartInstance, "edge", edge),
    QUORVANEL_MEMBER(PartInstance, "back", back),
    QUORVANEL_MEMBER(PartInstance, "shell", shell),
    QUORVANEL_MEMBER(PartInstance, "surface", surface),
    QUORVANEL_MEMBER(PartInstance, "emissive", emissive),
    QUORVANEL_MEMBER(PartInstance, "extra", extra),
    QUORVANEL_MEMBER(PartInstance, "bounds", bounds),
};

#undef QUORVANEL_MEMBER

// A host struct's name in WGSL with its size and members.
struct HostStruct {
    std::string_view name;
    std::uint32_t size = 0;
    std::span<const HostMember> members;
};

inline constexpr HostStruct HOST_STRUCTS[] = {
    {"Frame", sizeof(Frame), FRAME_MEMBERS},
    {"Instance", sizeof(PartInstance), PART_INSTANCE_MEMBERS},
};

// The WGSL sizes and offsets, fixed here so that a reordered member fails the build.
static_assert(sizeof(Frame) == 400);
static_assert(offsetof(Frame, view) == 64 && offsetof(Frame, projection) == 128);
static_assert(offsetof(Frame, inverse_view_projection) == 192 && offsetof(Frame, camera) == 256);
static_assert(offsetof(Frame, resolution) == 272 && offsetof(Frame, time) == 288);
static_assert(offsetof(Frame, key) == 304 && offsetof(Frame, area) == 320);
static_assert(offsetof(Frame, area_color) == 336 && offsetof(Frame, area_width) == 352);
static_assert(offsetof(Frame, area_height) == 368 && offsetof(Frame, clip) == 384);

static_assert(sizeof(PartInstance) == 256);
static_assert(offsetof(PartInstance, normal_matrix) == 64 && offsetof(PartInstance, color) == 112);
static_assert(offsetof(PartInstance, attenuation) == 128 && offsetof(PartInstance, edge) == 144);
static_assert(offsetof(PartInstance, back) == 160 && offsetof(PartInstance, shell) == 176);
static_assert(offsetof(PartInstance, surface) == 192 && offsetof(PartInstance, emissive) == 208);
static_assert(offsetof(PartInstance, extra) == 224 && offsetof(PartInstance, bounds) == 240);
}  // namespace quorvanel::gpu
