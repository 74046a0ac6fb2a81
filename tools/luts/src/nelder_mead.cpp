/*
 * Minimises a function of n parameters with the Nelder–Mead simplex method. It starts from a
 * simplex of the start point plus n points, each moved along one axis by its step. Each round it
 * sorts the vertices by value and stops on the relative spread or the evaluation budget. Otherwise
 * it replaces the worst vertex by reflecting, expanding or contracting it through the centroid of
 * the others, or it shrinks the whole simplex toward the best. points and values stay matched by
 * index throughout, and every evaluation is counted in result.evaluations.
 */
#include <luts/nelder_mead.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include <korvanta/diag.h>

namespace luts {

Minimum nelder_mead(const std::function<double(std::span<const double>)>& f,
                    std::vector<double> start, std::span<const double> step,
                    const NelderMeadSettings& settings) {
    const std::size_t n = start.size();
    KORVANTA_CHECK(n > 0 && step.size() == n, "nelder_mead needs one step per parameter");
    Minimum result;
    auto evaluate = [&](const std::vector<double>& x) {
        ++result.evaluations;
        const double value = f(x);
        // A NaN becomes HUGE_VAL, so a failed evaluation always sorts as the worst vertex.
        return std::isnan(value) ? HUGE_VAL : value;
    };

    // points[0] is start itself, and points[k + 1] differs from it only in coordinate k: start (1,
    // 1) with steps (0.5, 0.2) gives (1, 1), (1.5, 1) and (1, 1.2).
    std::vector<std::vector<double>> points(n + 1, start);
    for (std::size_t k = 0; k < n; ++k) {
        points[k + 1][k] += step[k];
    }
    std::vector<double> values(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
        values[k] = evaluate(points[k]);
    }
    std::vector<std::size_t> order(n + 1);
    std::vector<double> centroid(n);
    // t = 1 reflects `from` through the centroid, 2 expands twice as far, 0.5 contracts outside
    // (halfway to the reflection) and -0.5 contracts inside (halfway to `from`).
    auto blend = [&](const std::vector<double>& from, double t) {
        // centroid + t·(centroid - from)
        std::vector<double> x(n);
        for (std::size_t k = 0; k < n; ++k) {
            x[k] = centroid[k] + t * (centroid[k] - from[k]);
        }
        return x;
    };

    while (true) {
        std::iota(order.begin(), order.end(), 0);
        // The stable sort breaks ties in index order, so equal values still give a fixed best,
        // worst and second worst.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
        const std::size_t best = order[0];
        const std::size_t worst = order[n];
        const std::size_t second = order[n - 1];
        const double spread = values[worst] - values[best];
        // With a tolerance of 1e-6 and a best value of 2, the run stops once the worst vertex is
        // within 2e-6 of the best. If the best value is 0, only an exact tie stops it before the
        // budget does. The budget is checked only here, so the last round can add up to n + 2
        // further evaluations.
        if (spread <= settings.relative_tolerance * std::abs(values[best]) ||
            result.evaluations >= settings.max_evaluations) {
            result.point = points[best];
            result.value = values[best];
            return result;
        }
        std::fill(centroid.begin(), centroid.end(), 0.0);
        for (std::size_t p = 0; p <= n; ++p) {
            if (p != worst) {
                for (std::size_t k = 0; k < n; ++k) {
                    // The centroid is the mean of the n vertices other than the worst.
                    centroid[k] += points[p][k] / static_cast<double>(n);
                }
            }
        }
        const std::vector<double> reflected = blend(points[worst], 1.0);
        const double reflected_value = evaluate(reflected);
        // The reflection beats the best, so the step also tries going twice as far and keeps
        // whichever point is lower.
        if (reflected_value < values[best]) {
            const std::vector<double> expanded = blend(points[worst], 2.0);
            const double expanded_value = evaluate(expanded);
            if (expanded_value < reflected_value) {
                points[worst] = expanded, values[worst] = expanded_value;
            } else {
                points[worst] = reflected, values[worst] = reflected_value;
            }
            continue;
        }
        // Better than the second worst but not the best: the reflection replaces the worst vertex
        // without any expansion.
        if (reflected_value < values[second]) {
            points[worst] = reflected, values[worst] = reflected_value;
            continue;
        }
        // Contract toward the better of the worst point and its reflection.
        const bool outside = reflected_value < values[worst];
        // The contraction is kept only if it beats both the reflection and the worst vertex;
        // otherwise the whole simplex shrinks.
        const std::vector<double> contracted = blend(points[worst], outside ? 0.5 : -0.5);
        const double contracted_value = evaluate(contracted);
        if (contracted_value < std::min(reflected_value, values[worst])) {
            points[worst] = contracted, values[worst] = contracted_value;
            continue;
        }
        // Shrink everything toward the best point.
        for (std::size_t p = 0; p <= n; ++p) {
            if (p != best) {
                for (std::size_t k = 0; k < n; ++k) {
                    // Each vertex moves halfway to the best one. The best vertex keeps its place
                    // and value and is not evaluated again.
                    points[p][k] = points[best][k] + 0.5 * (points[p][k] - points[best][k]);
                }
                values[p] = evaluate(points[p]);
            }
        }
    }
}

}  // namespace luts
