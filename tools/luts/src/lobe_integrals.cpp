/*
 * Estimates the lobe's integrals with a fixed grid of visible-normal samples. Each integral is
 * averaged over all n² samples, including those that fall below the horizon. `dfg_table` uses
 * those integrals to build the split-sum table, one texel per roughness column and n·v row.
 */
#include <luts/lobe_integrals.h>

namespace luts {

LobeIntegrals integrate_lobe(const Ggx& lobe, int n) {
    LobeIntegrals sums;
    sums.mean_direction = glm::dvec3(0.0);
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            const glm::dvec3 l = lobe.sample((a + 0.5) / n, (b + 0.5) / n);
            const double value = lobe.lobe(l);
            if (value <= 0.0) {
                continue;
            }
            // ρ·cos/pdf; directions under the horizon add nothing but still count in `count`.
            const double weight = value / lobe.pdf(l);
            sums.total += weight;
            sums.fresnel += weight * lobe.fresnel_weight(l);
            sums.mean_direction += weight * l;
        }
    }
    const double count = static_cast<double>(n) * n;
    // The direction sum is divided by the unnormalised total, so the sample count cancels and it
    // becomes a weighted mean.
    sums.mean_direction /= sums.total;
    sums.total /= count;
    sums.fresnel /= count;
    return sums;
}

double table_roughness(int i, int size) {
    return static_cast<double>(i) / (size - 1);
}

double dfg_nv(int j, int size) {
    return static_cast<double>(j) / (size - 1);
}

double ltc_nv(int j, int size) {
    const double x = static_cast<double>(j) / (size - 1);
    // Row 0 is n·v = 1; the last row is n·v = 0, which `Ggx` raises to NV_MIN.
    return 1.0 - x * x;
}

std::vector<float> dfg_table(int size) {
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(size) * size * 2);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const LobeIntegrals sums =
                integrate_lobe(Ggx(table_roughness(i, size), dfg_nv(j, size)));
            // With Schlick's F = f0 + (f90 − f0)·w, the albedo is f0·(total − fresnel) +
            // f90·fresnel, which gives scale and bias.
            values.push_back(static_cast<float>(sums.total - sums.fresnel));
            values.push_back(static_cast<float>(sums.fresnel));
        }
    }
    return values;
}

}  // namespace luts
