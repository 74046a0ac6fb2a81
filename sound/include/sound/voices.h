// The soundtrack's voices: short-lived generators claimed from fixed pools, programmed with start
// values and automation events, rendered frame by frame into the block's mix bus, and ended by
// themselves at their end frame. Built with their pools on the main thread; claimed and rendered
// on the audio thread only, without allocation.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include <sound/automation.h>
#include <sound/biquad.h>

namespace sound {

inline constexpr std::size_t BLOCK_FRAMES = 64;

// Lanes of the mix bus, in (left, right) pairs.
inline constexpr std::size_t LANE_DELAY_SEND = 0;  // plucks, pads
inline constexpr std::size_t LANE_CUE = 2;         // straight out and into the reverb
inline constexpr std::size_t LANE_DRIVE = 4;       // bass and build-up oscillators
inline constexpr std::size_t LANE_CLEAN = 6;       // music that the kick does not duck
inline constexpr std::size_t LANE_DUCKED = 8;      // music that the kick ducks
inline constexpr std::size_t BUS_LANES = 10;

// One block of the mix: lanes of up to 64 frames, indexed by the frame within the block.
using Bus = std::array<std::array<float, BLOCK_FRAMES>, BUS_LANES>;

// What every voice reads while rendering.
struct VoiceContext {
    double sample_rate = 0;
    double sample_period = 0;
    std::span<const float> noise;  // white noise in -1…1
};

enum class VoiceBus : std::uint8_t { Cue = 0, Music = 1 };

// One filtered-noise sound (hats, claps, rolls, cues).
struct NoiseHit {
    double freq = 0;   // filter frequency, Hz
    double level = 0;  // peak gain
    double decay = 0;  // seconds to fall to 0.0001
    double pan = 0;    // -1 left … +1 right; exactly 0 means no panning at all
    FilterKind kind = FilterKind::BandPass;  // band-pass or high-pass
};

struct PanGains {
    float left = 1;
    float right = 1;
};

// Equal-power gains for a pan in -1 (left) … +1 (right).
PanGains equal_power(double pan);

// The first frame at or after `time` seconds: 0 for negative times, the largest frame for times
// beyond every frame.
std::uint64_t frame_at(double time, double sample_rate);

// Starts `param` holding `value` with a SetValue of that value at `time`.
inline void start_param(AudioParam& param, double value, double time) {
    param.reset(value);
    param.set_value_at(value, time);
}

// The pitch a voice sounds in the 128-frame quantum in which it starts: the default 440 Hz until
// as many frames have passed as the start lies into the quantum, then its own timeline delayed by
// that many frames; from the next quantum on the live timeline.
class PitchSnapshot {
public:
    void begin(std::uint64_t start_frame);
    // The frequencies for the `count` frames from `first` on, written to `out`; advances `live`
    // once per frame, as every parameter.
    void frequencies(AudioParam& live, std::uint64_t first, std::size_t count, double sample_period,
                     double* out);
    // The same for the one frame `n`.
    double frequency(AudioParam& live, std::uint64_t n, double sample_period) {
        double f = 0;
        frequencies(live, n, 1, sample_period, &f);
        return f;
    }
    // Whether frame `n` sounds the default pitch.
    bool is_default(std::uint64_t n) const {
        return n < quantum_end_ && n - quantum_offset_ < start_frame_;
    }

    static constexpr double DEFAULT_FREQUENCY = 440;

private:
    AudioParam snapshot_;
    std::uint64_t quantum_end_ = 0;
    std::uint64_t quantum_offset_ = 0;
    std::uint64_t start_frame_ = 0;
};

// Every voice renders one frame `n` at index `i` of the bus with `render`, and the frames
// from ≤ n < to (at least one) of the block starting at `block_start` with `render_run`, the same
// frames in one call (its state stays in registers between them).
struct VoiceBase {
    bool active = false;
    // The voice sounds for start_frame ≤ n < end_frame.
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 0;
};

struct NoiseVoice : VoiceBase {
    Biquad filter;
    AudioParam frequency, gain, pan;
    std::uint64_t read_position = 0;
    // Where the start lies between two frames, for reading the noise between two samples.
    float start_fraction = 0;
    bool looping = false;
    bool has_pan = false;
    VoiceBus bus = VoiceBus::Music;
    PanGains pan_gains;
    // The pan that `pan_gains` were computed for; NaN while there is none.
    double pan_gains_of = std::numeric_limits<double>::quiet_NaN();
    std::uint32_t frame_counter = 0;

    explicit NoiseVoice(double sample_period = 0);
    void restart();
    void render(std::uint64_t n, std::size_t i, Bus& bus, const VoiceContext& context);
    void render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start, Bus& bus,
                    const VoiceContext& context);
};

struct KickVoice : VoiceBase {
    double body_phase = 0;
    double click_phase = 0;
    std::uint64_t click_end_frame = 0;
    AudioParam pitch, body_gain, click_pitch, click_gain;
    PitchSnapshot pitch_snapshot, click_snapshot;

    explicit KickVoice(double sample_period = 0);
    void restart();
    void render(std::uint64_t n, std::size_t i, Bus& bus, const VoiceContext& context);
    void render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start, Bus& bus,
                    const VoiceContext& context);
};

struct BassVoice : VoiceBase {
    // Two detuned saws and a square.
    static constexpr std::size_t OSCILLATORS = 3;
    std::array<double, OSCILLATORS> phases{};
    std::array<PanGains, OSCILLATORS> pans{};
    Biquad highpass;  // fixed
    Biquad lowpass;   // from cutoff A
    Biquad peaking;   // from cutoff B
    double sub_phase = 0;
    AudioParam pitch, cutoff_a, cutoff_b, gain_a, gain_b;
    PitchSnapshot pitch_snapshot;
    std::uint32_t frame_counter = 0;

    explicit BassVoice(double sample_rate = 0);
    void restart();
    void render(std::uint64_t n, std::size_t i, Bus& bus, const VoiceContext& context);
    void render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start, Bus& bus,
                    const VoiceContext& context);
};

struct PluckVoice : VoiceBase {
    double pitch = 0;  // Hz, fixed for the note
    double phase = 0;
    AudioParam gain;
    PanGains pan_gains;

    explicit PluckVoice(double sample_period = 0);
    void restart();
    void render(std::uint64_t n, std::size_t i, Bus& bus, const VoiceContext& context);
    void render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start, Bus& bus,
                    const VoiceContext& context);
};

struct PadVoice : VoiceBase {
    std::array<double, 2> phases{};
    std::array<Biquad, 3> formants;  // band-passes, set when the voice starts
    AudioParam pitch, gain;
    PitchSnapshot pitch_snapshot;
    PanGains pan_gains;

    explicit PadVoice(double sample_period = 0);
    void restart();
    void render(std::uint64_t n, std::size_t i, Bus& bus, const VoiceContext& context);
    void render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start, Bus& bus,
                    const VoiceContext& context);
};

struct BuildupVoice : VoiceBase {
    double base_pitch = 0;  // Hz
    // Two detuned saws and a square an octave down.
    std::array<double, 3> phases{};
    Biquad lowpass;
    double sub_phase = 0;
    AudioParam gain_a, cutoff, gain_b;
    std::uint32_t frame_counter = 0;

    explicit BuildupVoice(double sample_period = 0);
    void restart();
    void render(std::uint64_t n, std::size_t i, Bus& bus, const VoiceContext& context);
    void render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start, Bus& bus,
                    const VoiceContext& context);
};

struct BoomVoice : VoiceBase {
    double phase = 0;
    AudioParam pitch, gain;
    PitchSnapshot pitch_snapshot;
    PanGains pan_gains;
    VoiceBus bus = VoiceBus::Music;

    explicit BoomVoice(double sample_period = 0);
    void restart();
    void render(std::uint64_t n, std::size_t i, Bus& bus, const VoiceContext& context);
    void render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start, Bus& bus,
                    const VoiceContext& context);
};

struct RiserVoice : VoiceBase {
    std::array<double, 2> phases{};
    std::array<PanGains, 2> pans{};
    Biquad highpass;  // fixed, one state pair per channel
    AudioParam gain, pitch;
    PitchSnapshot pitch_snapshot;

    explicit RiserVoice(double sample_rate = 0);
    void restart();
    void render(std::uint64_t n, std::size_t i, Bus& bus, const VoiceContext& context);
    void render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start, Bus& bus,
                    const VoiceContext& context);
};

// The first inactive voice of the pool, else the one that started first (the first of equals);
// restarted and active at once, even when its start lies ahead.
template <class Voice, std::size_t N>
Voice& claim_voice(std::array<Voice, N>& pool) {
    std::size_t pick = N;
    for (std::size_t i = 0; i < N; ++i) {
        if (!pool[i].active) {
            pick = i;
            break;
        }
    }
    if (pick == N) {
        pick = 0;
        for (std::size_t i = 1; i < N; ++i) {
            if (pool[i].start_frame < pool[pick].start_frame) {
                pick = i;
            }
        }
    }
    Voice& voice = pool[pick];
    voice.restart();
    voice.active = true;
    return voice;
}

// Renders every active voice of the pool over the block [block_start, block_start + frames) and
// retires the voices that end within it.
template <class Voice, std::size_t N>
void render_pool(std::array<Voice, N>& pool, std::uint64_t block_start, std::size_t frames,
                 Bus& bus, const VoiceContext& context) {
    const std::uint64_t block_end = block_start + frames;
    for (Voice& voice : pool) {
        if (!voice.active) {
            continue;
        }
        const std::uint64_t from = std::max(voice.start_frame, block_start);
        const std::uint64_t to = std::min(voice.end_frame, block_end);
        // A voice that starts after this block has a run that ends before it begins.
        if (from < to) {
            voice.render_run(from, to, block_start, bus, context);
        }
        if (voice.end_frame <= block_end) {
            voice.active = false;
        }
    }
}

}  // namespace sound
