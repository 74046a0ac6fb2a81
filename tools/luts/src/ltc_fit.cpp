#include <luts/ltc_fit.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include <glm/geometric.hpp>

#include <korvanta/diag.h>

#include <luts/lobe_integrals.h>
#include <luts/nelder_mead.h>

namespace luts {
namespace {

// Samples per side of the fit's objective (each distribution) and of the amplitude integrals.
constexpr int FIT_SAMPLES = 32;
constexpr int AMPLITUDE_SAMPLES = 256;

// The lobe's own samples do not move during a fit, so their values are kept.
struct LobeSample {
    glm::dvec3 direction;
    double target;  // ρ·cos / total
    double pdf;     // of the lobe's sampling
};

// The fitted shape (ln sx, ln sy, skew, turn): `Ltc::fitted` around the lobe's mean direction
// turned by `turn` radians about y. The turn is fitted too: pinning the axis to the mean direction
// leaves about twice the error at grazing views.
Ltc shaped_ltc(const glm::dvec3& mean_direction, std::span<const double> shape) {
    const double angle = std::atan2(mean_direction.x, mean_direction.z) + shape[3];
    return Ltc::fitted(glm::dvec3(std::sin(angle), 0.0, std::cos(angle)), std::exp(shape[0]),
                       std::exp(shape[1]), shape[2]);
}

// ∫|D_ltc - ρ·cos/total|: half of it bounds the error of the area light's integral over any
// polygon, relative to the lobe's total.
class Objective {
public:
    Objective(const Ggx& lobe, double total, const glm::dvec3& mean_direction)
        : lobe_(lobe), total_(total), mean_direction_(mean_direction) {
        for (int a = 0; a < FIT_SAMPLES; ++a) {
            for (int b = 0; b < FIT_SAMPLES; ++b) {
                const glm::dvec3 l = lobe.sample((a + 0.5) / FIT_SAMPLES, (b + 0.5) / FIT_SAMPLES);
                lobe_samples_.push_back({l, lobe.lobe(l) / total, lobe.pdf(l)});
            }
        }
    }

    Ltc ltc(std::span<const double> shape) const { return shaped_ltc(mean_direction_, shape); }

    double operator()(std::span<const double> shape) const {
        const Ltc fit = ltc(shape);
        double sum = 0.0;
        for (const LobeSample& s : lobe_samples_) {
            const double d = fit.density(s.direction);
            if (s.pdf + d > 0.0) {
                sum += std::abs(d - s.target) / (s.pdf + d);
            }
        }
        for (int a = 0; a < FIT_SAMPLES; ++a) {
            for (int b = 0; b < FIT_SAMPLES; ++b) {
                double d;
                const glm::dvec3 l =
                    fit.sample((a + 0.5) / FIT_SAMPLES, (b + 0.5) / FIT_SAMPLES, d);
                const double pdf = lobe_.pdf(l);
                if (pdf + d > 0.0) {
                    sum += std::abs(d - lobe_.lobe(l) / total_) / (pdf + d);
                }
            }
        }
        return sum / (FIT_SAMPLES * FIT_SAMPLES);
    }

private:
    const Ggx& lobe_;
    double total_;
    glm::dvec3 mean_direction_;
    std::vector<LobeSample> lobe_samples_;
};

}  // namespace

double lobe_distance(const Ltc& ltc, const Ggx& lobe, double total, int n) {
    double sum = 0.0;
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            const double u1 = (a + 0.5) / n;
            const double u2 = (b + 0.5) / n;
            const glm::dvec3 l = lobe.sample(u1, u2);
            const double pdf = lobe.pdf(l);
            const double d = ltc.density(l);
            if (pdf + d > 0.0) {
                sum += std::abs(d - lobe.lobe(l) / total) / (pdf + d);
            }
            double d2;
            const glm::dvec3 w = ltc.sample(u1, u2, d2);
            const double pdf2 = lobe.pdf(w);
            if (pdf2 + d2 > 0.0) {
                sum += std::abs(d2 - lobe.lobe(w) / total) / (pdf2 + d2);
            }
        }
    }
    return sum / (static_cast<double>(n) * n);
}

LtcTexel fit_ltc_texel(double roughness, double nv, const LtcTexel* start) {
    const Ggx lobe(roughness, nv);
    const LobeIntegrals sums = integrate_lobe(lobe, AMPLITUDE_SAMPLES);
    // The lobe is symmetric in y; straight up when the view is, so it is round there.
    const bool round = nv >= 1.0;
    const glm::dvec3 mean_direction =
        round ? glm::dvec3(0.0, 0.0, 1.0)
              : glm::normalize(glm::dvec3(sums.mean_direction.x, 0.0, sums.mean_direction.z));
    const Objective objective(lobe, sums.total, mean_direction);

    LtcTexel texel;
    texel.total = sums.total;
    texel.fresnel = sums.fresnel;
    const double squeeze = std::log(lobe.alpha());
    std::array<double, 4> shape =
        start ? start->shape : std::array<double, 4>{squeeze, squeeze, 0, 0};
    // Restarting from the best point with a fresh simplex escapes a collapsed one.
    constexpr int RUNS = 3;
    for (int run = 0; run < RUNS; ++run) {
        Minimum best;
        if (round) {
            const double step[] = {0.25};
            best = nelder_mead(
                [&](std::span<const double> x) {
                    const double full[] = {x[0], x[0], 0.0, 0.0};
                    return objective(full);
                },
                {shape[0]}, step);
            shape = {best.point[0], best.point[0], 0.0, 0.0};
        } else {
            const double step[] = {0.25, 0.25,
                                   0.1 * std::max(std::exp(shape[0]), std::abs(shape[2])), 0.05};
            best = nelder_mead([&](std::span<const double> x) { return objective(x); },
                               {shape.begin(), shape.end()}, step);
            shape = {best.point[0], best.point[1], best.point[2], best.point[3]};
        }
        texel.evaluations += best.evaluations;
    }
    texel.shape = shape;
    const Ltc fit = objective.ltc(shape);
    texel.entries = fit.table_entries();
    texel.error = lobe_distance(fit, lobe, sums.total);
    return texel;
}

LtcTable fit_ltc_table(int size, unsigned threads) {
    KORVANTA_CHECK(size >= 2, "an LTC table spans roughness 0 to 1 in at least two texels");
    LtcTable table;
    table.size = size;
    table.texels.resize(static_cast<std::size_t>(size) * size);
    std::atomic<int> next_column{0};
    auto work = [&] {
        for (int i = next_column++; i < size; i = next_column++) {
            const LtcTexel* previous = nullptr;
            for (int j = 0; j < size; ++j) {
                LtcTexel& texel = table.texels[static_cast<std::size_t>(j) * size + i];
                texel = fit_ltc_texel(table_roughness(i, size), ltc_nv(j, size), previous);
                previous = &texel;
            }
        }
    };
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < std::min<unsigned>(threads, size); ++t) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
    return table;
}

}  // namespace luts
