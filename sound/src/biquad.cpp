/*
 * Computes the coefficients of a second-order IIR filter (low-pass, high-pass, band-pass or
 * peaking) from a frequency, a sample rate and a Q. The frequency is first mapped to a fraction of
 * Nyquist. Fractions of 0 or 1 give a plain gain with the feedback terms zeroed. Otherwise the
 * standard cookbook formulas apply, normalised by a0.
 */
#include <sound/biquad.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sound {
namespace {

// The frequency as a fraction of Nyquist in 0…1; NaN counts as 0 so that no NaN reaches the
// coefficients (and from there every later sample).
double nyquist_fraction(double frequency, double sample_rate) {
    const double nyquist = sample_rate / 2;
    if (!(frequency > 0)) {
        return 0;
    }
    // Clamped at Nyquist: at 48000 Hz, 30000 Hz gives 1 and 12000 Hz gives 0.5.
    return std::min(frequency, nyquist) / nyquist;
}

}  // namespace

Biquad::Biquad(FilterKind kind, double q, double frequency, double sample_rate) : q(q), kind(kind) {
    set_frequency(frequency, sample_rate);
}

void Biquad::set_frequency(double f, double sample_rate) {
    // Exact equality with the stored frequency keeps the current coefficients untouched.
    if (f == frequency) {
        return;
    }
    frequency = f;
    const double w = nyquist_fraction(f, sample_rate);
    const bool passes_low = kind == FilterKind::HighPass;
    const bool passes_high = kind == FilterKind::LowPass;
    b1 = b2 = a1 = a2 = 0;
    // At 0 Hz only a high-pass gives gain 1; the other kinds output silence.
    if (w <= 0) {
        b0 = passes_low ? 1 : 0;
        return;
    }
    // At or above Nyquist only a low-pass gives gain 1.
    if (w >= 1) {
        b0 = passes_high ? 1 : 0;
        return;
    }
    const double theta = std::numbers::pi * w;
    const double cos_t = std::cos(theta);
    const double sin_t = std::sin(theta);
    double alpha = 0;
    switch (kind) {
        case FilterKind::HighPass:
            // Here q is in dB, so q = 0 gives alpha = sin θ / 2.
            alpha = sin_t / (2 * power_of_ten(q / 20));
            b0 = (1 + cos_t) / 2;
            b1 = -(1 + cos_t);
            b2 = (1 + cos_t) / 2;
            break;
        case FilterKind::LowPass:
            alpha = sin_t / (2 * power_of_ten(q / 20));
            b0 = (1 - cos_t) / 2;
            b1 = 1 - cos_t;
            b2 = (1 - cos_t) / 2;
            break;
        case FilterKind::BandPass:
            // A non-positive q would divide by zero, so the band-pass degenerates to a
            // pass-through.
            if (q <= 0) {
                b0 = 1;
                return;
            }
            alpha = sin_t / (2 * q);
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
            break;
    }
    // Every coefficient is divided by a0, leaving the recurrence's leading coefficient at 1.
    const double a0 = 1 + alpha;
    a1 = -2 * cos_t / a0;
    a2 = (1 - alpha) / a0;
    b0 /= a0;
    b1 /= a0;
    b2 /= a0;
}

void Biquad::set_peaking(double f, double sample_rate, double gain_db, double q_linear) {
    // This shares the frequency cache with set_frequency, so an unchanged frequency also ignores
    // new gain_db or q_linear.
    if (f == frequency) {
        return;
    }
    frequency = f;
    const double w = nyquist_fraction(f, sample_rate);
    if (w <= 0 || w >= 1) {
        b0 = std::pow(10.0, gain_db / 20);
        b1 = b2 = a1 = a2 = 0;
        return;
    }
    // Half the dB gain, so 6 dB gives about 1.41.
    const double a = power_of_ten(gain_db / 40);
    const double theta = std::numbers::pi * w;
    const double alpha = std::sin(theta) / (2 * q_linear);
    const double cos_t = std::cos(theta);
    const double a0 = 1 + alpha / a;
    b0 = (1 + alpha * a) / a0;
    b1 = -2 * cos_t / a0;
    b2 = (1 - alpha * a) / a0;
    a1 = -2 * cos_t / a0;
    a2 = (1 - alpha / a) / a0;
}

}  // namespace sound
