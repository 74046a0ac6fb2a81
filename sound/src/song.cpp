// The song: what each sixteenth step of the 32-bar cycle plays. Everything is decided by the step
// index, but for the hat timing and levels and the pad pans, which draw from the track's
// generator, and the bass glide, which starts from the previous bass note. Audio thread.
#include <sound/track.h>

#include <array>
#include <span>

namespace sound {
namespace {

struct BassStep {
    double length;       // steps
    std::uint64_t step;  // in the bar
    std::uint32_t note;  // MIDI
    std::uint32_t glide;
};

struct PadStep {
    std::uint64_t step;
    std::array<double, 3> formants;  // Hz
    std::uint32_t note;
};

constexpr std::array<double, 16> HAT_FACTORS = {0.5, 0.25, 0.9, 0.25, 0.5, 0.25, 0.9, 1.4,
                                                0.5, 0.25, 0.9, 0.25, 0.5, 0.3,  0.9, 1.4};

constexpr std::array<BassStep, 6> BASS_EVEN = {{
    {3, 0, 41, 0},
    {2, 3, 41, 0},
    {2, 6, 44, 1},
    {4, 8, 41, 0},
    {2, 12, 48, 0},
    {2, 14, 51, 1},
}};
constexpr std::array<BassStep, 7> BASS_ODD = {{
    {3, 0, 41, 0},
    {1, 3, 41, 0},
    {2, 4, 53, 1},
    {2, 6, 51, 0},
    {3, 8, 48, 0},
    {3, 11, 44, 0},
    {2, 14, 43, 1},
}};
constexpr std::array<BassStep, 9> BASS_FILL = {{
    {3, 0, 41, 0},
    {1, 3, 41, 0},
    {2, 4, 53, 1},
    {2, 6, 51, 0},
    {3, 8, 48, 0},
    {1, 12, 41, 0},
    {1, 13, 48, 0},
    {1, 14, 53, 0},
    {1, 15, 56, 0},
}};

constexpr std::array<double, 3> VOWEL_A = {800, 1150, 2900};
constexpr std::array<double, 3> VOWEL_O = {450, 800, 2830};
constexpr std::array<PadStep, 3> PADS = {{
    {3, VOWEL_A, 72},
    {6, VOWEL_O, 68},
    {11, VOWEL_A, 65},
}};
constexpr std::uint32_t DROP_PAD_NOTE = 65;

constexpr std::array<std::uint32_t, 4> PLUCK_CHORD = {53, 56, 60, 63};

constexpr double BAR_SECONDS = 16 * STEP_SECONDS;

const BassStep* find_bass_row(std::span<const BassStep> rows, std::uint64_t p) {
    for (const BassStep& row : rows) {
        if (row.step == p) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

void Track::schedule_step(std::uint64_t s, double t) {
    const std::uint64_t p = s % 16;
    const std::uint64_t bar = s / 16;
    const std::uint64_t q = bar % 32;
    const bool main_section = s >= 32 && q < 24;
    const bool breakdown = q >= 24 && q <= 27;
    const bool build = q >= 28 && q <= 30;
    const bool drop = q == 31;
    const bool fill = main_section && s % 128 >= 124;
    const bool odd_bar = bar % 2 == 1;

    // 1. Master high-pass: opens from 500 Hz over the intro, closes up over the build.
    if (s == 0) {
        highpass_cutoff_.set_value_at(500, t);
        highpass_cutoff_.exponential_ramp_to(10, t + 2 * BAR_SECONDS);
    }
    if (p == 0 && q == 28) {
        highpass_cutoff_.set_value_at(10, t);
        highpass_cutoff_.exponential_ramp_to(700, t + 5.538461538461538);
    }
    if (p == 0 && drop) {
        highpass_cutoff_.set_value_at(10, t);
    }

    // 2. Kick, with the side-chain duck.
    if (p % 4 == 0 && !breakdown && !drop && !(p == 12 && fill)) {
        start_kick(t);
        duck_.cancel_from(t - AudioParam::TIME_EPSILON);
        duck_.set_value_at(0.12, t);
        duck_.linear_ramp_to(1, t + 0.3923076923076923);
    }

    // 3. Clap, or 4. the fill's roll.
    if ((p == 4 || p == 12) && s >= 16 && !breakdown && !drop) {
        start_noise_voice({1200, 0.3, 0.02, 0, FilterKind::BandPass}, t);
        start_noise_voice({1200, 0.3, 0.02, 0, FilterKind::BandPass}, t + 0.011);
        start_noise_voice({1200, 0.3, 0.02, 0, FilterKind::BandPass}, t + 0.023);
        start_noise_voice({1400, 0.24, 0.18, 0, FilterKind::BandPass}, t + 0.03);
        start_noise_voice({1800, 0.12, 0.12, 0, FilterKind::BandPass}, t);
    } else if (fill && p >= 13) {
        const double above = static_cast<double>(p - 12);
        start_noise_voice({60 * static_cast<double>(p) + 1600, 0.02 * above + 0.05, 0.09, 0,
                           FilterKind::BandPass},
                          t);
    }

    // 5. Hats: closed on every step, with a little random timing and level; open on the offbeat.
    if (!drop) {
        const double u1 = rng_.next();
        const double u2 = rng_.next();
        const double base = breakdown ? 0.012 : 0.024;
        const double level = HAT_FACTORS[p] * base * (0.85 + 0.3 * u2);
        const double pan = s % 2 == 0 ? -0.15 : 0.2;
        start_noise_voice({9500, level, 0.03, pan, FilterKind::HighPass}, t + (u1 - 0.5) * 0.006);
        if (p % 4 == 2 && s >= 16 && !breakdown) {
            start_noise_voice({7000, 0.05, 0.14, 0.1, FilterKind::HighPass}, t);
        }
    }

    // 6. Shaker in the second half of the main section.
    if (main_section && q >= 16 && !fill) {
        const double level = s % 2 == 0 ? 0.0108 : 0.018;
        start_noise_voice({5500, level, 0.05, 0.45, FilterKind::BandPass}, t);
    }

    // 7. Boom at the first main bar and at the start of every later cycle.
    if (p == 0 && (s == 32 || (q == 0 && s >= 16))) {
        BoomVoice& boom = claim_boom(t, t + 1.6, {1, 1}, VoiceBus::Music);
        start_param(boom.pitch, 90, t);
        boom.pitch.exponential_ramp_to(28, t + 1.4);
        start_param(boom.gain, 0.3, t);
        boom.gain.exponential_ramp_to(0.0001, t + 1.5);
        NoiseVoice& sweep = claim_noise_voice(FilterKind::HighPass, false, t, t + 2.3, 1);
        sweep.frequency.reset(5000);
        start_param(sweep.gain, 0.07, t);
        sweep.gain.exponential_ramp_to(0.0001, t + 2.2);
    }

    // 8. Bass line.
    if (main_section) {
        std::span<const BassStep> rows = bar % 8 == 7 ? std::span<const BassStep>(BASS_FILL)
                                         : odd_bar    ? std::span<const BassStep>(BASS_ODD)
                                                      : std::span<const BassStep>(BASS_EVEN);
        if (const BassStep* row = find_bass_row(rows, p)) {
            start_bass(s, t, row->length, row->note, row->glide == 1);
        }
    }

    // 9. Pluck chords from bar 8 of the main section; 10. longer ones in the breakdown.
    if (main_section && q > 7 && (s % 8 == 2 || (p == 7 && odd_bar))) {
        for (std::uint32_t note : PLUCK_CHORD) {
            start_pluck(note, t, 0.13846153846153847, 0.045);
        }
    }
    if (breakdown && (p == 0 || p == 6 || p == 12)) {
        const double length = p == 12 ? 0.46153846153846156 : 0.576923076923077;
        for (std::uint32_t note : PLUCK_CHORD) {
            start_pluck(note, t, length, 0.036);
        }
    }

    // 11. Pad chords in odd bars of the breakdown and of the second half of the main section.
    if (odd_bar && (breakdown || (main_section && q >= 16 && !fill))) {
        for (const PadStep& pad : PADS) {
            if (pad.step == p) {
                start_pad(pad.note, pad.formants, t, 0.17307692307692307, 0.8);
            }
        }
    }

    // 12. Build: rising stabs every beat and a snare roll that doubles its rate each bar.
    if (build) {
        const std::uint64_t w = 16 * q + p - 448;
        if (p % 4 == 0) {
            start_buildup(w, t);
        }
        if ((q == 28 && p % 4 == 0) || (q == 29 && p % 2 == 0) || q == 30) {
            const double rise = static_cast<double>(w) / 48;
            start_noise_voice(
                {1500 + 2500 * rise, 0.04 + 0.07 * rise, 0.08, 0, FilterKind::BandPass}, t);
        }
    }

    // 13. A five-bar noise riser across the breakdown into the build.
    if (p == 0 && q == 26) {
        const double o = t + 9.230769230769232;
        NoiseVoice& riser = claim_noise_voice(FilterKind::BandPass, true, t, o + 0.1, 3);
        riser.frequency.set_value_at(400, t);
        riser.frequency.exponential_ramp_to(9000, o);
        riser.gain.set_value_at(0.0001, t);
        riser.gain.exponential_ramp_to(0.06, o);
        riser.gain.linear_ramp_to(0, o + 0.05);
        riser.pan.set_value_at(-0.6, t);
        riser.pan.linear_ramp_to(0.6, o);
    }

    // 14. A tonal riser over the build.
    if (p == 0 && q == 28) {
        start_riser(t);
    }

    // 15. Drop bar: pad stabs, a long pad with a splash, and a sweep into the next cycle.
    if (drop) {
        if (p <= 3) {
            start_pad(DROP_PAD_NOTE, VOWEL_A, t, 0.06923076923076923, 0.45);
        } else if (p == 8) {
            start_pad(DROP_PAD_NOTE, VOWEL_A, t, 0.5076923076923078, 0.4);
            start_noise_voice({6000, 0.05, 0.22, 0, FilterKind::HighPass}, t + 0.5076923076923078);
        } else if (p == 12) {
            const double o = t + 0.46153846153846156;
            NoiseVoice& sweep = claim_noise_voice(FilterKind::HighPass, false, t, o + 0.05, 1);
            sweep.frequency.set_value_at(1500, t);
            sweep.frequency.exponential_ramp_to(8000, o);
            sweep.gain.set_value_at(0.0001, t);
            sweep.gain.exponential_ramp_to(0.07, o);
            sweep.gain.set_value_at(0, o);
        }
    }
}

}  // namespace sound
