// A linearly transformed cosine: the clamped cosine distribution D_o(w) = max(w.z, 0)/π moved by
// a 3 × 3 matrix M, D(w) = D_o(M⁻¹w/|M⁻¹w|)·|det M⁻¹|/|M⁻¹w|³. Integrals of D over polygons
// reduce to the cosine's form factor of the polygon moved by M⁻¹, which is what the part shaders
// evaluate for the screen's area light.
#pragma once

#include <array>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

namespace luts {

class Ltc {
public:
    // M = (X, Y, Z)·((sx, 0, 0), (0, sy, 0), (skew, 0, 1)) as columns, with Z = `axis` (a unit
    // vector in the x-z plane), Y = +y and X = Y × Z: a cosine squeezed by sx and sy, sheared
    // along x, turned to the lobe's mean direction.
    static Ltc fitted(const glm::dvec3& axis, double sx, double sy, double skew);
    // The distribution the shaders rebuild from a table texel: M⁻¹ has the columns (a, 0, b),
    // (0, 1, 0), (c, 0, d).
    static Ltc from_table(const std::array<double, 4>& entries);

    // The table texel (a, b, c, d): M⁻¹ scaled so that its middle entry is 1 (D ignores scale).
    std::array<double, 4> table_entries() const;

    double density(const glm::dvec3& w) const;
    // A direction from a cosine sample of (u1, u2) in [0, 1)², and its density.
    glm::dvec3 sample(double u1, double u2, double& density) const;

    const glm::dmat3& matrix() const { return matrix_; }

private:
    explicit Ltc(const glm::dmat3& matrix);

    glm::dmat3 matrix_;
    glm::dmat3 inverse_;
    double inverse_determinant_;  // |det M⁻¹|
};

// The unit vector on the clamped cosine of (u1, u2) in [0, 1)².
glm::dvec3 sample_cosine(double u1, double u2);

}  // namespace luts
