/*
 * Evaluates and samples the GGX lobe. The constructor clamps its inputs and caches α, the view
 * vector and the view's Smith masking. `lobe` multiplies `distribution` by the private
 * `visibility`. `sample` draws a visible normal and reflects the view in it, and `pdf` gives that
 * draw's density. A caller such as `integrate_lobe` weights each sample by `lobe/pdf`.
 */
#include <luts/ggx.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

namespace luts {

Ggx::Ggx(double roughness, double nv) {
    const double r = std::clamp(roughness, ROUGHNESS_MIN, 1.0);
    alpha_ = r * r;
    nv_ = std::clamp(nv, NV_MIN, 1.0);
    // With n·v = cos θ, the view is (sin θ, 0, cos θ); n·v = 1 gives (0, 0, 1).
    view_ = glm::dvec3(std::sqrt(1.0 - nv_ * nv_), 0.0, nv_);
    const double a2 = alpha_ * alpha_;
    // Smith G1 of the view, 2·nv/(nv + sqrt(α² + (1 − α²)·nv²)); it is 1 at n·v = 1 for any α.
    g1_view_ = 2.0 * nv_ / (nv_ + std::sqrt(a2 + (1.0 - a2) * nv_ * nv_));
}

double Ggx::distribution(double nh) const {
    const double a2 = alpha_ * alpha_;
    // At nh = 1 the denominator term d is α², so D = 1/(π·α²); roughness 0.5 gives α = 0.25 and D
    // ≈ 5.09.
    const double d = nh * nh * (a2 - 1.0) + 1.0;
    return a2 / (std::numbers::pi * d * d);
}

double Ggx::visibility(double nl) const {
    const double a2 = alpha_ * alpha_;
    // Height-correlated G2/(4·(n·l)·(n·v)), so `lobe` needs no separate division by the cosines.
    return 0.5 / (nl * std::sqrt(a2 + (1.0 - a2) * nv_ * nv_) +
                  nv_ * std::sqrt(a2 + (1.0 - a2) * nl * nl));
}

double Ggx::lobe(const glm::dvec3& l) const {
    if (l.z <= 0.0) {
        return 0.0;
    }
    const glm::dvec3 h = glm::normalize(view_ + l);
    return distribution(h.z) * visibility(l.z) * l.z;
}

double Ggx::fresnel_weight(const glm::dvec3& l) const {
    const glm::dvec3 h = glm::normalize(view_ + l);
    // Clamping v·h to [0, 1] keeps the weight in [0, 1] even when the half vector faces away.
    const double f = 1.0 - std::clamp(glm::dot(view_, h), 0.0, 1.0);
    return f * f * f * f * f;
}

glm::dvec3 Ggx::sample(double u1, double u2) const {
    // Sample the normals visible from the view: stretch the view to the unit-roughness
    // configuration, pick a point on the projected hemisphere, unstretch the normal.
    const glm::dvec3 vh = glm::normalize(glm::dvec3(alpha_ * view_.x, alpha_ * view_.y, view_.z));
    // len2 is 0 only when the stretched view is straight up, and then any tangent works, so +x is
    // taken.
    const double len2 = vh.x * vh.x + vh.y * vh.y;
    const glm::dvec3 t1 =
        len2 > 0.0 ? glm::dvec3(-vh.y, vh.x, 0.0) / std::sqrt(len2) : glm::dvec3(1.0, 0.0, 0.0);
    const glm::dvec3 t2 = glm::cross(vh, t1);
    const double r = std::sqrt(u1);
    const double phi = 2.0 * std::numbers::pi * u2;
    const double p1 = r * std::cos(phi);
    // s is 1 for a view straight up and falls toward 0.5 at grazing, shrinking the far half of the
    // disk that the view cannot see.
    const double s = 0.5 * (1.0 + vh.z);
    const double p2 = (1.0 - s) * std::sqrt(1.0 - p1 * p1) + s * r * std::sin(phi);
    const glm::dvec3 nh =
        p1 * t1 + p2 * t2 + std::sqrt(std::max(0.0, 1.0 - p1 * p1 - p2 * p2)) * vh;
    const glm::dvec3 h =
        glm::normalize(glm::dvec3(alpha_ * nh.x, alpha_ * nh.y, std::max(0.0, nh.z)));
    // The reflection of the view about h; a steep h can send it below the horizon, where `lobe`
    // returns 0.
    return 2.0 * glm::dot(view_, h) * h - view_;
}

double Ggx::pdf(const glm::dvec3& l) const {
    const glm::dvec3 sum = view_ + l;
    if (glm::dot(sum, sum) < 1e-24) {  // l straight back along -v: no half vector
        return 0.0;
    }
    const glm::dvec3 h = glm::normalize(sum);
    if (h.z <= 0.0 || glm::dot(view_, h) <= 0.0) {
        return 0.0;
    }
    // D_v(h) = G1(v)·(v·h)·D(h)/(n·v), and dl = 4 (v·h) dh.
    return g1_view_ * distribution(h.z) / (4.0 * nv_);
}

}  // namespace luts
