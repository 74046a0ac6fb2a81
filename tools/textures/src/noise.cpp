/*
 * Provides deterministic hashing, a 64-bit random sequence and tileable gradient noise. hash mixes
 * three words through mix, and unit turns a hash into a float in [0,1). Rng adds a fixed step to
 * its state and scrambles the result. gradient_noise picks one of eight gradients at each lattice
 * corner by hash, wrapping corner indices by period so the noise tiles. fbm stacks octaves of it,
 * and line_noise is 1D value noise.
 */
#include <textures/noise.h>

#include <cmath>

namespace textures {

namespace {

std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Computes 6t^5-15t^4+10t^3, which has zero slope at 0 and 1; fade(0.5) = 0.5.
float fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// Needs period > 0: wrap(-1, 4) is 3.
int wrap(int i, int period) {
    const int m = i % period;
    return m < 0 ? m + period : m;
}

float corner(int ix, int iy, float dx, float dy, int period, std::uint32_t seed) {
    const std::uint32_t h = hash(static_cast<std::uint32_t>(wrap(ix, period)),
                                 static_cast<std::uint32_t>(wrap(iy, period)), seed);
    // Eight evenly spread unit gradients: no lattice-aligned streaks.
    constexpr float D = 0.70710678f;
    static constexpr float GX[8] = {1, D, 0, -D, -1, -D, 0, D};
    static constexpr float GY[8] = {0, D, 1, D, 0, -D, -1, -D};
    // The low three bits of the hash pick the gradient; a corner contributes nothing at its own
    // position.
    return GX[h & 7u] * dx + GY[h & 7u] * dy;
}

}  // namespace

std::uint32_t hash(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return mix(a * 0x9e3779b1u ^ mix(b * 0x85ebca77u ^ mix(c + 0x632be5abu)));
}

float unit(std::uint32_t h) {
    // The top 24 bits fit a float exactly, so the result lies in [0,1).
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double Rng::uniform() {
    // 53 bits over 2^53 give a double in [0,1).
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::range(double lo, double hi) {
    return lo + (hi - lo) * uniform();
}

int Rng::below(int n) {
    // For n > 0 the result is 0..n-1.
    return static_cast<int>(uniform() * n);
}

float gradient_noise(float x, float y, int period, std::uint32_t seed) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    // For x=2.25, ix is 2 and dx is 0.25.
    const int iy = static_cast<int>(fy);
    const float dx = x - fx;
    const float dy = y - fy;
    const float n00 = corner(ix, iy, dx, dy, period, seed);
    const float n10 = corner(ix + 1, iy, dx - 1, dy, period, seed);
    const float n01 = corner(ix, iy + 1, dx, dy - 1, period, seed);
    const float n11 = corner(ix + 1, iy + 1, dx - 1, dy - 1, period, seed);
    const float sx = fade(dx);
    const float sy = fade(dy);
    const float a = n00 + (n10 - n00) * sx;
    const float b = n01 + (n11 - n01) * sx;
    return a + (b - a) * sy;
}

float fbm(float u, float v, int period, int octaves, float gain, std::uint32_t seed) {
    float sum = 0.0f;
    float amplitude = 1.0f;
    int p = period;
    // Octave k uses period p*2^k and weight gain^k. Period 48, 3 octaves and gain 0.5 give 48, 96
    // and 192 with weights 1, 0.5 and 0.25. For u in [0,1), each octave spans whole periods, so
    // the result tiles.
    for (int k = 0; k < octaves; ++k) {
        sum += amplitude * gradient_noise(u * static_cast<float>(p), v * static_cast<float>(p), p,
                                          seed + static_cast<std::uint32_t>(k) * 1013u);
        amplitude *= gain;
        p *= 2;
    }
    return sum;
}

float line_noise(float x, std::uint32_t seed) {
    const float fx = std::floor(x);
    // Going through int64 maps negative cells to wrapped unsigned indices.
    const auto i = static_cast<std::uint32_t>(static_cast<std::int64_t>(fx));
    const float t = fade(x - fx);
    // Values at integer points lie in [-1,1) and are eased between.
    const float a = unit(hash(i, seed)) * 2.0f - 1.0f;
    const float b = unit(hash(i + 1, seed)) * 2.0f - 1.0f;
    return a + (b - a) * t;
}

}  // namespace textures
