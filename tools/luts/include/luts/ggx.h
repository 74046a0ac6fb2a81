// The GGX specular lobe the part shaders light with: GGX distribution, height-correlated Smith
// visibility, α = roughness². Directions are unit vectors in the shading frame: normal +z, the
// view in the x-z plane with x ≥ 0 (the shaders' tangent points along the view).
#pragma once

#include <glm/vec3.hpp>

namespace luts {

// The shaders raise roughness to this before forming α, so smoother lobes are never seen.
inline constexpr double ROUGHNESS_MIN = 0.045;
// Views at n·v = 0 have no direction in the surface; the tables evaluate them just above.
inline constexpr double NV_MIN = 1e-3;

class Ggx {
public:
    // `roughness` and `nv` are raised to ROUGHNESS_MIN and NV_MIN.
    Ggx(double roughness, double nv);

    double alpha() const { return alpha_; }
    const glm::dvec3& view() const { return view_; }

    double distribution(double nh) const;
    // ρ·cos: D·V·(n·l) for `l` above the horizon, else 0.
    double lobe(const glm::dvec3& l) const;
    // (1 - v·h)^5, the Fresnel weight of the half vector between the view and `l`.
    double fresnel_weight(const glm::dvec3& l) const;

    // A reflected direction from a visible-normal sample of (u1, u2) in [0, 1)²; it may lie below
    // the horizon, where the lobe is 0.
    glm::dvec3 sample(double u1, double u2) const;
    // The density of `sample` over directions.
    double pdf(const glm::dvec3& l) const;

private:
    double visibility(double nl) const;

    double alpha_;
    double nv_;
    glm::dvec3 view_;
    double g1_view_;  // Smith masking of the view
};

}  // namespace luts
