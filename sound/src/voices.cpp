#include <sound/voices.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <korvanta/numeric.h>

#include <sound/oscillators.h>

#include "vector_clones.h"

namespace sound {
namespace {

constexpr std::uint64_t QUANTUM = 128;
// Filters swept by automation take new coefficients every eighth frame of their voice.
constexpr std::uint32_t COEFFICIENT_INTERVAL = 8;

void add_pair(Bus& bus, std::size_t lane, std::size_t i, float left, float right) {
    bus[lane][i] += left;
    bus[lane + 1][i] += right;
}

// The frames of a run, each rendered with the voice's frame body inlined into the loop.
template <class Voice>
[[gnu::flatten]] void render_frames(Voice& voice, std::uint64_t from, std::uint64_t to,
                                    std::uint64_t block_start, Bus& bus,
                                    const VoiceContext& context) {
    for (std::uint64_t n = from; n < to; ++n) {
        voice.render(n, static_cast<std::size_t>(n - block_start), bus, context);
    }
}

double cents(double c) {
    return std::exp2(c / 1200);
}

}  // namespace

PanGains equal_power(double pan) {
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1) * (std::numbers::pi / 4);
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

std::uint64_t frame_at(double time, double sample_rate) {
    return korvanta::saturate_cast<std::uint64_t>(std::ceil(time * sample_rate));
}

void PitchSnapshot::begin(std::uint64_t start_frame) {
    start_frame_ = start_frame;
    quantum_offset_ = start_frame % QUANTUM;
    const std::uint64_t quantum_start = start_frame - quantum_offset_;
    quantum_end_ = quantum_start > std::numeric_limits<std::uint64_t>::max() - QUANTUM
                       ? std::numeric_limits<std::uint64_t>::max()
                       : quantum_start + QUANTUM;
}

double PitchSnapshot::frequency(AudioParam& live, std::uint64_t n, double sample_period) {
    if (n == start_frame_) {
        snapshot_ = live;
    }
    const double f = live.advance(static_cast<double>(n) * sample_period);
    if (n >= quantum_end_) {
        return f;
    }
    const std::uint64_t delayed = n - quantum_offset_;
    if (delayed < start_frame_) {
        return DEFAULT_FREQUENCY;
    }
    return snapshot_.advance(static_cast<double>(delayed) * sample_period);
}

// Noise: a filtered, interpolated read of the shared noise table.

NoiseVoice::NoiseVoice(double sample_period)
    : frequency(0, sample_period), gain(0, sample_period), pan(0, sample_period) {}

void NoiseVoice::restart() {
    filter.clear_state();
    frequency.reset(0);
    gain.reset(0);
    pan.reset(0);
    read_position = 0;
    start_fraction = 0;
    pan_gains = {};
    frame_counter = 0;
}

void NoiseVoice::render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start,
                            Bus& bus, const VoiceContext& context) {
    render_frames(*this, from, to, block_start, bus, context);
}

void NoiseVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    const double t = static_cast<double>(n) * context.sample_period;
    const double f = frequency.advance(t);
    const double g = gain.advance(t);
    const double p = has_pan ? pan.advance(t) : 0;
    if (frame_counter % COEFFICIENT_INTERVAL == 0) {
        filter.set_frequency(f, context.sample_rate);
        if (has_pan) {
            pan_gains = equal_power(p);
        }
    }
    ++frame_counter;

    const std::size_t length = context.noise.size();
    if (looping && read_position >= length) {
        read_position %= length;
    }
    std::uint64_t next = read_position + 1;
    if (looping && next >= length) {
        next %= length;
    }
    const float a = read_position < length ? context.noise[read_position] : 0.0f;
    const float b = next < length ? context.noise[next] : 0.0f;
    const float x = a + (b - a) * start_fraction;
    ++read_position;

    const float y = static_cast<float>(filter.process_left(x) * g);
    const std::size_t lane = bus == VoiceBus::Cue ? LANE_CUE : LANE_CLEAN;
    add_pair(out, lane, i, y * pan_gains.left, y * pan_gains.right);
}

// Kick: a swept sine body with a short triangle click on top.

KickVoice::KickVoice(double sample_period)
    : pitch(0, sample_period),
      body_gain(0, sample_period),
      click_pitch(0, sample_period),
      click_gain(0, sample_period) {}

void KickVoice::restart() {
    body_phase = click_phase = 0;
    pitch.reset(0);
    body_gain.reset(0);
    click_pitch.reset(0);
    click_gain.reset(0);
}

void KickVoice::render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start,
                           Bus& bus, const VoiceContext& context) {
    render_frames(*this, from, to, block_start, bus, context);
}

void KickVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    const double t = static_cast<double>(n) * context.sample_period;
    const double f = pitch_snapshot.frequency(pitch, n, context.sample_period);
    const double cf = click_snapshot.frequency(click_pitch, n, context.sample_period);
    const double body_level = body_gain.advance(t);
    const double click_level = click_gain.advance(t);

    double s = body_level * sine(body_phase);
    advance_phase(body_phase, f, context.sample_period);
    if (n < click_end_frame) {
        s += click_level * triangle(click_phase, cf, context.sample_rate);
        advance_phase(click_phase, cf, context.sample_period);
    }
    const float y = static_cast<float>(s);
    add_pair(out, LANE_CLEAN, i, y, y);
}

// Bass: detuned saws and a square through a fixed high-pass, a swept low-pass and a swept peak
// into the drive; a sub sine an octave down into the ducked music.

BassVoice::BassVoice(double sample_rate)
    : highpass(FilterKind::HighPass, 0.7, 150, sample_rate),
      lowpass(FilterKind::LowPass, 5),
      pitch(0, 1 / sample_rate),
      cutoff_a(0, 1 / sample_rate),
      cutoff_b(0, 1 / sample_rate),
      gain_a(0, 1 / sample_rate),
      gain_b(0, 1 / sample_rate) {
    pans = {equal_power(-0.3), equal_power(0.3), equal_power(0)};
}

void BassVoice::restart() {
    phases = {};
    sub_phase = 0;
    highpass.clear_state();
    lowpass.clear_state();
    peaking.clear_state();
    pitch.reset(0);
    cutoff_a.reset(0);
    cutoff_b.reset(0);
    gain_a.reset(0);
    gain_b.reset(0);
    frame_counter = 0;
}

void BassVoice::render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start,
                           Bus& bus, const VoiceContext& context) {
    render_frames(*this, from, to, block_start, bus, context);
}

void BassVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    static const std::array<double, OSCILLATORS> ratios = {cents(-7), cents(7), 1};
    const double period = context.sample_period;
    const double t = static_cast<double>(n) * period;
    const double f = pitch_snapshot.frequency(pitch, n, period);
    const double sub_f = pitch_snapshot.is_default(n) ? PitchSnapshot::DEFAULT_FREQUENCY : f / 2;
    const double level_a = gain_a.advance(t);
    const double level_b = gain_b.advance(t);
    const double cut_a = cutoff_a.advance(t);
    const double cut_b = cutoff_b.advance(t);
    if (frame_counter % COEFFICIENT_INTERVAL == 0) {
        lowpass.set_frequency(cut_a, context.sample_rate);
        peaking.set_peaking(cut_b, context.sample_rate, 8, 3);
    }
    ++frame_counter;

    std::array<double, OSCILLATORS> shapes;
    for (std::size_t k = 0; k < OSCILLATORS; ++k) {
        const double fk = f * ratios[k];
        const double d = step_width(fk, period);
        shapes[k] = k < 2 ? saw(phases[k], d) * 0.5 : square(phases[k], d) * 0.35;
        advance_phase(phases[k], fk, period);
    }
    double left = 0;
    double right = 0;
    for (std::size_t k = 0; k < OSCILLATORS; ++k) {
        left += shapes[k] * pans[k].left;
        right += shapes[k] * pans[k].right;
    }
    left = peaking.process_left(lowpass.process_left(highpass.process_left(left)));
    right = peaking.process_right(lowpass.process_right(highpass.process_right(right)));
    add_pair(out, LANE_DRIVE, i, static_cast<float>(left * level_a),
             static_cast<float>(right * level_a));

    const float sub = static_cast<float>(sine(sub_phase) * level_b);
    advance_phase(sub_phase, sub_f, period);
    add_pair(out, LANE_DUCKED, i, sub, sub);
}

// Pluck: a sine with a few harmonics, into the ducked music and the delay send.

PluckVoice::PluckVoice(double sample_period) : gain(0, sample_period) {}

void PluckVoice::restart() {
    phase = 0;
    gain.reset(0);
}

SOUND_VECTOR_CLONES
// Its own loop, built for each instruction set with the frame body inlined.
[[gnu::flatten]] SOUND_VECTOR_CLONES void PluckVoice::render_run(std::uint64_t from,
                                                                 std::uint64_t to,
                                                                 std::uint64_t block_start,
                                                                 Bus& bus,
                                                                 const VoiceContext& context) {
    for (std::uint64_t n = from; n < to; ++n) {
        render(n, static_cast<std::size_t>(n - block_start), bus, context);
    }
}

void PluckVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    const double level = gain.advance(static_cast<double>(n) * context.sample_period);
    // The partials side by side (the last lanes unused), then summed in a fixed order.
    static constexpr std::array<double, 8> ORDERS = {1, 2, 3, 4, 6, 0, 0, 0};
    std::array<double, 8> partials;
    for (std::size_t k = 0; k < ORDERS.size(); ++k) {
        partials[k] = sine(ORDERS[k] * phase);
    }
    const double s = partials[0] + 0.6 * partials[1] + 0.35 * partials[2] + 0.25 * partials[3] +
                     0.12 * partials[4];
    advance_phase(phase, pitch, context.sample_period);
    const float y = static_cast<float>(s * level);
    const float left = y * pan_gains.left;
    const float right = y * pan_gains.right;
    add_pair(out, LANE_DUCKED, i, left, right);
    add_pair(out, LANE_DELAY_SEND, i, left, right);
}

// Pad: two detuned saws through three vowel formants.

PadVoice::PadVoice(double sample_period) : pitch(0, sample_period), gain(0, sample_period) {}

void PadVoice::restart() {
    phases = {};
    for (Biquad& f : formants) {
        f.clear_state();
    }
    pitch.reset(0);
    gain.reset(0);
}

void PadVoice::render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start, Bus& bus,
                          const VoiceContext& context) {
    render_frames(*this, from, to, block_start, bus, context);
}

void PadVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    static const std::array<double, 2> ratios = {cents(-6), cents(6)};
    // The 32-bit float nearest 1/3, as the third formant's level.
    constexpr double THIRD = static_cast<double>(0.33333334f);
    const double period = context.sample_period;
    const double f = pitch_snapshot.frequency(pitch, n, period);
    const double level = gain.advance(static_cast<double>(n) * period);
    double x = 0;
    for (std::size_t k = 0; k < 2; ++k) {
        const double fk = f * ratios[k];
        x += saw(phases[k], step_width(fk, period));
        advance_phase(phases[k], fk, period);
    }
    const double y = formants[0].process_left(x) + 0.5 * formants[1].process_left(x) +
                     THIRD * formants[2].process_left(x);
    const float s = static_cast<float>(y * level);
    const float left = s * pan_gains.left;
    const float right = s * pan_gains.right;
    add_pair(out, LANE_DUCKED, i, left, right);
    add_pair(out, LANE_DELAY_SEND, i, left, right);
}

// Build-up: detuned saws and a low square through a closing low-pass into the drive, with a sub
// sine.

BuildupVoice::BuildupVoice(double sample_period)
    : lowpass(FilterKind::LowPass, 7),
      gain_a(0, sample_period),
      cutoff(0, sample_period),
      gain_b(0, sample_period) {}

void BuildupVoice::restart() {
    phases = {};
    sub_phase = 0;
    lowpass.clear_state();
    gain_a.reset(0);
    cutoff.reset(0);
    gain_b.reset(0);
    frame_counter = 0;
}

void BuildupVoice::render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start,
                              Bus& bus, const VoiceContext& context) {
    render_frames(*this, from, to, block_start, bus, context);
}

void BuildupVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    static const std::array<double, 3> ratios = {cents(-10), cents(10), 0.5};
    const double period = context.sample_period;
    const double t = static_cast<double>(n) * period;
    const double level_a = gain_a.advance(t);
    const double level_b = gain_b.advance(t);
    const double cut = cutoff.advance(t);
    if (frame_counter % COEFFICIENT_INTERVAL == 0) {
        lowpass.set_frequency(cut, context.sample_rate);
    }
    ++frame_counter;

    double x = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const double fk = base_pitch * ratios[k];
        const double d = step_width(fk, period);
        x += k < 2 ? saw(phases[k], d) * 0.5 : square(phases[k], d) * 0.4;
        advance_phase(phases[k], fk, period);
    }
    const float y = static_cast<float>(lowpass.process_left(x) * level_a);
    add_pair(out, LANE_DRIVE, i, y, y);
    const float sub = static_cast<float>(sine(sub_phase) * level_b);
    advance_phase(sub_phase, base_pitch / 2, period);
    add_pair(out, LANE_DUCKED, i, sub, sub);
}

// Boom: a falling sine, on the music bus for the song or on the cue bus for the thump.

BoomVoice::BoomVoice(double sample_period) : pitch(0, sample_period), gain(0, sample_period) {}

void BoomVoice::restart() {
    phase = 0;
    pitch.reset(0);
    gain.reset(0);
}

void BoomVoice::render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start,
                           Bus& bus, const VoiceContext& context) {
    render_frames(*this, from, to, block_start, bus, context);
}

void BoomVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    const double f = pitch_snapshot.frequency(pitch, n, context.sample_period);
    const double level = gain.advance(static_cast<double>(n) * context.sample_period);
    const float s = static_cast<float>(level * sine(phase));
    advance_phase(phase, f, context.sample_period);
    const std::size_t lane = bus == VoiceBus::Cue ? LANE_CUE : LANE_CLEAN;
    add_pair(out, lane, i, s * pan_gains.left, s * pan_gains.right);
}

// Riser: two detuned saws spread left and right, high-passed.

RiserVoice::RiserVoice(double sample_rate)
    : highpass(FilterKind::HighPass, 1, 300, sample_rate),
      gain(0, 1 / sample_rate),
      pitch(0, 1 / sample_rate) {
    pans = {equal_power(-0.5), equal_power(0.5)};
}

void RiserVoice::restart() {
    phases = {};
    highpass.clear_state();
    gain.reset(0);
    pitch.reset(0);
}

void RiserVoice::render_run(std::uint64_t from, std::uint64_t to, std::uint64_t block_start,
                            Bus& bus, const VoiceContext& context) {
    render_frames(*this, from, to, block_start, bus, context);
}

void RiserVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    static const std::array<double, 2> ratios = {cents(-15), cents(15)};
    const double period = context.sample_period;
    const double f = pitch_snapshot.frequency(pitch, n, period);
    const double level = gain.advance(static_cast<double>(n) * period);
    double left = 0;
    double right = 0;
    for (std::size_t k = 0; k < 2; ++k) {
        const double fk = f * ratios[k];
        const double s = saw(phases[k], step_width(fk, period));
        advance_phase(phases[k], fk, period);
        left += s * pans[k].left;
        right += s * pans[k].right;
    }
    add_pair(out, LANE_CLEAN, i, static_cast<float>(highpass.process_left(left) * level),
             static_cast<float>(highpass.process_right(right) * level));
}

}  // namespace sound
