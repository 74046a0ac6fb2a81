// Deterministic randomness: integer hashes, a small generator and periodic gradient noise, so
// that tileable fields wrap exactly at their period.
#pragma once

#include <cstdint>

namespace textures {

std::uint32_t hash(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0);

// Uniform in [0, 1) from a hash.
float unit(std::uint32_t h);

// SplitMix64: the same sequence for the same seed on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uniform();                    // [0, 1)
    double range(double lo, double hi);  // [lo, hi)
    int below(int n);                    // 0 .. n - 1

private:
    std::uint64_t state_;
};

// Gradient noise at (x, y) in lattice units, repeating every `period` cells in both directions
// (period >= 1); about -0.7 .. 0.7, zero on lattice points.
float gradient_noise(float x, float y, int period, std::uint32_t seed);

// Sum of `octaves` noise layers over the unit square, tileable: the first layer has `period`
// cells across, each next one twice as many with `gain` times the amplitude. (u, v) in 0..1.
float fbm(float u, float v, int period, int octaves, float gain, std::uint32_t seed);

// 1-D noise, smooth, about -1 .. 1.
float line_noise(float x, std::uint32_t seed);

}  // namespace textures
