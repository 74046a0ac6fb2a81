// One block of the soundtrack: the voices into the mix bus, then the master chain in a few loops
// over the block that keep their state in registers; every frame is computed exactly as it would
// be on its own. Audio thread.
#include <sound/track.h>

#include <algorithm>
#include <array>
#include <span>

#include "vector_clones.h"

namespace sound {
namespace {

// Mix levels of the master chain.
constexpr float DRIVE_OUT = 0.22f;
constexpr float REVERB_SEND = 0.12f;  // of the filtered music
constexpr float CUE_REVERB_SEND = 0.25f;
// Master filters take new coefficients every eighth frame, when their cutoff moved.
constexpr std::uint64_t FILTER_INTERVAL = 8;

using FloatPair = float __attribute__((vector_size(8)));

// A pair through f32, as every sample between two filters passes.
DoublePair through_float(DoublePair x) {
    return __builtin_convertvector(__builtin_convertvector(x, FloatPair), DoublePair);
}

using Lane = std::array<float, BLOCK_FRAMES>;

}  // namespace

SOUND_FRAME_CLONES void Track::render_block(float* left, float* right, std::size_t frames) {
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

    Lane driven_left, driven_right;
    drive_.process(std::span(bus_[LANE_DRIVE]).first(frames),
                   std::span(bus_[LANE_DRIVE + 1]).first(frames),
                   std::span(driven_left).first(frames), std::span(driven_right).first(frames));

    // The automation first, with the master filters' coefficients at each refresh.
    std::array<double, BLOCK_FRAMES> duck, music, gain, highpass, lowpass;
    duck_.advance_run(position_, frames, sample_period_, duck.data());
    music_level_.advance_run(position_, frames, sample_period_, music.data());
    output_gain_.advance_run(position_, frames, sample_period_, gain.data());
    highpass_cutoff_.advance_run(position_, frames, sample_period_, highpass.data());
    lowpass_cutoff_.advance_run(position_, frames, sample_period_, lowpass.data());
    CoefficientRefreshes<BLOCK_FRAMES / FILTER_INTERVAL + 1> highpass_at(master_highpass_);
    CoefficientRefreshes<BLOCK_FRAMES / FILTER_INTERVAL + 1> lowpass_at(master_lowpass_);
    for (std::size_t i = first_refresh(position_, FILTER_INTERVAL); i < frames;
         i += FILTER_INTERVAL) {
        master_highpass_.set_frequency(highpass[i], sample_rate_);
        master_lowpass_.set_frequency(lowpass[i], sample_rate_);
        highpass_at.add(master_highpass_);
        lowpass_at.add(master_lowpass_);
    }

    // The delay, the crackle, the music through the master filters and the reverb's send, frame
    // by frame in one loop without calls: their recurrences are independent of each other, so
    // they overlap.
    Lane filtered_left, filtered_right, send_left, send_right;
    {
        StereoDelay::Run delay(delay_);
        Crackle::Run crackle(crackle_);
        BiquadPair highpass_pair(master_highpass_, highpass_at.at[0]);
        BiquadPair lowpass_pair(master_lowpass_, lowpass_at.at[0]);
        BiquadPair send_pair(send_highpass_);
        std::size_t refresh = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            if ((position_ + i) % FILTER_INTERVAL == 0) {
                ++refresh;
                highpass_pair.load_coefficients(highpass_at.at[refresh]);
                lowpass_pair.load_coefficients(lowpass_at.at[refresh]);
            }

            const StereoSample echo =
                delay.process({bus_[LANE_DELAY_SEND][i], bus_[LANE_DELAY_SEND + 1][i]});
            const float dust = crackle.next();

            const auto duck_gain = static_cast<float>(duck[i]);
            const auto music_gain = static_cast<float>(music[i]);
            const float music_left =
                ((DRIVE_OUT * driven_left[i] + bus_[LANE_DUCKED][i] + echo.left) * duck_gain +
                 bus_[LANE_CLEAN][i] + dust) *
                music_gain;
            const float music_right =
                ((DRIVE_OUT * driven_right[i] + bus_[LANE_DUCKED + 1][i] + echo.right) * duck_gain +
                 bus_[LANE_CLEAN + 1][i] + dust) *
                music_gain;
            const DoublePair filtered = lowpass_pair.process(
                through_float(highpass_pair.process(DoublePair{music_left, music_right})));
            filtered_left[i] = static_cast<float>(filtered[0]);
            filtered_right[i] = static_cast<float>(filtered[1]);
            const DoublePair sent = send_pair.process(
                DoublePair{REVERB_SEND * filtered_left[i], REVERB_SEND * filtered_right[i]});
            send_left[i] = CUE_REVERB_SEND * bus_[LANE_CUE][i] + static_cast<float>(sent[0]);
            send_right[i] = CUE_REVERB_SEND * bus_[LANE_CUE + 1][i] + static_cast<float>(sent[1]);
        }
        highpass_pair.store_states(master_highpass_);
        lowpass_pair.store_states(master_lowpass_);
        send_pair.store_states(send_highpass_);
    }

    Lane reverb_left, reverb_right;
    convolver_.process(send_left.data(), send_right.data(), reverb_left.data(), reverb_right.data(),
                       frames);

    for (std::size_t i = 0; i < frames; ++i) {
        left[i] =
            (bus_[LANE_CUE][i] + reverb_left[i] + filtered_left[i]) * static_cast<float>(gain[i]);
        right[i] = (bus_[LANE_CUE + 1][i] + reverb_right[i] + filtered_right[i]) *
                   static_cast<float>(gain[i]);
    }
    Compressor::process_series(glue_, limiter_, left, right, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = std::clamp(left[i], -1.0f, 1.0f);
        right[i] = std::clamp(right[i], -1.0f, 1.0f);
    }
    position_ += frames;
}

}  // namespace sound
