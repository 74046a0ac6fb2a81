/*
 * Renders each synthesized voice (noise, kick, bass, pluck, pad, build-up, boom, riser) into
 * stereo lane pairs of a bus, one run of frames at a time. Each render_run first steps the voice's
 * automated parameters over the whole run into per-frame arrays, then steps the state that carries
 * from frame to frame (phases, filter states, read positions), then mixes at bus index frame minus
 * block_start. Filters swept by automation get new coefficients on every eighth frame of the
 * voice's own counter; these are computed into refresh tables before the sample loop and loaded at
 * the same frames inside it. render renders one frame through the same path, and restart returns a
 * voice's state to its starting values.
 */
#include <sound/voices.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <korvanta/numeric.h>

#include <sound/oscillators.h>

#include "vector_clones.h"

namespace sound {
namespace {

// Pitch snapshots are delayed within 128-frame quanta. For a start frame of 300 the offset is 44,
// its quantum begins at 256 and the quantum ends at 384.
constexpr std::uint64_t QUANTUM = 128;
// Filters swept by automation take new coefficients every eighth frame of their voice.
constexpr std::uint32_t COEFFICIENT_INTERVAL = 8;

// Lanes come in pairs, left at `lane` and right at `lane + 1`. The samples are added, not stored,
// so every voice writing the same lane mixes into it.
void add_pair(Bus& bus, std::size_t lane, std::size_t i, float left, float right) {
    bus[lane][i] += left;
    bus[lane + 1][i] += right;
}

// Frequency ratio for an interval in cents, 2^(c/1200): cents(1200) is 2 and cents(-7) is about
// 0.99596.
double cents(double c) {
    return std::exp2(c / 1200);
}

}  // namespace

// Maps pan -1…1 to an angle of 0…π/2, with the left gain the cosine and the right the sine, so
// left² + right² is 1. Pan 0 gives about 0.7071 on each side, pan -1 gives left 1 and right 0, and
// pan 0.3 gives about 0.522 and 0.853. Pans outside the range are clamped first.
PanGains equal_power(double pan) {
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1) * (std::numbers::pi / 4);
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

// The first frame at or after `time`. At 48000 Hz, 0.5 s gives frame 24000 and 0.50001 s gives
// 24000.48, rounded up to 24001.
std::uint64_t frame_at(double time, double sample_rate) {
    return korvanta::saturate_cast<std::uint64_t>(std::ceil(time * sample_rate));
}

// Splits the start frame into its quantum and its offset inside it. The quantum's end is held at
// the largest uint64 value when adding QUANTUM would overflow.
void PitchSnapshot::begin(std::uint64_t start_frame) {
    start_frame_ = start_frame;
    quantum_offset_ = start_frame % QUANTUM;
    const std::uint64_t quantum_start = start_frame - quantum_offset_;
    quantum_end_ = quantum_start > std::numeric_limits<std::uint64_t>::max() - QUANTUM
                       ? std::numeric_limits<std::uint64_t>::max()
                       : quantum_start + QUANTUM;
}

// Fills `out` with `count` frequencies from frame `first` and keeps the live timeline advancing
// through them. Frames before the end of the start frame's quantum are then replaced by the
// snapshot, read `quantum_offset_` frames late. With start 300 (offset 44, end 384), frame 320
// reads 276, which is before the start, so it gets DEFAULT_FREQUENCY. Frame 350 reads the snapshot
// at 306 × sample_period. Frames from 384 on keep the live values.
void PitchSnapshot::frequencies(AudioParam& live, std::uint64_t first, std::size_t count,
                                double sample_period, double* out) {
    // Tests start_frame_ >= first before subtracting, so the unsigned difference cannot wrap. This
    // tells whether the start frame lies inside this run.
    if (start_frame_ >= first && start_frame_ - first < count) {
        // The snapshot is the live timeline as it stands before the start frame's advance.
        const auto before = static_cast<std::size_t>(start_frame_ - first);
        live.advance_run(first, before, sample_period, out);
        // Copied between the two advance_run calls, so that splitting one run into two gives the
        // same `out` and the same live state as a single call.
        snapshot_ = live;
        live.advance_run(start_frame_, count - before, sample_period, out + before);
    } else {
        live.advance_run(first, count, sample_period, out);
    }
    // Only frames before quantum_end_ are delayed; the loop stops at whichever comes first, that
    // end or `count`.
    for (std::size_t j = 0; j < count && first + j < quantum_end_; ++j) {
        const std::uint64_t delayed = first + j - quantum_offset_;
        out[j] = delayed < start_frame_
                     ? DEFAULT_FREQUENCY
                     : snapshot_.advance(static_cast<double>(delayed) * sample_period);
    }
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
    // NaN compares unequal to every pan, so the first refresh after a restart always recomputes
    // the gains.
    pan_gains_of = std::numeric_limits<double>::quiet_NaN();
    frame_counter = 0;
}

SOUND_FRAME_CLONES void NoiseVoice::render_run(std::uint64_t from, std::uint64_t to,
                                               std::uint64_t block_start, Bus& out,
                                               const VoiceContext& context) {
    const double period = context.sample_period;
    const auto count = static_cast<std::size_t>(to - from);
    // Stack arrays of BLOCK_FRAMES entries, so a run may hold at most BLOCK_FRAMES frames.
    std::array<double, BLOCK_FRAMES> frequencies, gains, pans;
    frequency.advance_run(from, count, period, frequencies.data());
    gain.advance_run(from, count, period, gains.data());
    // Without a pan automation the pan stays whatever pan_gains already holds, and the pan
    // timeline is not stepped.
    if (has_pan) {
        pan.advance_run(from, count, period, pans.data());
    }
    // The filter's coefficients and the pan's gains at each refresh.
    const std::uint32_t first_counter = frame_counter;
    // The voice's own frame count, which decides the refresh frames. It is a 32-bit value and
    // wraps.
    frame_counter += static_cast<std::uint32_t>(count);
    // Entry 0 holds the coefficients in effect when the run starts, with one more entry for each
    // refresh frame. BLOCK_FRAMES / 8 + 1 entries cover a full block.
    CoefficientRefreshes<BLOCK_FRAMES / COEFFICIENT_INTERVAL + 1> refreshes(filter);
    std::array<PanGains, BLOCK_FRAMES / COEFFICIENT_INTERVAL + 1> pan_at;
    pan_at[0] = pan_gains;
    // These must be the same frames at which the sample loop below sees (first_counter + j) %
    // COEFFICIENT_INTERVAL == 0. Otherwise `refresh` would index entries that were never added.
    for (std::size_t j = first_refresh(first_counter, COEFFICIENT_INTERVAL); j < count;
         j += COEFFICIENT_INTERVAL) {
        filter.set_frequency(frequencies[j], context.sample_rate);
        refreshes.add(filter);
        // Gains are recomputed only when the pan value changed since the last computation, which
        // keeps equal_power's cos and sin off most refreshes.
        if (has_pan && !(pans[j] == pan_gains_of)) {
            pan_gains = equal_power(pans[j]);
            pan_gains_of = pans[j];
        }
        // Indexed by the refresh count after add, so pan_at[k] holds the gains from the k-th
        // refresh on, matching refreshes.at[k].
        pan_at[refreshes.count] = pan_gains;
    }

    BiquadRun run(filter, refreshes.at[0]);
    PanGains gains_now = pan_at[0];
    std::size_t refresh = 0;
    const std::size_t length = context.noise.size();
    const std::size_t lane = bus == VoiceBus::Cue ? LANE_CUE : LANE_CLEAN;
    for (std::uint64_t n = from; n < to; ++n) {
        const auto j = static_cast<std::size_t>(n - from);
        // At each refresh frame both the coefficients and the pan gains move to the next
        // precomputed entry.
        if ((first_counter + j) % COEFFICIENT_INTERVAL == 0) {
            ++refresh;
            run.load_coefficients(refreshes.at[refresh]);
            gains_now = pan_at[refresh];
        }
        const double g = gains[j];

        if (looping && read_position >= length) {
            read_position %= length;
        }
        // The neighbour used for interpolation; with looping, the table's last sample interpolates
        // toward its first.
        std::uint64_t next = read_position + 1;
        if (looping && next >= length) {
            next %= length;
        }
        const float a = read_position < length ? context.noise[read_position] : 0.0f;
        const float b = next < length ? context.noise[next] : 0.0f;
        // Linear interpolation at a fixed fraction between neighbouring samples: a = 0.2, b = 0.6
        // and fraction 0.25 give 0.3.
        const float x = a + (b - a) * start_fraction;
        ++read_position;

        const float y = static_cast<float>(run.process(x) * g);
        add_pair(out, lane, static_cast<std::size_t>(n - block_start), y * gains_now.left,
                 y * gains_now.right);
    }
    // Writes the filter state back so the next run continues from this frame.
    run.store_states(filter);
}

void NoiseVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    // With block_start = n − i, frame n lands at bus index i.
    render_run(n, n + 1, n - i, out, context);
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

namespace {

// What the kick's frames carry from one to the next, stepped first frame by frame so that the
// shapes can then run several frames per vector.
struct KickFrames {
    // Each frame's phases are recorded before they advance, so the vector pass sees each frame's
    // own starting phase.
    std::array<double, BLOCK_FRAMES> body_phase, body_level;
    std::array<double, BLOCK_FRAMES> click_phase, click_frequency, click_level;
};

// The body and, for the first `clicks` frames, the click; each frame's click takes its partials
// lowest first, as a frame rendered on its own does.
SOUND_VECTOR_CLONES
void kick_shapes(const KickFrames& frames, std::size_t count, std::size_t clicks,
                 double sample_rate, float* __restrict left, float* __restrict right) {
    const double nyquist = sample_rate / 2;
    std::array<double, BLOCK_FRAMES> sums{};
    // Odd partials only, from 1 up to TRIANGLE_ORDER_END.
    for (int k = 1; k < TRIANGLE_ORDER_END; k += 2) {
        // Each frame's partials stop at the first one at or above Nyquist; k × frequency only
        // grows with k, so skipping each partial at or above it stops at the same place.
        bool any = false;
        // At 48000 Hz, Nyquist is 24000 Hz. A 3000 Hz click keeps partials 1, 3, 5 and 7 (21000
        // Hz) and stops at 9 (27000 Hz).
        for (std::size_t j = 0; j < clicks; ++j) {
            any |= k * frames.click_frequency[j] < nyquist;
        }
        if (!any) {
            // Once no click frame in the run has this partial below Nyquist, no higher partial can
            // have one either, so the loop ends.
            break;
        }
        for (std::size_t j = 0; j < clicks; ++j) {
            if (k * frames.click_frequency[j] < nyquist) {
                sums[j] += triangle_partial(frames.click_phase[j], k);
            }
        }
    }
    // The body sounds on every frame, the click only on the first `clicks`. Both channels get the
    // same mono sample.
    for (std::size_t j = 0; j < count; ++j) {
        double s = frames.body_level[j] * sine(frames.body_phase[j]);
        if (j < clicks) {
            s += frames.click_level[j] * (sums[j] * TRIANGLE_GAIN);
        }
        const float y = static_cast<float>(s);
        left[j] += y;
        right[j] += y;
    }
}

}  // namespace

SOUND_VECTOR_CLONES void KickVoice::render_run(std::uint64_t from, std::uint64_t to,
                                               std::uint64_t block_start, Bus& bus,
                                               const VoiceContext& context) {
    const double period = context.sample_period;
    const auto count = static_cast<std::size_t>(to - from);
    KickFrames frames;
    std::array<double, BLOCK_FRAMES> pitches;
    pitch_snapshot.frequencies(pitch, from, count, period, pitches.data());
    click_snapshot.frequencies(click_pitch, from, count, period, frames.click_frequency.data());
    body_gain.advance_run(from, count, period, frames.body_level.data());
    click_gain.advance_run(from, count, period, frames.click_level.data());
    std::size_t clicks = 0;
    // Only the body's and click's phases depend on earlier frames, so this pass stays scalar and
    // kick_shapes does the rest.
    for (std::size_t j = 0; j < count; ++j) {
        frames.body_phase[j] = body_phase;
        advance_phase(body_phase, pitches[j], period);
        // From + j < click_end_frame can only turn false as j grows, so the click frames form a
        // prefix of the run and `clicks` counts them. Past the end, the click phase stops
        // advancing.
        if (from + j < click_end_frame) {
            frames.click_phase[j] = click_phase;
            advance_phase(click_phase, frames.click_frequency[j], period);
            clicks = j + 1;
        }
    }
    const auto i = static_cast<std::size_t>(from - block_start);
    // Pointers into the clean lane pair at the run's first bus index; kick_shapes writes `count`
    // frames from there.
    kick_shapes(frames, count, clicks, context.sample_rate, &bus[LANE_CLEAN][i],
                &bus[LANE_CLEAN + 1][i]);
}

void KickVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    render_run(n, n + 1, n - i, out, context);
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
    // The two detuned saws sit at -0.3 and 0.3, and the square at the centre.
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

namespace {

// Saws 7 cents flat and 7 cents sharp, and the square at the pitch itself.
const std::array<double, BassVoice::OSCILLATORS> BASS_RATIOS = {cents(-7), cents(7), 1};

// What the bass's frames carry from one to the next, stepped first frame by frame so that the
// oscillators can then run several frames per vector.
struct BassFrames {
    std::array<double, BLOCK_FRAMES> frequency;
    std::array<std::array<double, BLOCK_FRAMES>, BassVoice::OSCILLATORS> phases;
    std::array<double, BLOCK_FRAMES> sub_phase;
    // level_a scales the filtered mix into the drive lane, level_b the sub sine.
    std::array<double, BLOCK_FRAMES> level_a, level_b;
    // The oscillators' mix before the filters.
    std::array<double, BLOCK_FRAMES> left, right;
};

// Each frame with the same operations in the same order as a frame rendered on its own.
SOUND_VECTOR_CLONES
void bass_oscillators(BassFrames& frames, std::size_t count, double period,
                      const std::array<PanGains, BassVoice::OSCILLATORS>& pans,
                      float* __restrict sub_left, float* __restrict sub_right) {
    // Saws are weighted 0.5 and the square 0.35, each panned by its own gains. The unfiltered mix
    // is kept in `frames` for the filter pass, while the sub goes straight to the ducked lanes.
    for (std::size_t j = 0; j < count; ++j) {
        const double f = frames.frequency[j];
        double left = 0;
        double right = 0;
        for (std::size_t k = 0; k < BassVoice::OSCILLATORS; ++k) {
            const double d = step_width(f * BASS_RATIOS[k], period);
            const double p = frames.phases[k][j];
            const double shape = k < 2 ? saw(p, d) * 0.5 : square(p, d) * 0.35;
            left += shape * pans[k].left;
            right += shape * pans[k].right;
        }
        frames.left[j] = left;
        frames.right[j] = right;
        const float sub = static_cast<float>(sine(frames.sub_phase[j]) * frames.level_b[j]);
        sub_left[j] += sub;
        sub_right[j] += sub;
    }
}

}  // namespace

SOUND_VECTOR_CLONES void BassVoice::render_run(std::uint64_t from, std::uint64_t to,
                                               std::uint64_t block_start, Bus& bus,
                                               const VoiceContext& context) {
    const double period = context.sample_period;
    const auto count = static_cast<std::size_t>(to - from);
    BassFrames frames;
    std::array<double, BLOCK_FRAMES> cut_a, cut_b;
    pitch_snapshot.frequencies(pitch, from, count, period, frames.frequency.data());
    gain_a.advance_run(from, count, period, frames.level_a.data());
    gain_b.advance_run(from, count, period, frames.level_b.data());
    cutoff_a.advance_run(from, count, period, cut_a.data());
    cutoff_b.advance_run(from, count, period, cut_b.data());
    const std::uint32_t first_counter = frame_counter;
    frame_counter += static_cast<std::uint32_t>(count);
    // The low-pass and the peak are refreshed at the same frames, so one `refresh` index serves
    // both tables.
    CoefficientRefreshes<BLOCK_FRAMES / COEFFICIENT_INTERVAL + 1> lows(lowpass), peaks(peaking);
    for (std::size_t j = first_refresh(first_counter, COEFFICIENT_INTERVAL); j < count;
         j += COEFFICIENT_INTERVAL) {
        lowpass.set_frequency(cut_a[j], context.sample_rate);
        peaking.set_peaking(cut_b[j], context.sample_rate, 8, 3);
        lows.add(lowpass);
        peaks.add(peaking);
    }
    for (std::size_t j = 0; j < count; ++j) {
        const double f = frames.frequency[j];
        // The sub runs an octave below the pitch, except at frames where the snapshot reports the
        // default, which pass DEFAULT_FREQUENCY through unhalved.
        const double sub_f =
            pitch_snapshot.is_default(from + j) ? PitchSnapshot::DEFAULT_FREQUENCY : f / 2;
        for (std::size_t k = 0; k < OSCILLATORS; ++k) {
            // Phases are stored before they advance, as in a frame rendered on its own.
            frames.phases[k][j] = phases[k];
            advance_phase(phases[k], f * BASS_RATIOS[k], period);
        }
        frames.sub_phase[j] = sub_phase;
        advance_phase(sub_phase, sub_f, period);
    }

    const auto i = static_cast<std::size_t>(from - block_start);
    // Runs before the filters, because it fills frames.left and frames.right, which the filter
    // loop reads.
    bass_oscillators(frames, count, period, pans, &bus[LANE_DUCKED][i], &bus[LANE_DUCKED + 1][i]);

    // The high-pass is fixed and takes no refresh table; only the low-pass and the peak follow the
    // automation.
    BiquadPair high(highpass);
    BiquadPair low(lowpass, lows.at[0]);
    BiquadPair peak(peaking, peaks.at[0]);
    std::size_t refresh = 0;
    for (std::size_t j = 0; j < count; ++j) {
        if ((first_counter + j) % COEFFICIENT_INTERVAL == 0) {
            ++refresh;
            low.load_coefficients(lows.at[refresh]);
            peak.load_coefficients(peaks.at[refresh]);
        }
        // Applied in order: high-pass, then low-pass, then peak. The result is scaled by level_a
        // after filtering.
        const DoublePair y =
            peak.process(low.process(high.process(DoublePair{frames.left[j], frames.right[j]})));
        add_pair(bus, LANE_DRIVE, i + j, static_cast<float>(y[0] * frames.level_a[j]),
                 static_cast<float>(y[1] * frames.level_a[j]));
    }
    // Each filter's state is written back so the next run continues from it.
    high.store_states(highpass);
    low.store_states(lowpass);
    peak.store_states(peaking);
}

void BassVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    render_run(n, n + 1, n - i, out, context);
}

// Pluck: a sine with a few harmonics, into the ducked music and the delay send.

PluckVoice::PluckVoice(double sample_period) : gain(0, sample_period) {}

void PluckVoice::restart() {
    // Only phase and gain restart; the pitch and pan gains are plain members, not automated.
    phase = 0;
    gain.reset(0);
}

namespace {

// The pluck's frames once their phases and levels are known: nothing here carries from frame to
// frame, so the loop runs several frames per vector, each with the same operations in the same
// order as a frame on its own.
SOUND_VECTOR_CLONES
void mix_pluck(const double* __restrict phases, const double* __restrict levels, std::size_t count,
               PanGains pan, float* __restrict ducked_left, float* __restrict ducked_right,
               float* __restrict send_left, float* __restrict send_right) {
    // Partials 1, 2, 3, 4 and 6 with weights summing to 2.32, which bounds |s| before the level.
    // The same panned sample goes to the ducked lanes and the delay send.
    for (std::size_t j = 0; j < count; ++j) {
        const double p = phases[j];
        const double s = sine(p) + 0.6 * sine(2 * p) + 0.35 * sine(3 * p) + 0.25 * sine(4 * p) +
                         0.12 * sine(6 * p);
        const float y = static_cast<float>(s * levels[j]);
        const float left = y * pan.left;
        const float right = y * pan.right;
        ducked_left[j] += left;
        ducked_right[j] += right;
        send_left[j] += left;
        send_right[j] += right;
    }
}

}  // namespace

// The phase and the gain step frame by frame first; the partials follow in one vector pass.
SOUND_VECTOR_CLONES void PluckVoice::render_run(std::uint64_t from, std::uint64_t to,
                                                std::uint64_t block_start, Bus& bus,
                                                const VoiceContext& context) {
    // The phase steps at the fixed `pitch`, frame by frame, and stores each frame's starting phase
    // for the vector pass.
    std::array<double, BLOCK_FRAMES> phases;
    std::array<double, BLOCK_FRAMES> levels;
    const auto count = static_cast<std::size_t>(to - from);
    gain.advance_run(from, count, context.sample_period, levels.data());
    for (std::size_t j = 0; j < count; ++j) {
        phases[j] = phase;
        advance_phase(phase, pitch, context.sample_period);
    }
    const auto i = static_cast<std::size_t>(from - block_start);
    mix_pluck(phases.data(), levels.data(), count, pan_gains, &bus[LANE_DUCKED][i],
              &bus[LANE_DUCKED + 1][i], &bus[LANE_DELAY_SEND][i], &bus[LANE_DELAY_SEND + 1][i]);
}

void PluckVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    render_run(n, n + 1, n - i, out, context);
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

SOUND_FRAME_CLONES void PadVoice::render_run(std::uint64_t from, std::uint64_t to,
                                             std::uint64_t block_start, Bus& bus,
                                             const VoiceContext& context) {
    // Saws 6 cents flat and 6 cents sharp.
    static const std::array<double, 2> ratios = {cents(-6), cents(6)};
    // The 32-bit float nearest 1/3, as the third formant's level.
    constexpr double THIRD = static_cast<double>(0.33333334f);
    const double period = context.sample_period;
    const auto count = static_cast<std::size_t>(to - from);
    std::array<double, BLOCK_FRAMES> pitches, levels;
    pitch_snapshot.frequencies(pitch, from, count, period, pitches.data());
    gain.advance_run(from, count, period, levels.data());
    // Three filters in parallel, each keeping its own state. Every one takes the same input x, and
    // their outputs are summed with weights 1, 0.5 and THIRD.
    BiquadRun first(formants[0]);
    BiquadRun second(formants[1]);
    BiquadRun third(formants[2]);
    for (std::uint64_t n = from; n < to; ++n) {
        const double f = pitches[n - from];
        const double level = levels[n - from];
        double x = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            const double fk = f * ratios[k];
            // Each saw is sampled at its phase before advancing, so frame n uses the phase it
            // started with.
            x += saw(phases[k], step_width(fk, period));
            advance_phase(phases[k], fk, period);
        }
        const double y = first.process(x) + 0.5 * second.process(x) + THIRD * third.process(x);
        const float s = static_cast<float>(y * level);
        const float left = s * pan_gains.left;
        const float right = s * pan_gains.right;
        const auto i = static_cast<std::size_t>(n - block_start);
        add_pair(bus, LANE_DUCKED, i, left, right);
        // The same sample feeds both the ducked music and the delay send.
        add_pair(bus, LANE_DELAY_SEND, i, left, right);
    }
    first.store_states(formants[0]);
    second.store_states(formants[1]);
    third.store_states(formants[2]);
}

void PadVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    render_run(n, n + 1, n - i, out, context);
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
    // Resets the voice's counter, so the first frame after a restart is a refresh frame.
    frame_counter = 0;
}

SOUND_FRAME_CLONES void BuildupVoice::render_run(std::uint64_t from, std::uint64_t to,
                                                 std::uint64_t block_start, Bus& bus,
                                                 const VoiceContext& context) {
    // Saws 10 cents flat and 10 cents sharp, and the square an octave below base_pitch.
    static const std::array<double, 3> ratios = {cents(-10), cents(10), 0.5};
    const double period = context.sample_period;
    const auto count = static_cast<std::size_t>(to - from);
    std::array<double, BLOCK_FRAMES> levels_a, levels_b, cuts;
    gain_a.advance_run(from, count, period, levels_a.data());
    gain_b.advance_run(from, count, period, levels_b.data());
    cutoff.advance_run(from, count, period, cuts.data());
    const std::uint32_t first_counter = frame_counter;
    frame_counter += static_cast<std::uint32_t>(count);
    CoefficientRefreshes<BLOCK_FRAMES / COEFFICIENT_INTERVAL + 1> lows(lowpass);
    for (std::size_t j = first_refresh(first_counter, COEFFICIENT_INTERVAL); j < count;
         j += COEFFICIENT_INTERVAL) {
        lowpass.set_frequency(cuts[j], context.sample_rate);
        lows.add(lowpass);
    }

    BiquadRun low(lowpass, lows.at[0]);
    std::size_t refresh = 0;
    for (std::uint64_t n = from; n < to; ++n) {
        const auto j = static_cast<std::size_t>(n - from);
        if ((first_counter + j) % COEFFICIENT_INTERVAL == 0) {
            ++refresh;
            low.load_coefficients(lows.at[refresh]);
        }
        const double level_a = levels_a[j];
        const double level_b = levels_b[j];

        double x = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const double fk = base_pitch * ratios[k];
            const double d = step_width(fk, period);
            // Saws are weighted 0.5 and the square 0.4, summed mono before the low-pass.
            x += k < 2 ? saw(phases[k], d) * 0.5 : square(phases[k], d) * 0.4;
            advance_phase(phases[k], fk, period);
        }
        const auto i = static_cast<std::size_t>(n - block_start);
        // The filtered voice goes mono to the drive lanes at level_a.
        const float y = static_cast<float>(low.process(x) * level_a);
        add_pair(bus, LANE_DRIVE, i, y, y);
        // The sub is unfiltered, at half base_pitch, into the ducked lanes at level_b. It is
        // sampled before its phase advances.
        const float sub = static_cast<float>(sine(sub_phase) * level_b);
        advance_phase(sub_phase, base_pitch / 2, period);
        add_pair(bus, LANE_DUCKED, i, sub, sub);
    }
    low.store_states(lowpass);
}

void BuildupVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    render_run(n, n + 1, n - i, out, context);
}

// Boom: a falling sine, on the music bus for the song or on the cue bus for the thump.

BoomVoice::BoomVoice(double sample_period) : pitch(0, sample_period), gain(0, sample_period) {}

void BoomVoice::restart() {
    phase = 0;
    pitch.reset(0);
    gain.reset(0);
}

SOUND_FRAME_CLONES void BoomVoice::render_run(std::uint64_t from, std::uint64_t to,
                                              std::uint64_t block_start, Bus& out,
                                              const VoiceContext& context) {
    const double period = context.sample_period;
    const auto count = static_cast<std::size_t>(to - from);
    std::array<double, BLOCK_FRAMES> pitches, levels;
    pitch_snapshot.frequencies(pitch, from, count, period, pitches.data());
    gain.advance_run(from, count, period, levels.data());
    // Goes to the cue lane pair for the cue bus, otherwise to the clean pair.
    const std::size_t lane = bus == VoiceBus::Cue ? LANE_CUE : LANE_CLEAN;
    for (std::size_t j = 0; j < count; ++j) {
        // Sampled before the phase advances, so the run's first frame uses the phase left by the
        // previous run.
        const float s = static_cast<float>(levels[j] * sine(phase));
        advance_phase(phase, pitches[j], period);
        add_pair(out, lane, static_cast<std::size_t>(from + j - block_start), s * pan_gains.left,
                 s * pan_gains.right);
    }
}

void BoomVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    render_run(n, n + 1, n - i, out, context);
}

// Riser: two detuned saws spread left and right, high-passed.

RiserVoice::RiserVoice(double sample_rate)
    : highpass(FilterKind::HighPass, 1, 300, sample_rate),
      gain(0, 1 / sample_rate),
      pitch(0, 1 / sample_rate) {
    // The two saws are spread to -0.5 and 0.5.
    pans = {equal_power(-0.5), equal_power(0.5)};
}

void RiserVoice::restart() {
    phases = {};
    highpass.clear_state();
    gain.reset(0);
    pitch.reset(0);
}

SOUND_FRAME_CLONES void RiserVoice::render_run(std::uint64_t from, std::uint64_t to,
                                               std::uint64_t block_start, Bus& bus,
                                               const VoiceContext& context) {
    // Saws 15 cents flat and 15 cents sharp.
    static const std::array<double, 2> ratios = {cents(-15), cents(15)};
    const double period = context.sample_period;
    const auto count = static_cast<std::size_t>(to - from);
    std::array<double, BLOCK_FRAMES> pitches, levels;
    pitch_snapshot.frequencies(pitch, from, count, period, pitches.data());
    gain.advance_run(from, count, period, levels.data());
    BiquadPair high(highpass);
    for (std::uint64_t n = from; n < to; ++n) {
        const double f = pitches[n - from];
        const double level = levels[n - from];
        double left = 0;
        double right = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            const double fk = f * ratios[k];
            const double s = saw(phases[k], step_width(fk, period));
            advance_phase(phases[k], fk, period);
            left += s * pans[k].left;
            right += s * pans[k].right;
        }
        // The pair is high-passed together in stereo, then scaled by the frame's level into the
        // clean lanes.
        const DoublePair y = high.process(DoublePair{left, right});
        add_pair(bus, LANE_CLEAN, static_cast<std::size_t>(n - block_start),
                 static_cast<float>(y[0] * level), static_cast<float>(y[1] * level));
    }
    high.store_states(highpass);
}

void RiserVoice::render(std::uint64_t n, std::size_t i, Bus& out, const VoiceContext& context) {
    render_run(n, n + 1, n - i, out, context);
}

}  // namespace sound
