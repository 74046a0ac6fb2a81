// The master chain's stereo feedback delay: two separate lines (no cross-feed) with a band-passed
// feedback path, read between frames by linear interpolation. The lines are allocated when the
// track is built (main thread); `process` runs on the audio thread.
#pragma once

#include <cstddef>
#include <vector>

#include <sound/biquad.h>
#include <sound/stereo.h>

namespace sound {

class StereoDelay {
public:
    static constexpr float FEEDBACK = 0.42f;

    StereoDelay() = default;
    // A delay of `delay_frames` (at least 2 are used) at `sample_rate`.
    StereoDelay(double delay_frames, double sample_rate);

    // Feeds one frame of the send and returns the delayed, filtered frame; the same frame, times
    // the feedback, goes back into the lines.
    StereoSample process(StereoSample send);
    // The same for `frames` frames of the send, the echoes into `out_left` and `out_right`.
    void process(const float* send_left, const float* send_right, float* out_left,
                 float* out_right, std::size_t frames);

    std::size_t line_length() const { return left_.size(); }

private:
    std::vector<float> left_;
    std::vector<float> right_;
    std::size_t mask_ = 0;
    std::size_t write_ = 0;
    double delay_frames_ = 0;
    Biquad filter_;  // band-pass, one state pair per line
};

}  // namespace sound
