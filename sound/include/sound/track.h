// The live soundtrack: a step sequencer at 130 beats a minute in sixteenth notes, playing a fixed
// 32-bar song cycle on pools of voices through automation timelines and a master chain (swept
// filters, drive, delay, crackle, convolution reverb, glue compressor and limiter). Its inputs are
// the sample rate and three messages: level [0, scroll, gain], tick [1, pan] and thump [2].
//
// Threads: built by `make_track` on the main thread, which allocates everything the track will
// ever use; `render` and `message` then run on the audio thread only, one at a time, and never
// allocate, free, lock or print.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <korvanta/audio/synth.h>

#include <sound/automation.h>
#include <sound/biquad.h>
#include <sound/compressor.h>
#include <sound/convolver.h>
#include <sound/crackle.h>
#include <sound/delay.h>
#include <sound/drive.h>
#include <sound/noise_generator.h>
#include <sound/voices.h>

namespace sound {

// Seconds of the song's clock.
inline constexpr double STEP_SECONDS = 0.11538461538461539;    // a sixteenth at 130 bpm
inline constexpr double SWING_SECONDS = 0.013846153846153847;  // odd steps play this much late
inline constexpr double LOOK_AHEAD_SECONDS = 0.15;
inline constexpr double FIRST_STEP_SECONDS = 0.05;
inline constexpr std::uint64_t SONG_STEPS = 512;  // one cycle: 32 bars of 16 steps

class Track final : public korvanta::audio::Synth {
public:
    // Stops the program when `sample_rate` is not a finite rate of at least 8000 Hz.
    explicit Track(float sample_rate);

    // Fills min(left, right) frames of both; the rest of the longer slice is zeroed.
    void render(std::span<float> left, std::span<float> right) noexcept override;
    void message(std::span<const float> values) noexcept override;

private:
    friend struct TrackInspector;  // tests look inside

    double now() const { return static_cast<double>(position_) * sample_period_; }

    // Schedules every step due within the look-ahead; runs at 64-frame boundaries only.
    void run_sequencer();
    // Everything step `s` plays, at its time `t` (seconds).
    void schedule_step(std::uint64_t s, double t);
    // Renders `frames` ≤ 64 frames that do not cross a 64-frame boundary of `position_`.
    void render_block(float* left, float* right, std::size_t frames);

    void on_level(float scroll, float gain);
    void on_tick(float pan);
    void on_thump();

    // Voice starters.
    void start_noise_voice(const NoiseHit& hit, double t);
    NoiseVoice& claim_noise_voice(FilterKind kind, bool has_pan, double t, double end, double q);
    void start_noise_hit(double frequency, double level, double decay, double pan);
    void start_pluck(std::uint32_t note, double t, double length, double velocity);
    void start_pad(std::uint32_t note, const std::array<double, 3>& formants, double t,
                   double length, double velocity);
    void start_kick(double t);
    void start_bass(std::uint64_t s, double t, double length, std::uint32_t note, bool glide);
    void start_buildup(std::uint64_t w, double t);
    BoomVoice& claim_boom(double t, double end, PanGains gains, VoiceBus bus);
    void start_riser(double t);

    template <class Voice>
    void set_span(Voice& voice, double start, double end) const {
        voice.start_frame = frame_at(start, sample_rate_);
        voice.end_frame = frame_at(end, sample_rate_);
    }

    double sample_rate_ = 0;
    double sample_period_ = 0;
    std::uint64_t position_ = 0;  // frames rendered so far
    double next_step_time_ = FIRST_STEP_SECONDS;
    std::uint64_t step_ = 0;
    NoiseGenerator rng_;
    std::uint32_t last_bass_note_ = 41;
    double level_ = 0;  // scroll level in 0…1, brightens the bass
    double level_follower_ = 0;
    std::optional<std::uint64_t> last_level_position_;

    AudioParam highpass_cutoff_;  // Hz
    AudioParam output_gain_;
    AudioParam music_level_;
    AudioParam duck_;            // side-chain gain that each kick pulls down
    AudioParam lowpass_cutoff_;  // Hz

    std::vector<float> noise_;  // white noise in -1…1, two seconds

    std::array<NoiseVoice, 64> noise_voices_;
    std::array<KickVoice, 4> kick_voices_;
    std::array<BassVoice, 8> bass_voices_;
    std::array<PluckVoice, 32> pluck_voices_;
    std::array<PadVoice, 12> pad_voices_;
    std::array<BuildupVoice, 4> buildup_voices_;
    std::array<BoomVoice, 6> boom_voices_;
    std::array<RiserVoice, 2> riser_voices_;

    Bus bus_{};

    Biquad master_highpass_;
    Biquad master_lowpass_;
    Biquad send_highpass_;
    Drive drive_;
    StereoDelay delay_;
    Crackle crackle_;
    Convolver convolver_;
    Compressor glue_;
    Compressor limiter_;
};

// The soundtrack factory handed to the audio engine; main thread.
std::unique_ptr<korvanta::audio::Synth> make_track(float sample_rate);

}  // namespace sound
