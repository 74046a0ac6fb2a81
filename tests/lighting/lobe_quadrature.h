// Brute-force integrals over the sphere, written apart from the tools' importance sampling so
// that the tables can be checked against them: the GGX lobe ρ·cos with height-correlated Smith
// visibility, and the distribution the shaders rebuild from an "ltc matrix" texel.
#pragma once

#include <array>
#include <cmath>
#include <numbers>

namespace lighting_test {

struct Vec3 {
    double x, y, z;
};

inline double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline double length(Vec3 a) {
    return std::sqrt(dot(a, a));
}

// ρ·cos for roughness r (α = r²) with the view at n·v = nv in the x-z plane, x ≥ 0.
inline double ggx_lobe(double r, double nv, Vec3 l) {
    if (l.z <= 0.0) {
        return 0.0;
    }
    const double a2 = r * r * r * r;
    const Vec3 v{std::sqrt(1.0 - nv * nv), 0.0, nv};
    const Vec3 s{v.x + l.x, v.y + l.y, v.z + l.z};
    const double nh = s.z / length(s);
    const double d = nh * nh * (a2 - 1.0) + 1.0;
    const double distribution = a2 / (std::numbers::pi * d * d);
    const double visibility = 0.5 / (l.z * std::sqrt(a2 + (1.0 - a2) * nv * nv) +
                                     nv * std::sqrt(a2 + (1.0 - a2) * l.z * l.z));
    return distribution * visibility * l.z;
}

// The inverse matrix with columns (a, 0, b), (0, 1, 0), (c, 0, d) moves directions back onto the
// clamped cosine: D(l) = max(o.z, 0)/π · |det| / |o|³ · 1/|o| with o = M⁻¹·l.
inline double ltc_density(const std::array<double, 4>& e, Vec3 l) {
    const double a = e[0], b = e[1], c = e[2], d = e[3];
    const Vec3 o{a * l.x + c * l.z, l.y, b * l.x + d * l.z};
    const double len = length(o);
    if (o.z <= 0.0) {
        return 0.0;
    }
    const double det = std::abs(a * d - b * c);
    return o.z / len / std::numbers::pi * det / (len * len * len);
}

struct LobeComparison {
    double total;     // ∫ρ·cos
    double distance;  // ∫|D_ltc - ρ·cos/total|
};

// Midpoint rule over z = cos θ in -1 … 1 and φ, dω = dz·dφ.
inline LobeComparison compare_lobe(double r, double nv, const std::array<double, 4>& entries,
                                   int n = 768) {
    double total = 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        double distance = 0.0;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double z = -1.0 + (i + 0.5) * 2.0 / n;
            const double s = std::sqrt(1.0 - z * z);
            for (int k = 0; k < 2 * n; ++k) {
                const double phi = (k + 0.5) * std::numbers::pi / n;
                const Vec3 l{s * std::cos(phi), s * std::sin(phi), z};
                const double f = ggx_lobe(r, nv, l);
                sum += f;
                if (pass == 1) {
                    distance += std::abs(ltc_density(entries, l) - f / total);
                }
            }
        }
        const double cell = (2.0 / n) * (std::numbers::pi / n);
        if (pass == 0) {
            total = sum * cell;
        } else {
            return {total, distance * cell};
        }
    }
    return {};
}

}  // namespace lighting_test
