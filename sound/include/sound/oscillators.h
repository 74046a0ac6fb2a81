// Oscillator shapes of the soundtrack's voices. A phase is in cycles (0 ≤ p < 1); the sine is a
// folded polynomial instead of a library call, and the saw and square carry band-limited step
// corrections. Pure functions, any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sound {

// Amplitude of the saw and square, so that their power matches the voices' mixing levels.
inline constexpr double SHAPE_GAIN = 0.8481909931779116;

// Sine of 2π·p, by a degree-9 polynomial on the phase folded into a quarter cycle.
inline double sine(double p) {
    double w = p - std::floor(p);
    w = w >= 0.5 ? w - 1 : w;
    // Folded about ±1/4: 0.5 - w above, -0.5 - w below, written without branches.
    const double a = std::fabs(w);
    w = a > 0.25 ? std::copysign(0.5 - a, w) : w;
    const double x = 2 * std::numbers::pi * w;
    const double x2 = x * x;
    // The series' terms to x⁹ in Horner form, by reciprocal constants: divisions would cost
    // more than the rest of the shape together.
    constexpr double C3 = -1.0 / 6;
    constexpr double C5 = 1.0 / 120;
    constexpr double C7 = -1.0 / 5040;
    constexpr double C9 = 1.0 / 362880;
    return x * (1 + x2 * (C3 + x2 * (C5 + x2 * (C7 + x2 * C9))));
}

// The phase increment for the step corrections, kept away from 0 and from Nyquist.
inline double step_width(double frequency, double sample_period) {
    return std::clamp(frequency * sample_period, 0.000000001, 0.5);
}

// Correction of a unit step at phase 0 seen at phase x, for a step width d.
inline double step_correction(double x, double d) {
    if (x < d) {
        const double v = x / d;
        return 2 * v - v * v - 1;
    }
    if (x > 1 - d) {
        const double v = (x - 1) / d;
        return v * v + 2 * v + 1;
    }
    return 0;
}

// The phase half a cycle on, which puts the saw's step at the middle of the cycle.
inline double half_cycle_on(double p) {
    const double u = p + 0.5;
    return u >= 1 ? u - 1 : u;
}

inline double saw(double p, double d) {
    const double u = half_cycle_on(p);
    return (2 * u - 1 - step_correction(u, d)) * SHAPE_GAIN;
}

inline double square(double p, double d) {
    const double s = p < 0.5 ? 1.0 : -1.0;
    return (s + step_correction(p, d) - step_correction(half_cycle_on(p), d)) * SHAPE_GAIN;
}

// The triangle's odd partials run 1, 3, … below this order.
inline constexpr int TRIANGLE_ORDER_END = 64;
// The triangle's level from its partials' sum.
inline constexpr double TRIANGLE_GAIN = 0.8105694691387022;

// The triangle's partial of odd order k before the overall gain, its sign alternating.
inline double triangle_partial(double p, int k) {
    const double sign = (k / 2) % 2 == 0 ? 1.0 : -1.0;
    return sign * sine(k * p) / (k * k);
}

// Triangle from its odd partials below Nyquist (at most 32 of them); silent at or above Nyquist.
inline double triangle(double p, double frequency, double sample_rate) {
    const double nyquist = sample_rate / 2;
    double sum = 0;
    for (int k = 1; k < TRIANGLE_ORDER_END && k * frequency < nyquist; k += 2) {
        sum += triangle_partial(p, k);
    }
    return sum * TRIANGLE_GAIN;
}

// Moves a phase on by one frame of `frequency` and wraps it into 0…1.
inline void advance_phase(double& p, double frequency, double sample_period) {
    p += frequency * sample_period;
    if (p < 0 || p >= 1) {
        p -= std::floor(p);
    }
}

}  // namespace sound
