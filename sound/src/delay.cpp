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
    const double read = static_cast<double>(left_.size() + write_) - std::max(delay_frames_, 2.0);
    const double whole = std::floor(read);
    const auto i0 = static_cast<std::size_t>(whole) & mask_;
    const std::size_t i1 = (i0 + 1) & mask_;
    const auto fraction = static_cast<float>(read - whole);
    const float tap_left = left_[i0] + (left_[i1] - left_[i0]) * fraction;
    const float tap_right = right_[i0] + (right_[i1] - right_[i0]) * fraction;
    const auto out_left = static_cast<float>(filter_.process_left(tap_left));
    const auto out_right = static_cast<float>(filter_.process_right(tap_right));
    left_[write_] = flush_tiny(FEEDBACK * out_left + send.left);
    right_[write_] = flush_tiny(FEEDBACK * out_right + send.right);
    write_ = (write_ + 1) & mask_;
    return {out_left, out_right};
}

}  // namespace sound
