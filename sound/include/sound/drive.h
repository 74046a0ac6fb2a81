// The master chain's drive: a tanh waveshaper run at twice the sample rate, with a polyphase
// half-band filter for the upsampling and one for the downsampling, so that the shaper's
// harmonics above Nyquist are filtered instead of folding back. Built on the main thread, run on
// the audio thread one frame at a time.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace sound {

class Drive {
public:
    static constexpr std::size_t CURVE_SIZE = 1024;
    static constexpr std::size_t TAPS = 32;
    static constexpr std::size_t MAX_FRAMES = 64;  // per call
    // Input gain in front of the shaper.
    static constexpr float PRE_GAIN = 4;

    Drive();

    // Drives up to 64 frames of each channel; the output is delayed by the filters (31 frames).
    // Every stage is a plain filter or the shaper, with no feedback, so a block computes in one
    // go, frame lanes side by side.
    void process(std::span<const float> left, std::span<const float> right,
                 std::span<float> out_left, std::span<float> out_right);

    // The shaper alone: tanh(2.5 v) / tanh(2.5) from the curve, flat outside -1…1.
    float shape(float v) const;

    const std::array<float, TAPS>& taps() const { return taps_; }

private:
    // Delay of the odd phase behind the newest input, and of the even phase in the way down.
    static constexpr std::size_t CENTRE = 15;

    // A channel's last frames at the sample rate, oldest first.
    struct History {
        std::array<float, TAPS - 1> input{};  // driven input (4× the lane)
        std::array<float, TAPS - 1> odd{};    // shaped odd phase
        std::array<float, CENTRE> even{};     // shaped even phase
    };

    void process_channel(const float* in, float* out, std::size_t frames, History& history) const;

    std::array<float, CURVE_SIZE> curve_{};
    // The non-zero taps of a 63-tap half-band low-pass except its centre tap (0.5).
    std::array<float, TAPS> taps_{};
    std::array<History, 2> history_{};
};

}  // namespace sound
