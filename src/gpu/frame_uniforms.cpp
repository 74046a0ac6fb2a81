/*
 * Fills the per-frame uniform block from a double-precision camera and scene, narrowing to f32
 * only when values are stored. It also reflects a camera in the floor plane for the mirrored
 * passes. frame_block does all the math, and write_frame_uniforms only uploads its result.
 */
#include "gpu/frame_uniforms.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace quorvanel::gpu {
namespace {

float f(double v) { return static_cast<float>(v); }

// Matrices are indexed as 16 entries with column c starting at 4c. Indices 12 to 14 are the
// translation, which is read directly below.
glm::dvec3 column(const scene::Matrix& m, int c) { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]}; }

Vec4 vec4(const glm::dvec3& v, double w) { return {f(v.x), f(v.y), f(v.z), f(w)}; }

}  // namespace

// Keeps glm's column-major order: out[4c + r] is column c, row r.
Mat4 to_f32(const glm::dmat4& m) {
    Mat4 out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] = f(m[c][r]);
        }
    }
    return out;
}

Vec4 to_f32(const glm::dvec4& v) { return {f(v.x), f(v.y), f(v.z), f(v.w)}; }

glm::dvec4 area_color(double cover) {
    // A cover of 0 scales the colour by 0.9 and a cover of 1 scales it by 0.36 (0.4 × 0.9),
    // linearly in between.
    const double e = (1.0 - 0.6 * cover) * 0.9;
    return {0.7912979 * e, 0.7230551 * e, 0.6444797 * e, 1.0};
}

Frame frame_block(const scene::Camera& camera, std::uint32_t width, std::uint32_t height,
                  double total_time, double dt, const scene::Scene& scene, double cover) {
    const glm::dmat4 view = camera.view();
    const glm::dmat4 projection = camera.projection();
    const glm::dmat4 view_projection = projection * view;
    const scene::Light& light = scene.screen.light;
    const double w = width;
    const double h = height;
    Frame block{};
    block.view_projection = to_f32(view_projection);
    block.view = to_f32(view);
    block.projection = to_f32(projection);
    block.inverse_view_projection = to_f32(glm::inverse(view_projection));
    block.camera = vec4(camera.position, 1.0);
    block.resolution = {f(w), f(h), f(1.0 / w), f(1.0 / h)};
    block.time = {f(total_time), f(dt), f(ENVIRONMENT_INTENSITY), f(ENVIRONMENT_ROTATION)};
    block.key = KEY_LIGHT;
    block.area = {f(light.model[12]), f(light.model[13]), f(light.model[14]), 0};
    block.area_color = to_f32(area_color(cover));
    // Half-extent vectors: the light's local x and y axes are normalised so that any scale in the
    // model drops out, and only width and height set the length. A w of 0 marks a direction.
    block.area_width = vec4(glm::normalize(column(light.model, 0)) * (light.width / 2), 0.0);
    block.area_height = vec4(glm::normalize(column(light.model, 1)) * (light.height / 2), 0.0);
    block.clip = {f(camera.near), f(camera.far), -0.2f, 0};
    return block;
}

void write_frame_uniforms(WGPUQueue queue, WGPUBuffer buffer, const scene::Camera& camera,
                          std::uint32_t width, std::uint32_t height, double total_time, double dt,
                          const scene::Scene& scene, double cover) {
    const Frame block = frame_block(camera, width, height, total_time, dt, scene, cover);
    wgpuQueueWriteBuffer(queue, buffer, 0, &block, sizeof block);
}

MirroredCamera mirror_camera(const scene::Camera& camera, const scene::Matrix& floor_model) {
    const glm::dvec3 n = glm::normalize(column(floor_model, 2));
    const glm::dvec3 p0{floor_model[12], floor_model[13], floor_model[14]};
    const glm::dvec3 c = camera.position;
    // The signed distance along n from the camera to the plane, so c + 2sn lands on the mirror
    // point. For a plane at y = 0 with n = (0,1,0) and a camera at y = 3, s = -3, the mirrored y
    // is -3 and above_floor is true.
    const double s = glm::dot(n, p0 - c);
    MirroredCamera out;
    out.camera = camera;
    out.camera.position = c + 2.0 * s * n;
    out.above_floor = s <= 0.0;
    // A point one unit ahead along local -z is mirrored as a position, using the plane offset. Up
    // is mirrored as a direction, without the offset.
    const glm::dvec3 t = c + scene::rotate(camera.orientation, {0.0, 0.0, -1.0});
    const glm::dvec3 mirrored_target = t + 2.0 * glm::dot(n, p0 - t) * n;
    const glm::dvec3 u = scene::rotate(camera.orientation, {0.0, 1.0, 0.0});
    const glm::dvec3 mirrored_up = u - 2.0 * glm::dot(n, u) * n;
    out.camera.orientation = scene::look_at(out.camera.position, mirrored_target, mirrored_up);
    out.world = out.camera.world();
    return out;
}

}  // namespace quorvanel::gpu
