/*
 * Sets up and runs the track: the constructor checks the rate, then fills the noise table, builds
 * two decaying noise responses and seeds the crackle, all from the one generator, before it builds
 * the effects, voice pools and automation parameters. render walks the output in pieces that never
 * cross a block boundary and runs the sequencer at each block start, so each step inside the
 * look-ahead window is scheduled before the block that plays it. message decodes small float
 * messages into level, tick and thump handlers, which set automation or start cue voices at the
 * current time.
 */
#include <sound/track.h>

#include <algorithm>
#include <cmath>

#include <korvanta/diag.h>
#include <korvanta/format.h>
#include <korvanta/numeric.h>

namespace sound {
namespace {

constexpr double DELAY_SECONDS = 0.34615384615384615;  // three steps
constexpr double RESPONSE_SECONDS = 1.6;
// The level message's smoothing for one frame at 60 Hz, used when there was no earlier message.
constexpr double FIRST_LEVEL_SMOOTHING = 0.9355069850316178;

// Rounds seconds times rate into a frame count, saturating instead of overflowing; 2 s at 48000 Hz
// gives 96000.
std::size_t samples_for(double seconds, double sample_rate) {
    return korvanta::round_saturate<std::size_t>(seconds * sample_rate);
}

}  // namespace

Track::Track(float rate) {
    // Written as a negated conjunction so a NaN rate, which fails every comparison, is rejected
    // too.
    if (!(std::isfinite(rate) && rate >= 8000)) {
        korvanta::fatal(korvanta::format("the sample rate {} must be at least 8 kHz", rate));
    }
    // The order of the draws below is part of the sound: one generator feeds them all.
    sample_rate_ = rate;
    sample_period_ = 1 / sample_rate_;

    noise_.resize(samples_for(2, sample_rate_));
    for (float& s : noise_) {
        // Each draw u becomes 2u − 1, centring the table on zero.
        s = static_cast<float>(2 * rng_.next() - 1);
    }

    // Two decaying noise responses, left then right, scaled together to a fixed loudness.
    const std::size_t n = samples_for(RESPONSE_SECONDS, sample_rate_);
    std::vector<float> response_left(n);
    std::vector<float> response_right(n);
    // The left response takes all its draws before the right one takes any.
    for (auto* response : {&response_left, &response_right}) {
        for (std::size_t i = 0; i < n; ++i) {
            // fall runs from 1 at the first sample down to 1/n at the last, and its cube shapes
            // the decay.
            const double fall = 1 - static_cast<double>(i) / static_cast<double>(n);
            (*response)[i] = static_cast<float>(fall * fall * fall * (2 * rng_.next() - 1));
        }
    }
    double energy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        energy += double{response_left[i]} * response_left[i];
        energy += double{response_right[i]} * response_right[i];
    }
    // One RMS over both channels, so the left/right balance survives the common scaling below.
    const double rms = std::sqrt(energy / (2 * static_cast<double>(n)));
    // Aims for an RMS of 0.00125; the floor keeps a near-silent response from being boosted
    // without bound. The 44100 / rate factor shrinks the responses as they gain taps: at 88200 Hz
    // they are half the size they would be at 44100 Hz.
    const double scale = 0.00125 / std::max(rms, 0.000125) * 44100 / sample_rate_;
    for (std::size_t i = 0; i < n; ++i) {
        response_left[i] = static_cast<float>(response_left[i] * scale);
        response_right[i] = static_cast<float>(response_right[i] * scale);
    }

    // The crackle takes the last draws of construction.
    crackle_ = Crackle(rng_, sample_rate_);
    // From here on the generator serves the song and the cues.

    delay_ = StereoDelay(DELAY_SECONDS * sample_rate_, sample_rate_);
    convolver_ = Convolver(response_left, response_right);

    // The master filters get only their Q here; render_block sets their frequencies from the
    // cutoff automation at each refresh.
    master_highpass_ = Biquad(FilterKind::HighPass, 0.9);
    master_lowpass_ = Biquad(FilterKind::LowPass, 0.5);
    send_highpass_ = Biquad(FilterKind::HighPass, 1, 250, sample_rate_);

    glue_ = Compressor(GLUE_SETTINGS, rate);
    limiter_ = Compressor(LIMITER_SETTINGS, rate);

    for (NoiseVoice& v : noise_voices_) {
        v = NoiseVoice(sample_period_);
    }
    for (KickVoice& v : kick_voices_) {
        v = KickVoice(sample_period_);
    }
    for (BassVoice& v : bass_voices_) {
        v = BassVoice(sample_rate_);
    }
    for (PluckVoice& v : pluck_voices_) {
        v = PluckVoice(sample_period_);
    }
    for (PadVoice& v : pad_voices_) {
        v = PadVoice(sample_period_);
    }
    for (BuildupVoice& v : buildup_voices_) {
        v = BuildupVoice(sample_period_);
    }
    for (BoomVoice& v : boom_voices_) {
        v = BoomVoice(sample_period_);
    }
    for (RiserVoice& v : riser_voices_) {
        v = RiserVoice(sample_rate_);
    }

    // Output gain starts at 0, and in this code only on_level raises it, so the track is silent
    // until the first level message.
    highpass_cutoff_ = AudioParam(10, sample_period_);
    output_gain_ = AudioParam(0, sample_period_);
    music_level_ = AudioParam(0.8, sample_period_);
    duck_ = AudioParam(1, sample_period_);
    lowpass_cutoff_ = AudioParam(6000, sample_period_);
}

// Schedules every step whose grid time falls before now plus the look-ahead; next_step_time_
// advances on the unswung grid.
void Track::run_sequencer() {
    const double horizon = now() + LOOK_AHEAD_SECONDS;
    while (next_step_time_ < horizon) {
        // The swing delays odd steps without moving the grid.
        const double t = next_step_time_ + (step_ % 2 == 1 ? SWING_SECONDS : 0);
        schedule_step(step_, t);
        next_step_time_ += STEP_SECONDS;
        ++step_;
    }
}

void Track::render(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    std::size_t done = 0;
    while (done < n) {
        // A piece ends at the next block boundary or at the end of the output, whichever comes
        // first, so each block starts exactly on a multiple of BLOCK_FRAMES.
        const std::size_t into_block = position_ % BLOCK_FRAMES;
        if (into_block == 0) {
            run_sequencer();
        }
        const std::size_t piece = std::min(BLOCK_FRAMES - into_block, n - done);
        render_block(left.data() + done, right.data() + done, piece);
        done += piece;
    }
    // Frames past the shorter span are zeroed instead of being left stale.
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(n), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(n), right.end(), 0.0f);
}

void Track::message(std::span<const float> values) noexcept {
    if (values.empty()) {
        return;
    }
    // Kind 0 needs two finite values after it, kind 1 takes an optional pan that defaults to 0,
    // kind 2 needs none; other kinds and empty messages are ignored.
    const float kind = values[0];
    if (kind == 0) {
        if (values.size() >= 3 && std::isfinite(values[1]) && std::isfinite(values[2])) {
            on_level(values[1], values[2]);
        }
    } else if (kind == 1) {
        on_tick(values.size() >= 2 ? values[1] : 0.0f);
    } else if (kind == 2) {
        on_thump();
    }
}

void Track::on_level(float scroll, float gain) {
    const double t = now();
    // k = exp(−4·dt) with dt capped at 0.25 s, so k never falls below exp(−1) ≈ 0.368; at dt = 0.1
    // s, k ≈ 0.670 and the follower moves 33% of the way toward |scroll|.
    double k = FIRST_LEVEL_SMOOTHING;
    if (last_level_position_) {
        const double dt = static_cast<double>(position_ - *last_level_position_) * sample_period_;
        k = std::exp(-4 * std::min(dt, 0.25));
    }
    level_follower_ += (1 - k) * (std::fabs(double{scroll}) - level_follower_);
    // A follower of 1.25 gives level_ = 0.5; start_bass reads level_ for the bass brightness.
    level_ = std::clamp(level_follower_ / 2.5, 0.0, 1.0);
    last_level_position_ = position_;
    // Negative gains become 0 and the rest are scaled by 0.9, approached with a 0.15 s time
    // constant.
    output_gain_.set_target_at(std::max(double{gain}, 0.0) * 0.9, t, 0.15);
    // Music level and low-pass start at 0.8 and 6000 Hz, so the first level message opens the
    // low-pass toward 18 kHz.
    music_level_.set_target_at(0.8, t, 0.2);
    lowpass_cutoff_.set_target_at(18000, t, 0.2);
}

void Track::on_tick(float pan) {
    // A NaN pan would reach the pan gains and, through the reverb, every later sample.
    const double p = std::isnan(pan) ? 0.0 : double{pan};
    // This draw shifts every later draw the song makes, so ticks change the hat timing that
    // follows; the hit's frequency is 5200 + 2400u.
    const double u = rng_.next();
    start_noise_hit(5200 + 2400 * u, 0.035, 0.015, p);
}

void Track::on_thump() {
    const double t = now();
    // Equal centre gains of about 1/√2 on the cue bus, so the thump skips the music's ducking and
    // master filters.
    BoomVoice& boom = claim_boom(t, t + 0.18, {0.70710677f, 0.70710677f}, VoiceBus::Cue);
    start_param(boom.pitch, 120, t);
    boom.pitch.exponential_ramp_to(55, t + 0.16);
    // Starts from 0 with a 6 ms linear attack, since an exponential ramp cannot leave zero.
    start_param(boom.gain, 0, t);
    boom.gain.linear_ramp_to(0.12, t + 0.006);
    boom.gain.exponential_ramp_to(0.0001, t + 0.16);
    start_noise_hit(1400, 0.08, 0.06, 0);
}

std::unique_ptr<korvanta::audio::Synth> make_track(float sample_rate) {
    return std::make_unique<Track>(sample_rate);
}

}  // namespace sound
