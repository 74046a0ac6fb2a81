// A derivative-free minimiser (the Nelder–Mead downhill simplex) for the few parameters of one
// LTC fit. Deterministic: the same start and function give the same result.
#pragma once

#include <functional>
#include <span>
#include <vector>

namespace luts {

struct NelderMeadSettings {
    int max_evaluations = 2000;
    // Stops when the simplex's values differ by at most this fraction of the best value.
    double relative_tolerance = 1e-7;
};

struct Minimum {
    std::vector<double> point;
    double value = 0;
    int evaluations = 0;
};

// Starts from the simplex `start`, `start` + step[k]·e_k.
Minimum nelder_mead(const std::function<double(std::span<const double>)>& f,
                    std::vector<double> start, std::span<const double> step,
                    const NelderMeadSettings& settings = {});

}  // namespace luts
