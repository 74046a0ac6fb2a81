/*
 * Builds linearly transformed cosines, either from fit parameters or from a table texel. The
 * constructor stores M with its inverse and |det M⁻¹|, so `density` and `sample` do no further
 * inversion. `density` maps a direction back through M⁻¹ and applies the cosine formula. `sample`
 * pushes a cosine sample forward through M and returns the same density in closed form.
 */
#include <luts/ltc.h>

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace luts {

Ltc::Ltc(const glm::dmat3& matrix)
    : matrix_(matrix),
      inverse_(glm::inverse(matrix)),
      inverse_determinant_(std::abs(glm::determinant(inverse_))) {}

Ltc Ltc::fitted(const glm::dvec3& axis, double sx, double sy, double skew) {
    const glm::dvec3 y(0.0, 1.0, 0.0);
    // Y × axis; axis (0, 0, 1) gives x = (1, 0, 0), so `fitted` with unit scales and zero skew is
    // the identity.
    const glm::dvec3 x(axis.z, 0.0, -axis.x);
    const glm::dmat3 frame(x, y, axis);
    const glm::dmat3 shape(glm::dvec3(sx, 0.0, 0.0), glm::dvec3(0.0, sy, 0.0),
                           glm::dvec3(skew, 0.0, 1.0));
    return Ltc(frame * shape);
}

Ltc Ltc::from_table(const std::array<double, 4>& e) {
    const glm::dmat3 inverse(glm::dvec3(e[0], 0.0, e[1]), glm::dvec3(0.0, 1.0, 0.0),
                             glm::dvec3(e[2], 0.0, e[3]));
    return Ltc(glm::inverse(inverse));
}

std::array<double, 4> Ltc::table_entries() const {
    // glm indexes [column][row].
    const double middle = inverse_[1][1];
    // For a `fitted` matrix the middle entry of M⁻¹ is 1/sy, so dividing by it folds sy into the
    // other entries.
    return {inverse_[0][0] / middle, inverse_[0][2] / middle, inverse_[2][0] / middle,
            inverse_[2][2] / middle};
}

double Ltc::density(const glm::dvec3& w) const {
    const glm::dvec3 o = inverse_ * w;
    const double length = glm::length(o);
    // Directions that M⁻¹ maps to the lower hemisphere lie outside the cosine, so their density is
    // 0.
    if (o.z <= 0.0) {
        return 0.0;
    }
    return o.z / (std::numbers::pi * length) * inverse_determinant_ / (length * length * length);
}

glm::dvec3 Ltc::sample(double u1, double u2, double& density) const {
    const glm::dvec3 o = sample_cosine(u1, u2);
    const glm::dvec3 m = matrix_ * o;
    const double length = glm::length(m);
    // With w = Mo/|Mo|: |M⁻¹w| = 1/|Mo|.
    density = o.z / std::numbers::pi * inverse_determinant_ * length * length * length;
    return m / length;
}

glm::dvec3 sample_cosine(double u1, double u2) {
    const double r = std::sqrt(u1);
    const double phi = 2.0 * std::numbers::pi * u2;
    // z = sqrt(1 − r²), so the point on the disk lifts to a unit vector, and its density is z/π.
    return glm::dvec3(r * std::cos(phi), r * std::sin(phi), std::sqrt(1.0 - u1));
}

}  // namespace luts
