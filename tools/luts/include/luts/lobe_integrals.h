// Integrals of the GGX lobe over the sphere of light directions, and the split-sum table built
// from them.
#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include <luts/ggx.h>

namespace luts {

struct LobeIntegrals {
    double total = 0;           // ∫ρ·cos: the directional albedo with f0 = f90 = 1
    double fresnel = 0;         // ∫ρ·(1 - v·h)^5·cos: the part that f90 - f0 weighs
    glm::dvec3 mean_direction;  // ∫l·ρ·cos / total (not normalised)
};

// Deterministic estimate from n × n stratified visible-normal samples; the weights ρ·cos/pdf are
// at most 1, so the error is far below half-float precision for n = 256.
LobeIntegrals integrate_lobe(const Ggx& lobe, int n = 256);

// Texel (i, j) of a size × size table spans roughness i/(size - 1) along a row.
double table_roughness(int i, int size);
// Rows of the split-sum table step n·v = j/(size - 1).
double dfg_nv(int j, int size);
// Rows of the LTC tables step sqrt(1 - n·v) = j/(size - 1).
double ltc_nv(int j, int size);

// The split-sum table: (scale, bias) per texel, rows of n·v, so that f0·scale + f90·bias is the
// directional albedo; row-major, two values per texel.
std::vector<float> dfg_table(int size);

}  // namespace luts
