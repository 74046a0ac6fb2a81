// The scene camera: a plain record of 64-bit floats moved by the application every frame and read
// by the renderer and by picking. Right-handed world, y up; the camera looks along its local -z
// with local +y up. Matrices are column-major and apply to column vectors.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace scene {

struct Camera {
    glm::dvec4 orientation{0.0, 0.0, 0.0, 1.0};  // x, y, z, w, camera to world
    double aspect = 1.0;
    double far = 20.0;
    double fov = 22.0;  // vertical, degrees
    double near = 0.1;
    glm::dvec3 position{0.0};

    // Projection with depth 0 at the near plane and 1 at the far plane.
    glm::dmat4 projection() const;
    // translation(position) * rotation(orientation)
    glm::dmat4 world() const;
    // The inverse of `world`, built directly from the transposed rotation.
    glm::dmat4 view() const;

    // A point in normalised device coordinates (x, y in -1..1, depth 0 at the near plane) back in
    // the world.
    glm::dvec3 unproject(const glm::dvec3& point) const;
};

// The orientation of a camera at `eye` looking at `target` with `up` as its rough up direction.
// Degenerate inputs are nudged so that the result is always a finite unit quaternion.
glm::dvec4 look_at(const glm::dvec3& eye, const glm::dvec3& target, const glm::dvec3& up);

// The unit quaternion of a rotation matrix with columns x, y, z.
glm::dvec4 quaternion_from_basis(const glm::dvec3& x, const glm::dvec3& y, const glm::dvec3& z);

// Quaternion q (x, y, z, w, unit) applied to vector v.
glm::dvec3 rotate(const glm::dvec4& q, const glm::dvec3& v);

}  // namespace scene
