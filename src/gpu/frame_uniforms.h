// The `Frame` block every scene shader reads, filled from a camera, and the camera mirrored in the
// floor that the reflection passes see the scene from. Host side in 64-bit floats, written as f32.
// Main thread.
#pragma once

#include <cstdint>

#include <glm/mat4x4.hpp>

#include <korvanta/gpu/handles.h>

#include "gpu/uniform_blocks.h"
#include "scene/camera.h"
#include "scene/data.h"

namespace quorvanel::gpu {

Mat4 to_f32(const glm::dmat4& m);
Vec4 to_f32(const glm::dvec4& v);

// The fixed lighting of the room.
inline constexpr Vec4 KEY_LIGHT = {-0.3925585f, 0.91960096f, -0.015227386f, 1.6f};
inline constexpr double ENVIRONMENT_INTENSITY = 0.75;
inline constexpr double ENVIRONMENT_ROTATION = -2.2;  // radians about y

// The screen's area light colour, dimmed while the screen is covered (1 = dark).
glm::dvec4 area_color(double cover);

// The block for `camera` drawing into a target of `width` x `height`.
Frame frame_block(const scene::Camera& camera, std::uint32_t width, std::uint32_t height,
                  double total_time, double dt, const scene::Scene& scene, double cover);
// The same, written at offset 0 of `buffer`.
void write_frame_uniforms(WGPUQueue queue, WGPUBuffer buffer, const scene::Camera& camera,
                          std::uint32_t width, std::uint32_t height, double total_time, double dt,
                          const scene::Scene& scene, double cover);

struct MirroredCamera {
    scene::Camera camera;
    glm::dmat4 world{1.0};
    bool above_floor = false;  // the real camera is on the lit side of the floor (or on it)
};

// `camera` reflected in the plane of the floor's `model` (local z is its normal).
MirroredCamera mirror_camera(const scene::Camera& camera, const scene::Matrix& floor_model);

}  // namespace quorvanel::gpu
