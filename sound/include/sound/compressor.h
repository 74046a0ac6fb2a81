// The stereo dynamics processor at the end of the master chain: a look-ahead compressor with a
// soft knee, a release that depends on how far the gain has to travel, and automatic makeup
// gain. The track runs a glue compressor and a limiter in series. Built on the main thread;
// `process` runs on the audio thread, one frame at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include <sound/stereo.h>

namespace sound {

struct CompressorSettings {
    float attack = 0;  // seconds
    float knee = 0;    // dB
    float ratio = 1;
    float release = 0;    // seconds
    float threshold = 0;  // dB
};

inline constexpr CompressorSettings GLUE_SETTINGS{
    .attack = 0.003f, .knee = 30, .ratio = 3, .release = 0.25f, .threshold = -18};
inline constexpr CompressorSettings LIMITER_SETTINGS{
    .attack = 0.002f, .knee = 0, .ratio = 20, .release = 0.08f, .threshold = -1.5f};

class Compressor {
public:
    static constexpr std::uint32_t DELAY_FRAMES = 1024;  // per channel
    static constexpr std::uint32_t DIVISION_FRAMES = 32;

    Compressor() = default;
    Compressor(const CompressorSettings& settings, float sample_rate);

    // One frame in; one frame out, delayed by the pre-delay.
    StereoSample process(StereoSample in);
    // `frames` frames through `first` and then `second`, in place; the two run side by side.
    static void process_series(Compressor& first, Compressor& second, float* left, float* right,
                               std::size_t frames);

    // The static curve: output level for a steady input level `x` (linear) above the threshold,
    // before the makeup gain.
    float curve(float x) const;

    float makeup_gain() const { return makeup_gain_; }
    float knee_threshold() const { return knee_threshold_; }
    float linear_threshold() const { return linear_threshold_; }
    std::uint32_t pre_delay() const { return pre_delay_; }  // frames

private:
    float knee_curve(float x, float k) const;
    void begin_division();
    StereoSample process_frame(StereoSample in);

    std::array<float, 2 * DELAY_FRAMES> delay_{};  // left in the first half, right in the second
    std::uint32_t division_counter_ = 0;
    std::uint32_t read_index_ = 0;
    std::uint32_t write_index_ = 0;
    std::uint32_t pre_delay_ = 0;
    float attack_frames_ = 0;
    float compressor_gain_ = 1;
    float detector_average_ = 0;
    float envelope_rate_ = 1;
    float knee_k_ = 0;
    float knee_threshold_ = 0;
    float knee_threshold_db_ = 0;
    float linear_threshold_ = 0;
    float makeup_gain_ = 1;
    float max_attack_diff_db_ = -1;
    std::array<float, 5> release_coefficients_{};
    float sat_release_frames_ = 0;
    float floor_rise_ = 0;  // the detector's rise factor at the 2 dB floor
    float sine_of_ = std::numeric_limits<float>::quiet_NaN();  // the compressor gain of `sine_`
    float sine_ = 1;
    float scaled_desired_gain_ = 1;
    float slope_ = 1;
    float knee_out_db_ = 0;
};

}  // namespace sound
