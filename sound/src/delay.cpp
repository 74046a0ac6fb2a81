#include <sound/delay.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace sound {
namespace {

float flush_tiny(float v) {
    return std::fabs(v) < 1e-20f ? 0.0f : v;
}

}  // namespace

StereoDelay::StereoDelay(double delay_frames, double sample_rate)
    : delay_frames_(delay_frames), filter_(FilterKind::BandPass, 0.7, 1400, sample_rate) {
    // Room for the fractional read and a few frames of slack, as a power of two for masking.
    const auto needed = static_cast<std::size_t>(std::ceil(delay_frames)) + 6;
    const std::size_t length = std::bit_ceil(needed);
    left_.assign(length, 0.0f);
    right_.assign(length, 0.0f);
    mask_ = length - 1;
}

StereoSample StereoDelay::process(StereoSample send) {
    StereoSample out;
    process(&send.left, &send.right, &out.left, &out.right, 1);
    return out;
}

void StereoDelay::process(const float* send_left, const float* send_right, float* out_left,
                          float* out_right, std::size_t frames) {
    const double back = std::max(delay_frames_, 2.0);
    BiquadPair filter(filter_);
    std::size_t write = write_;
    for (std::size_t i = 0; i < frames; ++i) {
        const double read = static_cast<double>(left_.size() + write) - back;
        const double whole = std::floor(read);
        const auto i0 = static_cast<std::size_t>(whole) & mask_;
        const std::size_t i1 = (i0 + 1) & mask_;
        const auto fraction = static_cast<float>(read - whole);
        const float tap_left = left_[i0] + (left_[i1] - left_[i0]) * fraction;
        const float tap_right = right_[i0] + (right_[i1] - right_[i0]) * fraction;
        const DoublePair echo = filter.process(DoublePair{tap_left, tap_right});
        const auto echo_left = static_cast<float>(echo[0]);
        const auto echo_right = static_cast<float>(echo[1]);
        left_[write] = flush_tiny(FEEDBACK * echo_left + send_left[i]);
        right_[write] = flush_tiny(FEEDBACK * echo_right + send_right[i]);
        write = (write + 1) & mask_;
        out_left[i] = echo_left;
        out_right[i] = echo_right;
    }
    write_ = write;
    filter.store_states(filter_);
}

}  // namespace sound
