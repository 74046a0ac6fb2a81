#include <sound/delay.h>

#include <bit>

namespace sound {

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
    return Run(*this).process(send);
}

}  // namespace sound
