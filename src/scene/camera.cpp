/*
 * Builds the camera's projection, world and view matrices from its quaternion and position, and
 * derives orientations: look_at forms an orthonormal basis, quaternion_from_basis converts it, and
 * rotate applies a quaternion, as unproject does.
 */
#include "scene/camera.h"

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "scene/tower.h"

namespace scene {

glm::dmat4 Camera::projection() const {
    double t = std::tan(fov * std::numbers::pi / 180.0 / 2.0);
    glm::dmat4 p(0.0);
    p[0][0] = 1.0 / (aspect * t);
    p[1][1] = 1.0 / t;
    // A point at z = -near gets depth 0 and one at z = -far gets far / far = 1 once divided by w =
    // -z.
    p[2][2] = -far / (far - near);
    p[3][2] = -far * near / (far - near);
    p[2][3] = -1.0;
    return p;
}

glm::dmat4 Camera::world() const {
    glm::dmat4 m = rotation(orientation);
    m[3] = glm::dvec4(position, 1.0);
    return m;
}

glm::dmat4 Camera::view() const {
    // The transpose inverts the rotation, and the translation is the position carried back through
    // it, which undoes world().
    const glm::dmat3 r = glm::transpose(glm::dmat3(rotation(orientation)));
    glm::dmat4 v(r);
    v[3] = glm::dvec4(-(r * position), 1.0);
    return v;
}

glm::dvec3 Camera::unproject(const glm::dvec3& point) const {
    glm::dvec4 q = glm::inverse(projection()) * glm::dvec4(point, 1.0);
    glm::dvec3 v = glm::dvec3(q) / q.w;
    return rotate(orientation, v) + position;
}

glm::dvec3 rotate(const glm::dvec4& q, const glm::dvec3& v) {
    glm::dvec3 u(q.x, q.y, q.z);
    glm::dvec3 t = 2.0 * glm::cross(u, v);
    return v + q.w * t + glm::cross(u, t);
}

glm::dvec4 quaternion_from_basis(const glm::dvec3& x, const glm::dvec3& y, const glm::dvec3& z) {
    // m(row, column): column 0 is x, 1 is y, 2 is z.
    double m00 = x.x, m10 = x.y, m20 = x.z;
    double m01 = y.x, m11 = y.y, m21 = y.z;
    double m02 = z.x, m12 = z.y, m22 = z.z;
    // Each branch picks the quaternion component that the diagonal shows to be largest, keeping d
    // far from zero; the identity basis reaches the last branch with s = 4, r = 2 and gives (0, 0,
    // 0, 1).
    if (m22 <= 0.0) {
        if (m11 - m00 <= 0.0) {
            double s = 1.0 + m00 - m11 - m22, r = std::sqrt(s), d = 2.0 * r;
            return {0.5 * r, (m01 + m10) / d, (m02 + m20) / d, (m21 - m12) / d};
        }
        double s = 1.0 - m00 + m11 - m22, r = std::sqrt(s), d = 2.0 * r;
        return {(m01 + m10) / d, 0.5 * r, (m12 + m21) / d, (m02 - m20) / d};
    }
    if (m00 + m11 <= 0.0) {
        double s = 1.0 - m00 - m11 + m22, r = std::sqrt(s), d = 2.0 * r;
        return {(m02 + m20) / d, (m12 + m21) / d, 0.5 * r, (m10 - m01) / d};
    }
    double s = 1.0 + m00 + m11 + m22, r = std::sqrt(s), d = 2.0 * r;
    return {(m21 - m12) / d, (m02 - m20) / d, (m10 - m01) / d, 0.5 * r};
}

glm::dvec4 look_at(const glm::dvec3& eye, const glm::dvec3& target, const glm::dvec3& up) {
    glm::dvec3 d = eye - target;
    if (glm::dot(d, d) == 0.0) d = {0.0, 0.0, 1.0};
    glm::dvec3 z = d / std::sqrt(glm::dot(d, d));
    glm::dvec3 x = glm::cross(up, z);
    // An up parallel to the view axis leaves x zero, so z is tilted slightly off it; for up along
    // ±z the tilt goes along x instead.
    if (glm::dot(x, x) == 0.0) {
        if (std::abs(up.z) == 1.0)
            z.x += 1e-4;
        else
            z.z += 1e-4;
        z /= std::sqrt(glm::dot(z, z));
        x = glm::cross(up, z);
    }
    x /= std::sqrt(glm::dot(x, x));
    glm::dvec3 y = glm::cross(z, x);
    return quaternion_from_basis(x, y, z);
}

}  // namespace scene
