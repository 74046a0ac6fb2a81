// One block of the soundtrack: the voices into the mix bus, then the master chain frame by frame.
// Audio thread.
#include <sound/track.h>

#include <algorithm>
#include <array>
#include <span>

namespace sound {
namespace {

// Mix levels of the master chain.
constexpr float DRIVE_OUT = 0.22f;
constexpr float REVERB_SEND = 0.12f;  // of the filtered music
constexpr float CUE_REVERB_SEND = 0.25f;
// Master filters take new coefficients every eighth frame, when their cutoff moved.
constexpr std::uint64_t FILTER_INTERVAL = 8;

}  // namespace

void Track::render_block(float* left, float* right, std::size_t frames) {
    for (auto& lane : bus_) {
        std::fill(lane.begin(), lane.begin() + static_cast<std::ptrdiff_t>(frames), 0.0f);
    }
    const VoiceContext context{sample_rate_, sample_period_, noise_};
    render_pool(noise_voices_, position_, frames, bus_, context);
    render_pool(kick_voices_, position_, frames, bus_, context);
    render_pool(bass_voices_, position_, frames, bus_, context);
    render_pool(pluck_voices_, position_, frames, bus_, context);
    render_pool(pad_voices_, position_, frames, bus_, context);
    render_pool(buildup_voices_, position_, frames, bus_, context);
    render_pool(boom_voices_, position_, frames, bus_, context);
    render_pool(riser_voices_, position_, frames, bus_, context);

    // The drive has no feedback and reads nothing of the rest of the chain: a block at once.
    std::array<float, BLOCK_FRAMES> driven_left;
    std::array<float, BLOCK_FRAMES> driven_right;
    drive_.process(std::span(bus_[LANE_DRIVE]).first(frames),
                   std::span(bus_[LANE_DRIVE + 1]).first(frames),
                   std::span(driven_left).first(frames), std::span(driven_right).first(frames));

    for (std::size_t i = 0; i < frames; ++i) {
        const double t = now();
        const auto duck = static_cast<float>(duck_.advance(t));
        const auto music = static_cast<float>(music_level_.advance(t));
        const auto gain = static_cast<float>(output_gain_.advance(t));
        const double highpass = highpass_cutoff_.advance(t);
        const double lowpass = lowpass_cutoff_.advance(t);
        if (position_ % FILTER_INTERVAL == 0) {
            master_highpass_.set_frequency(highpass, sample_rate_);
            master_lowpass_.set_frequency(lowpass, sample_rate_);
        }

        const StereoSample echo =
            delay_.process({bus_[LANE_DELAY_SEND][i], bus_[LANE_DELAY_SEND + 1][i]});
        const float crackle = crackle_.next();

        const float cue_left = bus_[LANE_CUE][i];
        const float cue_right = bus_[LANE_CUE + 1][i];
        const float music_left =
            ((DRIVE_OUT * driven_left[i] + bus_[LANE_DUCKED][i] + echo.left) * duck +
             bus_[LANE_CLEAN][i] + crackle) *
            music;
        const float music_right =
            ((DRIVE_OUT * driven_right[i] + bus_[LANE_DUCKED + 1][i] + echo.right) * duck +
             bus_[LANE_CLEAN + 1][i] + crackle) *
            music;
        const auto filtered_left = static_cast<float>(master_lowpass_.process_left(
            static_cast<float>(master_highpass_.process_left(music_left))));
        const auto filtered_right = static_cast<float>(master_lowpass_.process_right(
            static_cast<float>(master_highpass_.process_right(music_right))));

        const StereoSample send{
            CUE_REVERB_SEND * cue_left +
                static_cast<float>(send_highpass_.process_left(REVERB_SEND * filtered_left)),
            CUE_REVERB_SEND * cue_right +
                static_cast<float>(send_highpass_.process_right(REVERB_SEND * filtered_right))};
        const StereoSample reverb = convolver_.process(send);

        const StereoSample mixed{(cue_left + reverb.left + filtered_left) * gain,
                                 (cue_right + reverb.right + filtered_right) * gain};
        const StereoSample out = limiter_.process(glue_.process(mixed));
        left[i] = std::clamp(out.left, -1.0f, 1.0f);
        right[i] = std::clamp(out.right, -1.0f, 1.0f);
        ++position_;
    }
}

}  // namespace sound
