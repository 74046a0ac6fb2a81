// Fits the LTC tables: per texel, the linearly transformed cosine closest to the normalised GGX
// lobe, and the lobe's amplitude. Texel (i, j) of a size × size table is roughness i/(size - 1)
// and sqrt(1 - n·v) = j/(size - 1); row j runs along roughness.
#pragma once

#include <array>
#include <vector>

#include <glm/vec3.hpp>

#include <luts/ggx.h>
#include <luts/ltc.h>

namespace luts {

struct LtcTexel {
    std::array<double, 4> entries{};  // the "ltc matrix" texel (a, b, c, d)
    double total = 0;                 // "ltc amplitude" x: ∫ρ·cos
    double fresnel = 0;               // "ltc amplitude" y: ∫ρ·(1 - v·h)^5·cos
    double error = 0;                 // ∫|D_ltc - ρ·cos/total| over the sphere, 0 … 2
    std::array<double, 4> shape{};    // the fitted (ln sx, ln sy, skew, turn of the axis)
    int evaluations = 0;              // of the fit's objective
};

struct LtcTable {
    int size = 0;
    std::vector<LtcTexel> texels;  // size·size, row-major: texels[j·size + i]
};

// ∫|D_ltc - ρ·cos/total|, estimated from n × n samples of each distribution (balance heuristic).
double lobe_distance(const Ltc& ltc, const Ggx& lobe, double total, int n = 128);

// Fits one texel. The fit starts from `start`'s shape, or, without one, from a cosine squeezed by
// α; at n·v = 1 the lobe is round and only one scale is fitted.
LtcTexel fit_ltc_texel(double roughness, double nv, const LtcTexel* start);

// Every column (one roughness) is fitted from n·v = 1 toward grazing, each texel starting from the
// one before it; columns are independent, so `threads` (0: all cores) never changes the result.
LtcTable fit_ltc_table(int size, unsigned threads = 0);

}  // namespace luts
