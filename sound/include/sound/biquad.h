// The second-order filter of the soundtrack's voices and master chain, in transposed direct form
// II with one state pair per channel. Coefficients follow the audio cookbook (normalised by a0);
// the high-pass and low-pass take their quality in dB, the band-pass a linear one. Audio thread,
// except that fixed filters are set up when the track is built.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace sound {

enum class FilterKind : std::uint8_t { BandPass = 0, HighPass = 1, LowPass = 2 };

// One sample through coefficients `c` (b0 … a2) with the states z1, z2 of a channel.
template <class Coefficients>
double filter_step(const Coefficients& c, double x, double& z1, double& z2) {
    const double y = c.b0 * x + z1;
    // The new output enters last: the next frame waits on y, not on the input's terms.
    z1 = (c.b1 * x + z2) - c.a1 * y;
    z2 = c.b2 * x - c.a2 * y;
    // Decaying states would otherwise sink into denormals and slow every frame down. One test of
    // the magnitude: a test of each sign would be a branch that filtered noise cannot predict.
    if (std::fabs(z1) < 1e-30) [[unlikely]] {
        z1 = 0;
    }
    if (std::fabs(z2) < 1e-30) [[unlikely]] {
        z2 = 0;
    }
    return y;
}

struct Biquad {
    double a1 = 0, a2 = 0;
    double b0 = 0, b1 = 0, b2 = 0;
    double z1_left = 0, z2_left = 0, z1_right = 0, z2_right = 0;
    // The frequency of the current coefficients; NaN until the first `set_frequency`.
    double frequency = std::numeric_limits<double>::quiet_NaN();
    double q = 0;
    FilterKind kind = FilterKind::BandPass;
    // 10^e for the last exponent e that the coefficients needed (the quality in dB, or the
    // peaking gain), so that a swept filter takes no power per refresh.
    double power_exponent = std::numeric_limits<double>::quiet_NaN();
    double power = 0;

    Biquad() = default;
    Biquad(FilterKind kind, double q) : q(q), kind(kind) {}
    // A fixed filter with its coefficients computed for `frequency`.
    Biquad(FilterKind kind, double q, double frequency, double sample_rate);

    // New coefficients for `frequency` (Hz), unless they are already for that frequency.
    void set_frequency(double frequency, double sample_rate);
    // Peaking equaliser coefficients: `gain_db` at `frequency`, linear quality `q_linear`. Outside
    // 0…Nyquist (exclusive) the filter is a plain gain of `gain_db`.
    void set_peaking(double frequency, double sample_rate, double gain_db, double q_linear);

    double power_of_ten(double exponent) {
        if (!(exponent == power_exponent)) {
            power_exponent = exponent;
            power = std::pow(10.0, exponent);
        }
        return power;
    }

    void clear_state() { z1_left = z2_left = z1_right = z2_right = 0; }

    double process_left(double x) { return process(x, z1_left, z2_left); }
    double process_right(double x) { return process(x, z1_right, z2_right); }

private:
    double process(double x, double& z1, double& z2) { return filter_step(*this, x, z1, z2); }
};

// A copy of a Biquad's coefficients, to be taken up by a run later.
struct BiquadCoefficients {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    BiquadCoefficients() = default;
    explicit BiquadCoefficients(const Biquad& f)
        : b0(f.b0), b1(f.b1), b2(f.b2), a1(f.a1), a2(f.a2) {}
};

// The index, in a run whose first frame has `counter`, of its first frame whose counter is a
// multiple of `interval`: the frames at which a swept filter refreshes.
constexpr std::size_t first_refresh(std::uint64_t counter, std::uint64_t interval) {
    return static_cast<std::size_t>((interval - counter % interval) % interval);
}

// The coefficients of a swept filter over a run of at most N - 1 refreshes: entry 0 those in
// effect when the run starts, entry k those of its k-th refresh. They are computed in a loop that
// may call out (automation, the coefficient formulas); the loop that filters then takes them up
// without calls, which would otherwise push its states out of registers.
template <std::size_t N>
struct CoefficientRefreshes {
    std::array<BiquadCoefficients, N> at;
    std::size_t count = 0;

    explicit CoefficientRefreshes(const Biquad& f) { at[0] = BiquadCoefficients(f); }
    void add(const Biquad& f) { at[++count] = BiquadCoefficients(f); }
};

// A Biquad's coefficients and left states held apart from it for a run of frames: nothing takes
// its address, so the states stay in registers between frames. Computes exactly what
// process_left computes; store the states back after the run.
struct BiquadRun {
    double b0, b1, b2, a1, a2;
    double z1, z2;

    explicit BiquadRun(const Biquad& f) : BiquadRun(f, f) {}
    // The filter's left states with coefficients `c` (a Biquad or a BiquadCoefficients).
    template <class Coefficients>
    BiquadRun(const Biquad& f, const Coefficients& c) : z1(f.z1_left), z2(f.z2_left) {
        load_coefficients(c);
    }

    template <class Coefficients>
    void load_coefficients(const Coefficients& f) {
        b0 = f.b0;
        b1 = f.b1;
        b2 = f.b2;
        a1 = f.a1;
        a2 = f.a2;
    }

    void store_states(Biquad& f) const {
        f.z1_left = z1;
        f.z2_left = z2;
    }

    double process(double x) { return filter_step(*this, x, z1, z2); }
};

// Two doubles side by side: a (left, right) pair that one vector instruction works on.
using DoublePair = double __attribute__((vector_size(16)));

// A Biquad's coefficients and both channel states held as pairs, for a run of stereo frames:
// each lane computes exactly what process_left or process_right computes. Load it from the
// filter, run the frames, then store the states back.
struct BiquadPair {
    DoublePair b0, b1, b2, a1, a2;
    DoublePair z1, z2;

    explicit BiquadPair(const Biquad& f) : BiquadPair(f, f) {}
    // The filter's states with coefficients `c` (a Biquad or a BiquadCoefficients).
    template <class Coefficients>
    BiquadPair(const Biquad& f, const Coefficients& c)
        : z1{f.z1_left, f.z1_right}, z2{f.z2_left, f.z2_right} {
        load_coefficients(c);
    }

    template <class Coefficients>
    void load_coefficients(const Coefficients& f) {
        b0 = DoublePair{f.b0, f.b0};
        b1 = DoublePair{f.b1, f.b1};
        b2 = DoublePair{f.b2, f.b2};
        a1 = DoublePair{f.a1, f.a1};
        a2 = DoublePair{f.a2, f.a2};
    }

    void store_states(Biquad& f) const {
        f.z1_left = z1[0];
        f.z1_right = z1[1];
        f.z2_left = z2[0];
        f.z2_right = z2[1];
    }

    DoublePair process(DoublePair x) {
        const DoublePair y = b0 * x + z1;
        z1 = flush((b1 * x + z2) - a1 * y);
        z2 = flush(b2 * x - a2 * y);
        return y;
    }

private:
    // Bit operations: clearing the sign for the magnitude and the whole value where it is tiny.
    static DoublePair flush(DoublePair z) {
        using Bits = long long __attribute__((vector_size(16)));
        constexpr DoublePair TINY = {1e-30, 1e-30};
        constexpr Bits NO_SIGN = {0x7fff'ffff'ffff'ffff, 0x7fff'ffff'ffff'ffff};
        const auto magnitude = reinterpret_cast<DoublePair>(reinterpret_cast<Bits>(z) & NO_SIGN);
        const Bits tiny = magnitude < TINY;
        return reinterpret_cast<DoublePair>(reinterpret_cast<Bits>(z) & ~tiny);
    }
};

}  // namespace sound
