// The track's voice starters: each claims a voice from its pool and programs its start values
// and automation events. Audio thread.
#include <sound/track.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sound {
namespace {

constexpr double NOISE_END_PADDING = 0.02;  // seconds a noise voice outlives its decay
// Exponential ramps cannot reach zero, so decays aim here instead.
constexpr double SILENT_GAIN = 0.0001;      // where exponential decays end

// MIDI note to Hz around A4 = 69 at 440 Hz; note 41 gives 440·2^(−28/12) ≈ 87.3 Hz.
double note_frequency(std::uint32_t note) {
    return 440 * std::exp2((static_cast<double>(note) - 69) / 12);
}

}  // namespace

void Track::start_noise_voice(const NoiseHit& hit, double t) {
    // The draw comes before the claim, so the generator's order is fixed however the pool picks a
    // voice.
    const double u = rng_.next();
    NoiseVoice& v = claim_voice(noise_voices_);
    // The voice lives 20 ms past the point where its gain reaches SILENT_GAIN.
    set_span(v, t, t + hit.decay + NOISE_END_PADDING);
    const double exact = t * sample_rate_;
    // Fraction of a frame from t to the next frame boundary: t·rate = 1000.3 gives 0.7, an exact
    // frame gives 0.
    v.start_fraction = static_cast<float>(std::clamp(std::ceil(exact) - exact, 0.0, 1.0));
    v.filter = Biquad(hit.kind, 0.8);
    v.frequency.reset(hit.freq);
    start_param(v.gain, hit.level, t);
    v.gain.exponential_ramp_to(SILENT_GAIN, t + hit.decay);
    v.pan.reset(hit.pan);
    // Centred hits skip panning.
    v.has_pan = hit.pan != 0;
    v.bus = VoiceBus::Music;
    v.looping = false;
    // Starts reading somewhere in the table's first 1.5 s.
    v.read_position = static_cast<std::uint64_t>(std::floor(u * 1.5 * sample_rate_));
}

// A looping voice read from the table's start with neutral frequency, gain and pan, which the
// caller then programs through the returned reference.
NoiseVoice& Track::claim_noise_voice(FilterKind kind, bool has_pan, double t, double end,
                                     double q) {
    NoiseVoice& v = claim_voice(noise_voices_);
    set_span(v, t, end);
    const double exact = t * sample_rate_;
    v.start_fraction = static_cast<float>(std::clamp(std::ceil(exact) - exact, 0.0, 1.0));
    v.filter = Biquad(kind, q);
    v.frequency.reset(1000);
    v.gain.reset(0);
    v.pan.reset(0);
    v.has_pan = has_pan;
    v.bus = VoiceBus::Music;
    v.looping = true;
    v.read_position = 0;
    return v;
}

// A cue hit starts now rather than at a step time, goes to the cue bus, and always pans, with the
// pan clamped to [−1, 1].
void Track::start_noise_hit(double frequency, double level, double decay, double pan) {
    const double t = now();
    const double u = rng_.next();
    NoiseVoice& v = claim_voice(noise_voices_);
    set_span(v, t, t + decay + NOISE_END_PADDING);
    const double exact = t * sample_rate_;
    v.start_fraction = static_cast<float>(std::clamp(std::ceil(exact) - exact, 0.0, 1.0));
    v.filter = Biquad(FilterKind::BandPass, 1.4);
    v.frequency.reset(frequency);
    start_param(v.gain, level, t);
    v.gain.exponential_ramp_to(SILENT_GAIN, t + decay);
    v.pan.reset(std::clamp(pan, -1.0, 1.0));
    v.has_pan = true;
    v.bus = VoiceBus::Cue;
    v.looping = false;
    v.read_position = static_cast<std::uint64_t>(std::floor(u * 1.5 * sample_rate_));
}

void Track::start_pluck(std::uint32_t note, double t, double length, double velocity) {
    PluckVoice& v = claim_voice(pluck_voices_);
    v.pitch = note_frequency(note);
    // The note modulo 3 picks the pan: 60 and 63 go to −0.35, 53 and 56 to +0.35.
    v.pan_gains = equal_power((static_cast<double>(note % 3) - 1) * 0.35);
    set_span(v, t, t + length + 0.4);
    start_param(v.gain, 0, t);
    v.gain.linear_ramp_to(velocity, t + 0.004);
    // After the 4 ms attack the gain settles toward 40% of velocity, then releases at t + length;
    // the voice runs 0.4 s past that for the tail.
    v.gain.set_target_at(velocity * 0.4, t + 0.004, 0.06);
    v.gain.set_target_at(0, t + length, 0.05);
}

void Track::start_pad(std::uint32_t note, const std::array<double, 3>& formants, double t,
                      double length, double velocity) {
    const double u = rng_.next();
    PadVoice& v = claim_voice(pad_voices_);
    const double f = note_frequency(note);
    // The pitch slides up from 94% to the note over 50 ms.
    start_param(v.pitch, 0.94 * f, t);
    v.pitch.exponential_ramp_to(f, t + 0.05);
    for (std::size_t k = 0; k < 3; ++k) {
        v.formants[k] = Biquad(FilterKind::BandPass, 9, formants[k], sample_rate_);
    }
    // Pan comes from the draw taken before the claim, as u·0.6 − 0.3.
    v.pan_gains = equal_power(u * 0.6 - 0.3);
    set_span(v, t, t + length + 0.3);
    v.pitch_snapshot.begin(v.start_frame);
    start_param(v.gain, 0, t);
    v.gain.linear_ramp_to(velocity, t + 0.01);
    v.gain.set_target_at(0, t + length, 0.03);
}

void Track::start_kick(double t) {
    KickVoice& v = claim_voice(kick_voices_);
    set_span(v, t, t + 0.6);
    // The click is confined to the first 20 ms.
    v.click_end_frame = frame_at(t + 0.02, sample_rate_);
    v.pitch_snapshot.begin(v.start_frame);
    v.click_snapshot.begin(v.start_frame);
    start_param(v.pitch, 220, t);
    v.pitch.exponential_ramp_to(52, t + 0.07);
    v.pitch.exponential_ramp_to(43.653528929125486, t + 0.4);
    start_param(v.body_gain, 0.5, t);
    v.body_gain.set_target_at(0, t + 0.12, 0.07);
    start_param(v.click_pitch, 2600, t);
    v.click_pitch.exponential_ramp_to(400, t + 0.012);
    start_param(v.click_gain, 0.15, t);
    v.click_gain.exponential_ramp_to(SILENT_GAIN, t + 0.015);
}

void Track::start_bass(std::uint64_t s, double t, double length, std::uint32_t note, bool glide) {
    const double x = length * STEP_SECONDS;
    const double pitch = note_frequency(note);
    // Gliding starts from the previous bass note; last_bass_note_ is updated only below, after
    // this has been read.
    const double start_pitch = glide ? note_frequency(last_bass_note_) : pitch;
    const double glide_time = glide ? 0.07 : 0.001;
    // Brightness: a slow swell over eight bars, brighter in the second half of the main section
    // and while the tower scrolls.
    const std::uint64_t bar_in_cycle = (s / 16) % 32;
    // The swell has a period of 128 steps (eight bars): s = 64 gives 1, so w = 900, or 1200 from
    // bar 16 of the cycle.
    const double swell = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(s) / 128);
    const double w = swell * 600 + 300 + (bar_in_cycle >= 16 ? 300 : 0);
    const double bright = w + level_ * 1500;
    // Filters settle by the note's end or 0.25 s, whichever is sooner.
    const double settle = t + std::min(x, 0.25);

    BassVoice& v = claim_voice(bass_voices_);
    set_span(v, t, t + x + 0.2);
    v.pitch_snapshot.begin(v.start_frame);
    last_bass_note_ = note;
    start_param(v.cutoff_a, 220, t);
    // With bright = 900 the cutoff jumps to 2920 Hz in 35 ms, then settles to 760 Hz.
    v.cutoff_a.exponential_ramp_to(bright * 3 + 220, t + 0.035);
    v.cutoff_a.exponential_ramp_to(bright * 0.6 + 220, settle);
    start_param(v.cutoff_b, 450, t);
    v.cutoff_b.exponential_ramp_to(1100, t + 0.035);
    v.cutoff_b.exponential_ramp_to(600, settle);
    start_param(v.pitch, start_pitch, t);
    v.pitch.exponential_ramp_to(pitch, t + glide_time);
    start_param(v.gain_a, 0, t);
    v.gain_a.linear_ramp_to(0.085, t + 0.005);
    v.gain_a.set_target_at(0, t + x, 0.02);
    start_param(v.gain_b, 0, t);
    v.gain_b.linear_ramp_to(0.26, t + 0.005);
    v.gain_b.set_target_at(0, t + x, 0.02);
}

void Track::start_buildup(std::uint64_t w, double t) {
    constexpr double TWO_STEPS = 0.23076923076923078;
    // w counts steps into the build, so the pitch rises 30 Hz a beat's step: w = 0 gives 200 Hz, w
    // = 44 gives 1520 Hz.
    const double x = 30 * static_cast<double>(w) + 200;
    BuildupVoice& v = claim_voice(buildup_voices_);
    set_span(v, t, t + TWO_STEPS + 0.2);
    v.base_pitch = x;
    // The cutoff falls from 3.5 times the pitch to the pitch over 100 ms.
    start_param(v.cutoff, 3.5 * x, t);
    v.cutoff.exponential_ramp_to(x, t + 0.1);
    start_param(v.gain_a, 0, t);
    v.gain_a.linear_ramp_to(0.12, t + 0.006);
    v.gain_a.set_target_at(0.07, t + 0.006, 0.08);
    v.gain_a.set_target_at(0, t + TWO_STEPS, 0.02);
    start_param(v.gain_b, 0, t);
    v.gain_b.linear_ramp_to(0.16, t + 0.006);
    v.gain_b.set_target_at(0, t + TWO_STEPS, 0.02);
}

// Only the span, pan and bus are set here; each caller programs pitch and gain itself.
BoomVoice& Track::claim_boom(double t, double end, PanGains gains, VoiceBus bus) {
    BoomVoice& v = claim_voice(boom_voices_);
    set_span(v, t, end);
    v.pitch_snapshot.begin(v.start_frame);
    v.pan_gains = gains;
    v.bus = bus;
    return v;
}

void Track::start_riser(double t) {
    constexpr double F3 = 174.61411571650194;
    constexpr double F5 = 698.4564628660078;
    const double r = t + 5.538461538461538;  // three bars
    RiserVoice& v = claim_voice(riser_voices_);
    set_span(v, t, r + 0.05);
    v.pitch_snapshot.begin(v.start_frame);
    start_param(v.pitch, F3, t);
    // F5 is four times F3, so the pitch rises two octaves over three bars.
    v.pitch.exponential_ramp_to(F5, r);
    start_param(v.gain, 0, t);
    v.gain.linear_ramp_to(0.025, r);
    // The gain cuts to 0 at the ramp's end, and the voice is freed 50 ms later.
    v.gain.set_value_at(0, r);
}

}  // namespace sound
