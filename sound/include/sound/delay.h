// The master chain's stereo feedback delay: two separate lines (no cross-feed) with a band-passed
// feedback path, read between frames by linear interpolation. The lines are allocated when the
// track is built (main thread); `process` runs on the audio thread.
#pragma once

#include <algorithm>
#include <cmath>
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

    std::size_t line_length() const { return left_.size(); }

    // A run of frames with the filter's states and the write position held in locals, so that
    // the run can share a loop with other stages; they go back into the delay at its end.
    class Run {
    public:
        explicit Run(StereoDelay& delay)
            : delay_(delay), filter_(delay.filter_), write_(delay.write_) {}
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        ~Run() {
            delay_.write_ = write_;
            filter_.store_states(delay_.filter_);
        }

        StereoSample process(StereoSample send) {
            const StereoDelay& d = delay_;
            const double read =
                static_cast<double>(d.left_.size() + write_) - std::max(d.delay_frames_, 2.0);
            const double whole = std::floor(read);
            const auto i0 = static_cast<std::size_t>(whole) & d.mask_;
            const std::size_t i1 = (i0 + 1) & d.mask_;
            const auto fraction = static_cast<float>(read - whole);
            float* left = delay_.left_.data();
            float* right = delay_.right_.data();
            const float tap_left = left[i0] + (left[i1] - left[i0]) * fraction;
            const float tap_right = right[i0] + (right[i1] - right[i0]) * fraction;
            const DoublePair echo = filter_.process(DoublePair{tap_left, tap_right});
            const StereoSample out{static_cast<float>(echo[0]), static_cast<float>(echo[1])};
            left[write_] = flush_tiny(FEEDBACK * out.left + send.left);
            right[write_] = flush_tiny(FEEDBACK * out.right + send.right);
            write_ = (write_ + 1) & d.mask_;
            return out;
        }

    private:
        StereoDelay& delay_;
        BiquadPair filter_;
        std::size_t write_;
    };

private:
    static float flush_tiny(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

    std::vector<float> left_;
    std::vector<float> right_;
    std::size_t mask_ = 0;
    std::size_t write_ = 0;
    double delay_frames_ = 0;
    Biquad filter_;  // band-pass, one state pair per line
};

}  // namespace sound
