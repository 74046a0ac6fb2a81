#include <sound/compressor.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vector_clones.h"

namespace sound {
namespace {

constexpr float HALF_PI = std::numbers::pi_v<float> / 2;

// sin(π/2 × g) for a gain g in 0…1, the compressor's output curve: the float sine of the float
// angle, through its series to the 15th power in double (the first term left out is below
// 1e-11), so that it rounds as the library's would. Inline, because it runs in every frame that
// the gain moves; a gain outside 0…1, which the gain never leaves, takes the library's sine.
float quarter_sine(float g) {
    const float angle = HALF_PI * g;
    if (!(g >= 0 && g <= 1)) {
        return std::sin(angle);
    }
    constexpr double C3 = -1.0 / 6;
    constexpr double C5 = 1.0 / 120;
    constexpr double C7 = -1.0 / 5040;
    constexpr double C9 = 1.0 / 362880;
    constexpr double C11 = -1.0 / 39916800;
    constexpr double C13 = 1.0 / 6227020800;
    constexpr double C15 = -1.0 / 1307674368000;
    const double x = angle;
    const double x2 = x * x;
    return static_cast<float>(
        x *
        (1 + x2 * (C3 + x2 * (C5 + x2 * (C7 + x2 * (C9 + x2 * (C11 + x2 * (C13 + x2 * C15))))))));
}

float db(float x) {
    return 20 * std::log10(x);
}
float from_db(float d) {
    return std::pow(10.0f, d / 20);
}

// The release curve's quartic through (0, y1), (1, y2), (2, y3), (3, y4): kA … kE by rows.
constexpr double RELEASE_MATRIX[5][4] = {
    {1, 1.8432219e-16, -1.9373394e-16, 8.8245158e-18},
    {-1.5788320, 2.3305838, -0.91411942, 0.16236775},
    {0.5334143, -1.2727368, 0.9258856, -0.1865631},
    {0.087834634, -0.16941629, 0.085880578, -0.0042989142},
    {-0.04241688, 0.11156938, -0.097646765, 0.028494263},
};

}  // namespace

float Compressor::knee_curve(float x, float k) const {
    if (x < linear_threshold_) {
        return x;
    }
    return linear_threshold_ + (1 - std::exp(-k * (x - linear_threshold_))) / k;
}

Compressor::Compressor(const CompressorSettings& settings, float sample_rate) {
    const float r = sample_rate;
    linear_threshold_ = from_db(settings.threshold);
    knee_threshold_db_ = settings.threshold + settings.knee;
    knee_threshold_ = from_db(knee_threshold_db_);
    slope_ = 1 / settings.ratio;

    const float x0 = knee_threshold_;
    if (x0 < linear_threshold_) {
        // Below the threshold the curve is the identity: slope 1 whatever k, so the search would
        // run to one of its ends.
        knee_k_ = slope_ > 1 ? 0.100011945f : 9997.681f;
        knee_out_db_ = knee_threshold_db_;
    } else {
        // The curvature whose dB slope at the knee's end matches the ratio's.
        const auto slope_at = [&](float k) {
            return (db(knee_curve(1.001f * x0, k)) - db(knee_curve(x0, k))) /
                   (db(1.001f * x0) - db(x0));
        };
        float k = 5;
        float k_min = 0.1f;
        float k_max = 10000;
        for (int i = 0; i < 15; ++i) {
            if (slope_ > slope_at(k)) {
                k_max = k;
            } else {
                k_min = k;
            }
            k = std::sqrt(k_min * k_max);
        }
        knee_k_ = k;
        knee_out_db_ = db(knee_curve(x0, k));
    }

    float full_range_gain = 0;
    if (x0 > 1) {
        full_range_gain = linear_threshold_ > 1 ? 1 : knee_curve(1, knee_k_);
    } else {
        full_range_gain = from_db(knee_out_db_ + (0 - knee_threshold_db_) * slope_);
    }
    makeup_gain_ = std::pow(1 / full_range_gain, 0.6f);

    pre_delay_ = static_cast<std::uint32_t>(
        std::min(std::floor(0.006 * static_cast<double>(r)), double{DELAY_FRAMES - 1}));
    write_index_ = pre_delay_;
    read_index_ = 0;
    attack_frames_ = std::max(settings.attack, 0.001f) * r;
    sat_release_frames_ = 0.0025f * r;
    floor_rise_ = from_db(2.0f / sat_release_frames_) - 1;

    const double release_frames = static_cast<double>(settings.release) * r;
    const double y[4] = {0.09 * release_frames, 0.16 * release_frames, 0.42 * release_frames,
                         0.98 * release_frames};
    for (std::size_t row = 0; row < 5; ++row) {
        double c = 0;
        for (std::size_t col = 0; col < 4; ++col) {
            c += RELEASE_MATRIX[row][col] * y[col];
        }
        release_coefficients_[row] = static_cast<float>(c);
    }
}

float Compressor::curve(float x) const {
    if (x < knee_threshold_) {
        return knee_curve(x, knee_k_);
    }
    return from_db(knee_out_db_ + (db(x) - knee_threshold_db_) * slope_);
}

void Compressor::begin_division() {
    if (!std::isfinite(detector_average_)) {
        detector_average_ = 1;
    }
    scaled_desired_gain_ = std::asin(detector_average_) / HALF_PI;
    float diff_db = db(compressor_gain_ / scaled_desired_gain_);
    if (scaled_desired_gain_ > compressor_gain_) {
        // Releasing: the further the gain has to rise, the faster it rises.
        max_attack_diff_db_ = -1;
        if (!std::isfinite(diff_db)) {
            diff_db = -1;
        }
        const float x = 0.25f * (std::clamp(diff_db, -12.0f, 0.0f) + 12);
        const auto& c = release_coefficients_;
        const float frames =
            c[0] + c[1] * x + c[2] * x * x + c[3] * x * x * x + c[4] * x * x * x * x;
        envelope_rate_ = from_db(5 / frames);
    } else {
        if (!std::isfinite(diff_db)) {
            diff_db = 1;
        }
        if (max_attack_diff_db_ == -1 || max_attack_diff_db_ < diff_db) {
            max_attack_diff_db_ = diff_db;
        }
        envelope_rate_ =
            1 - std::pow(0.25f / std::max(max_attack_diff_db_, 0.5f), 1 / attack_frames_);
    }
}

inline StereoSample Compressor::process_frame(StereoSample in) {
    if (division_counter_ == 0) {
        begin_division();
    }
    division_counter_ = (division_counter_ + 1) % DIVISION_FRAMES;

    delay_[write_index_] = in.left;
    delay_[write_index_ + DELAY_FRAMES] = in.right;

    // The larger magnitude, or the other one when one is NaN (as fmax, without its call).
    const float l = std::fabs(in.left);
    const float r = std::fabs(in.right);
    const float a = l >= r || std::isnan(r) ? l : r;
    float g = 1;
    if (!(a <= 0.0001f) && !(a < linear_threshold_)) {
        g = curve(a) / a;
    }
    if (g > detector_average_) {
        // Gains down to 0.8 (-1.94 dB) all take the 2 dB floor: their rise factor is a constant.
        const float rise =
            g >= 0.8f ? floor_rise_ : from_db(std::max(-db(g), 2.0f) / sat_release_frames_) - 1;
        g = detector_average_ + (g - detector_average_) * rise;
    }
    detector_average_ = std::isfinite(g) ? std::min(g, 1.0f) : 1.0f;

    if (envelope_rate_ < 1) {
        compressor_gain_ += (scaled_desired_gain_ - compressor_gain_) * envelope_rate_;
    } else {
        compressor_gain_ = std::min(compressor_gain_ * envelope_rate_, 1.0f);
    }

    // The gain rests at 1 while nothing is compressed: its sine is kept from the frame before.
    if (!(compressor_gain_ == sine_of_)) {
        sine_of_ = compressor_gain_;
        sine_ = quarter_sine(compressor_gain_);
    }
    const float gain = makeup_gain_ * sine_;
    const StereoSample out{delay_[read_index_] * gain, delay_[read_index_ + DELAY_FRAMES] * gain};
    read_index_ = (read_index_ + 1) % DELAY_FRAMES;
    write_index_ = (write_index_ + 1) % DELAY_FRAMES;
    return out;
}

SOUND_FRAME_CLONES StereoSample Compressor::process(StereoSample in) {
    return process_frame(in);
}

SOUND_FRAME_CLONES void Compressor::process_series(Compressor& first, Compressor& second,
                                                   float* left, float* right, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const StereoSample out = second.process_frame(first.process_frame({left[i], right[i]}));
        left[i] = out.left;
        right[i] = out.right;
    }
}

}  // namespace sound
