// The song's tables and the track's message constants, voice by voice. Every number here is
// written down from the description of the song and of the messages (the hat factors, the bass
// rows, the pad chords, the levels, pitches and times), and the random draws come from a
// generator written out again below, so that a changed table entry or constant fails.
#include <sound/track.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "track_inspector.h"

namespace sound {
namespace {

// Must match the rate given to make_track, since frame() and the construction draw count both
// convert seconds to samples with it.
constexpr double RATE = 48000;
// About 0.11538 s; every length given in steps below is multiplied by it.
constexpr double STEP = 60.0 / 130 / 4;  // a sixteenth at 130 beats a minute
constexpr double T = 2.0;                // the step time every case schedules at

// Mulberry32 from its seed, independent of the track's own.
class Draws {
public:
    // Starts from the state the track's generator has once construction is done, so draw 0 is the
    // first draw a step makes on a fresh track.
    Draws() : state_(after_construction()) {}
    // Adds the fixed increment, mixes the state and divides by 2^32, giving a value in [0, 1).
    double next() {
        state_ += 0x6D2B79F5u;
        std::uint32_t z = state_;
        z = (z ^ (z >> 15)) * (z | 1u);
        z ^= z + (z ^ (z >> 7)) * (z | 61u);
        return static_cast<double>(z ^ (z >> 14)) / 4294967296.0;
    }
    // Draw k (from 0) of a step scheduled first on a fresh track.
    static double at(std::size_t k) {
        // Replays from a fresh generator on every call, so at(1) is the second draw after
        // construction whatever was asked before.
        Draws d;
        double u = 0;
        for (std::size_t i = 0; i <= k; ++i) {
            u = d.next();
        }
        return u;
    }

private:
    explicit Draws(std::uint32_t state) : state_(state) {}
    // The construction's draws: two seconds of noise, two reverb responses of 1.6 s, and four
    // seconds of crackle at two draws a sample.
    static std::uint32_t after_construction() {
        // Computed once per process: at 48 kHz that is 96000 + 2 × 76800 + 2 × 192000 = 633600
        // draws to skip.
        static const std::uint32_t state = [] {
            Draws d(0x7465736B);
            const auto samples = [](double seconds) { return std::llround(seconds * RATE); };
            const long long draws = samples(2) + 2 * samples(1.6) + 2 * samples(4);
            for (long long i = 0; i < draws; ++i) {
                d.next();
            }
            return d.state_;
        }();
        return state;
    }

    std::uint32_t state_;
};

// MIDI note to hertz: note 69 gives 440, and note 41 gives 440 × 2^(-28/12) ≈ 87.31.
double pitch_of(double note) { return 440 * std::pow(2.0, (note - 69) / 12); }
// Rounds up, so T = 2.0 gives frame 96000 and any time at or before 0 gives frame 0, matching how
// the expected start and end frames are compared.
std::uint64_t frame(double t) {
    return t <= 0 ? 0 : static_cast<std::uint64_t>(std::ceil(t * RATE));
}
// Equal-power pan: pan -1 gives (1, 0), pan 0 gives about (0.7071, 0.7071), and values outside
// [-1, 1] are clamped first.
PanGains pan_gains(double pan) {
    const double a = (std::clamp(pan, -1.0, 1.0) + 1) * M_PI / 4;
    return {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
}

// One expected automation event; tc is filled only by target(), and every other kind expects a
// time constant of 0.
struct Ev {
    AutomationKind kind;
    double time;
    double value;
    double tc = 0;
};
// Arguments are value first, then time, unlike the field order of Ev.
Ev set(double v, double t) { return {AutomationKind::SetValue, t, v}; }
Ev expo(double v, double t) { return {AutomationKind::ExponentialRamp, t, v}; }
Ev lin(double v, double t) { return {AutomationKind::LinearRamp, t, v}; }
Ev target(double v, double t, double tc) { return {AutomationKind::SetTarget, t, v, tc}; }

// Compares pending events in order: times to 1e-9, values with a tolerance that scales with large
// values such as frequencies, and time constants to 1e-12. A count mismatch ends only this
// comparison.
void expect_events(const AudioParam& param, const std::vector<Ev>& want, const char* what) {
    const auto got = param.pending();
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(std::string(what) + " event " + std::to_string(i));
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_NEAR(got[i].time, want[i].time, 1e-9);
        EXPECT_NEAR(got[i].value, want[i].value, 1e-9 * std::max(1.0, std::abs(want[i].value)));
        EXPECT_NEAR(got[i].time_constant, want[i].tc, 1e-12);
    }
}

// A parameter that only holds a value: either reset to it or set to it first.
double held(const AudioParam& param) {
    // Reads only the first pending event, so it fits parameters whose later events, if any, the
    // case does not care about.
    const auto events = param.pending();
    return events.empty() ? param.value() : events[0].value;
}

void expect_gains(PanGains got, PanGains want, const char* what) {
    EXPECT_NEAR(got.left, want.left, 1e-6) << what;
    EXPECT_NEAR(got.right, want.right, 1e-6) << what;
}

// The voices a step starts, one record per voice with what the song gives it.
struct Noise {  // a noise hit started at t + delay
    // freq is the filter's centre or corner, and level decays to 0.0001 over decay seconds.
    double freq, level, decay, pan;
    FilterKind kind;
    double delay = 0;
};
struct Hat {  // the hi-hat, whose timing and level take draws `draw` and `draw` + 1
    double factor, base, pan;
    std::size_t draw;
};
// Sweeps list their expected events directly, and end is an absolute time, not an offset from T.
struct Sweep {  // a looping noise voice that the step programs itself
    FilterKind kind;
    bool has_pan;
    double q, end;
    std::vector<Ev> frequency, gain, pan;
};
struct Kick {};
struct Bass {
    // length is in steps, and from_note equal to note means no glide.
    double length;
    double note;
    double from_note;  // the glide's start; the note itself without a glide
};
struct Pluck {
    double note, length, velocity;
};
struct Pad {
    double note;
    std::array<double, 3> formants;
    double length, velocity;
    std::size_t draw;  // the draw that sets its pan
};
struct Boom {};
struct Buildup {
    double w;
};
struct Riser {};
using Voice = std::variant<Noise, Hat, Sweep, Kick, Bass, Pluck, Pad, Boom, Buildup, Riser>;

// Four notes sharing one length and velocity; their order is the order Checker expects in the
// pluck pool.
std::vector<Voice> plucks(double length, double velocity) {
    std::vector<Voice> out;
    for (double note : {53, 56, 60, 63}) {
        out.push_back(Pluck{note, length, velocity});
    }
    return out;
}
// Three 1200 Hz hits at 0, 11 and 23 ms plus a longer 1400 Hz tail at 30 ms and a 1800 Hz layer at
// 0.
std::vector<Voice> clap() {
    return {Noise{1200, 0.3, 0.02, 0, FilterKind::BandPass},
            Noise{1200, 0.3, 0.02, 0, FilterKind::BandPass, 0.011},
            Noise{1200, 0.3, 0.02, 0, FilterKind::BandPass, 0.023},
            Noise{1400, 0.24, 0.18, 0, FilterKind::BandPass, 0.03},
            Noise{1800, 0.12, 0.12, 0, FilterKind::BandPass}};
}
const Noise OPEN_HAT{7000, 0.05, 0.14, 0.1, FilterKind::HighPass};
// The two shakers differ only in level, and the cases use them on even and odd steps.
const Noise SHAKER_EVEN{5500, 0.0108, 0.05, 0.45, FilterKind::BandPass};
const Noise SHAKER_ODD{5500, 0.018, 0.05, 0.45, FilterKind::BandPass};
// Its frequency is held at 5000 while the gain decays by T + 2.2, and the voice runs to T + 2.3.
const Sweep BOOM_SWEEP{FilterKind::HighPass, false, 1, T + 2.3,
                       {set(5000, T)}, {set(0.07, T), expo(0.0001, T + 2.2)}, {}};
constexpr std::array<double, 3> OPEN_A = {800, 1150, 2900};
constexpr std::array<double, 3> OPEN_E = {450, 800, 2830};

// Concatenates in order; Checker::all keeps that order within each pool, so the order of parts
// matters.
std::vector<Voice> join(std::initializer_list<std::vector<Voice>> parts) {
    std::vector<Voice> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// s is the absolute step number, needed only by bass() for its cutoff curve.
struct Checker {
    TrackInspector& inspect;
    std::uint64_t s;

    // The start is offset by the hit's delay, and the voice ends 20 ms after its gain reaches
    // 0.0001; has_pan is expected only when the pan is nonzero.
    void noise(const NoiseVoice& v, const Noise& n) {
        const double t = T + n.delay;
        EXPECT_NEAR(held(v.frequency), n.freq, 1e-9);
        expect_events(v.gain, {set(n.level, t), expo(0.0001, t + n.decay)}, "noise gain");
        EXPECT_EQ(held(v.pan), n.pan);
        EXPECT_EQ(v.has_pan, n.pan != 0);
        EXPECT_EQ(v.filter.kind, n.kind);
        EXPECT_EQ(v.filter.q, 0.8);
        EXPECT_EQ(v.bus, VoiceBus::Music);
        EXPECT_FALSE(v.looping);
        EXPECT_EQ(v.start_frame, frame(t));
        EXPECT_EQ(v.end_frame, frame(t + n.decay + 0.02));
    }
    void hat(const NoiseVoice& v, const Hat& h) {
        // The first draw moves the start by up to ±3 ms and the second scales the level by 0.85 to
        // 1.15. Example: factor 0.5 and base 0.024 give a level between 0.0102 and 0.0138.
        const double u1 = Draws::at(h.draw), u2 = Draws::at(h.draw + 1);
        const double t = T + (u1 - 0.5) * 0.006;
        const double level = h.factor * h.base * (0.85 + 0.3 * u2);
        EXPECT_NEAR(held(v.frequency), 9500, 1e-9);
        expect_events(v.gain, {set(level, t), expo(0.0001, t + 0.03)}, "hat gain");
        EXPECT_EQ(held(v.pan), h.pan);
        EXPECT_EQ(v.filter.kind, FilterKind::HighPass);
        EXPECT_EQ(v.end_frame, frame(t + 0.03 + 0.02));
    }
    void sweep(const NoiseVoice& v, const Sweep& w) {
        EXPECT_EQ(v.filter.kind, w.kind);
        EXPECT_EQ(v.has_pan, w.has_pan);
        EXPECT_EQ(v.filter.q, w.q);
        EXPECT_TRUE(v.looping);
        EXPECT_EQ(v.start_frame, frame(T));
        EXPECT_EQ(v.end_frame, frame(w.end));
        // A single frequency event is read with held(), because only the start value matters
        // there; a pan is checked only when the case lists one.
        if (w.frequency.size() == 1) {
            EXPECT_NEAR(held(v.frequency), w.frequency[0].value, 1e-9);
        } else {
            expect_events(v.frequency, w.frequency, "sweep frequency");
        }
        expect_events(v.gain, w.gain, "sweep gain");
        if (!w.pan.empty()) {
            expect_events(v.pan, w.pan, "sweep pan");
        }
    }
    void kick(const KickVoice& v) {
        expect_events(v.pitch, {set(220, T), expo(52, T + 0.07), expo(43.653528929125486, T + 0.4)},
                      "kick pitch");
        expect_events(v.body_gain, {set(0.5, T), target(0, T + 0.12, 0.07)}, "kick body");
        expect_events(v.click_pitch, {set(2600, T), expo(400, T + 0.012)}, "kick click pitch");
        expect_events(v.click_gain, {set(0.15, T), expo(0.0001, T + 0.015)}, "kick click gain");
        EXPECT_EQ(v.click_end_frame, frame(T + 0.02));
        EXPECT_EQ(v.end_frame, frame(T + 0.6));
    }
    void bass(const BassVoice& v, const Bass& b) {
        // w follows a raised cosine over 128 steps, from 300 to 900, plus 300 once (s / 16) % 32
        // reaches 16. Example: s = 32 gives cos(π / 2) = 0 and q = 2, so w = 600, and cutoff A
        // goes 220 → 2020 → 580. A length of 3 steps is 0.346 s, so that last ramp ends at T +
        // 0.25.
        const double x = b.length * STEP;
        const bool glides = b.from_note != b.note;
        const std::uint64_t q = (s / 16) % 32;
        const double w = (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(s) / 128)) * 600 +
                         300 + (q >= 16 ? 300 : 0);
        const double until = T + std::min(x, 0.25);
        expect_events(v.pitch,
                      {set(pitch_of(b.from_note), T),
                       expo(pitch_of(b.note), T + (glides ? 0.07 : 0.001))},
                      "bass pitch");
        expect_events(v.cutoff_a, {set(220, T), expo(w * 3 + 220, T + 0.035),
                                   expo(w * 0.6 + 220, until)},
                      "bass cutoff A");
        expect_events(v.cutoff_b, {set(450, T), expo(1100, T + 0.035), expo(600, until)},
                      "bass cutoff B");
        expect_events(v.gain_a, {set(0, T), lin(0.085, T + 0.005), target(0, T + x, 0.02)},
                      "bass gain A");
        expect_events(v.gain_b, {set(0, T), lin(0.26, T + 0.005), target(0, T + x, 0.02)},
                      "bass gain B");
        EXPECT_EQ(v.end_frame, frame(T + x + 0.2));
    }
    void pluck(const PluckVoice& v, const Pluck& p) {
        // The gain rises in 4 ms, settles toward 0.4 of the velocity and is released at the note's
        // length. The pan comes from the note mod 3: 53 and 56 pan to 0.35, while 60 and 63 pan to
        // -0.35.
        EXPECT_NEAR(v.pitch, pitch_of(p.note), 1e-9);
        expect_events(v.gain,
                      {set(0, T), lin(p.velocity, T + 0.004),
                       target(p.velocity * 0.4, T + 0.004, 0.06), target(0, T + p.length, 0.05)},
                      "pluck gain");
        expect_gains(v.pan_gains, pan_gains((std::fmod(p.note, 3) - 1) * 0.35), "pluck pan");
        EXPECT_EQ(v.end_frame, frame(T + p.length + 0.4));
    }
    void pad(const PadVoice& v, const Pad& p) {
        // The pitch starts 6% low and reaches the note in 50 ms, and a draw sets the pan within
        // [-0.3, 0.3].
        const double f = pitch_of(p.note);
        expect_events(v.pitch, {set(0.94 * f, T), expo(f, T + 0.05)}, "pad pitch");
        expect_events(v.gain, {set(0, T), lin(p.velocity, T + 0.01), target(0, T + p.length, 0.03)},
                      "pad gain");
        expect_gains(v.pan_gains, pan_gains(Draws::at(p.draw) * 0.6 - 0.3), "pad pan");
        EXPECT_EQ(v.end_frame, frame(T + p.length + 0.3));
        // Each formant band-pass peaks at unit gain on its centre.
        for (std::size_t i = 0; i < 3; ++i) {
            const Biquad& b = v.formants[i];
            // z1 is e^(-jω) at the formant's frequency, so h is the biquad's response (b0 + b1
            // z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) at that point.
            const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * p.formants[i] / RATE);
            const auto h = (b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1);
            EXPECT_NEAR(std::abs(h), 1.0, 1e-6) << "formant " << p.formants[i];
        }
    }
    void boom(const BoomVoice& v) {
        // The song's boom goes on the music bus with gains of (1, 1), not the equal-power centre
        // that the thump message uses.
        expect_events(v.pitch, {set(90, T), expo(28, T + 1.4)}, "boom pitch");
        expect_events(v.gain, {set(0.3, T), expo(0.0001, T + 1.5)}, "boom gain");
        expect_gains(v.pan_gains, {1, 1}, "boom gains");
        EXPECT_EQ(v.bus, VoiceBus::Music);
        EXPECT_EQ(v.end_frame, frame(T + 1.6));
    }
    void buildup(const BuildupVoice& v, const Buildup& b) {
        // With w = 0 the cutoff starts at 700 and falls to 200 in 0.1 s; both gains are released
        // after two steps.
        const double x = 30 * b.w + 200;
        expect_events(v.cutoff, {set(3.5 * x, T), expo(x, T + 0.1)}, "build-up cutoff");
        expect_events(v.gain_a,
                      {set(0, T), lin(0.12, T + 0.006), target(0.07, T + 0.006, 0.08),
                       target(0, T + 2 * STEP, 0.02)},
                      "build-up gain A");
        expect_events(v.gain_b, {set(0, T), lin(0.16, T + 0.006), target(0, T + 2 * STEP, 0.02)},
                      "build-up gain B");
        EXPECT_EQ(v.end_frame, frame(T + 2 * STEP + 0.2));
    }
    void riser(const RiserVoice& v) {
        // 48 steps is about 5.54 s, and the end pitch is four times the start. The gain ramps up
        // to 0.025 and is cut to 0 at that same moment.
        const double r = T + 48 * STEP;
        expect_events(v.pitch, {set(174.61411571650194, T), expo(698.4564628660078, r)},
                      "riser pitch");
        expect_events(v.gain, {set(0, T), lin(0.025, r), set(0, r)}, "riser gain");
        EXPECT_EQ(v.end_frame, frame(r + 0.05));
    }

    // The active voices of each pool, in pool order, against the expected ones of their kind.
    void all(const std::vector<Voice>& want) {
        // Splits the expected voices by pool and keeps their order. Noise, Hat and Sweep share the
        // noise pool, and the last branch can only be Riser. The name plucks_ keeps the free
        // function plucks visible.
        std::vector<const Voice*> noise, kicks, basses, plucks_, pads, booms, buildups, risers;
        for (const Voice& v : want) {
            if (std::holds_alternative<Noise>(v) || std::holds_alternative<Hat>(v) ||
                std::holds_alternative<Sweep>(v)) {
                noise.push_back(&v);
            } else if (std::holds_alternative<Kick>(v)) {
                kicks.push_back(&v);
            } else if (std::holds_alternative<Bass>(v)) {
                basses.push_back(&v);
            } else if (std::holds_alternative<Pluck>(v)) {
                plucks_.push_back(&v);
            } else if (std::holds_alternative<Pad>(v)) {
                pads.push_back(&v);
            } else if (std::holds_alternative<Boom>(v)) {
                booms.push_back(&v);
            } else if (std::holds_alternative<Buildup>(v)) {
                buildups.push_back(&v);
            } else {
                risers.push_back(&v);
            }
        }
        // The noise vector declared above hides the member noise() inside all(), so the lambda
        // calls it through noise_.
        each(inspect.noise_voices(), noise, [&](const NoiseVoice& v, const Voice& w) {
            if (const auto* n = std::get_if<Noise>(&w)) {
                noise_(v, *n);
            } else if (const auto* h = std::get_if<Hat>(&w)) {
                hat(v, *h);
            } else {
                sweep(v, std::get<Sweep>(w));
            }
        });
        each(inspect.kick_voices(), kicks, [&](const KickVoice& v, const Voice&) { kick(v); });
        each(inspect.bass_voices(), basses,
             [&](const BassVoice& v, const Voice& w) { bass(v, std::get<Bass>(w)); });
        each(inspect.pluck_voices(), plucks_,
             [&](const PluckVoice& v, const Voice& w) { pluck(v, std::get<Pluck>(w)); });
        each(inspect.pad_voices(), pads,
             [&](const PadVoice& v, const Voice& w) { pad(v, std::get<Pad>(w)); });
        each(inspect.boom_voices(), booms, [&](const BoomVoice& v, const Voice&) { boom(v); });
        each(inspect.buildup_voices(), buildups,
             [&](const BuildupVoice& v, const Voice& w) { buildup(v, std::get<Buildup>(w)); });
        each(inspect.riser_voices(), risers, [&](const RiserVoice& v, const Voice&) { riser(v); });
    }

    void noise_(const NoiseVoice& v, const Noise& n) { noise(v, n); }

    template <class Pool, class F>
    static void each(Pool& pool, const std::vector<const Voice*>& want, F&& check) {
        std::size_t k = 0;
        for (const auto& v : pool) {
            if (!v.active) {
                continue;
            }
            ASSERT_LT(k, want.size()) << "more voices than expected";
            SCOPED_TRACE("voice " + std::to_string(k));
            check(v, *want[k]);
            ++k;
        }
        EXPECT_EQ(k, want.size()) << "fewer voices than expected";
    }
};

// step is the absolute step scheduled, and where only labels failures.
struct StepCase {
    std::uint64_t step;
    const char* where;
    std::vector<Voice> voices;
};

// Hat factors by step in the bar (1.4 on steps 7 and 15), the bass rows and the pad chords as the
// song gives them; the draws before each hat or pad follow the order of a step's parts.
std::vector<StepCase> step_cases() {
    // Even steps pan the hat to -0.15, odd ones to 0.2. A hat's draw index counts the draws made
    // earlier in the same step.
    const double even = -0.15, odd = 0.2;  // hat pans
    // Each case runs on its own fresh track, so the list need not be in step order, as 52 before
    // 48 shows.
    return {
        {0, "intro P0", {Kick{}, Hat{0.5, 0.024, even, 0}}},
        {1, "intro P1", {Hat{0.25, 0.024, odd, 0}}},
        {5, "intro P5", {Hat{0.25, 0.024, odd, 0}}},
        {9, "intro P9", {Hat{0.25, 0.024, odd, 0}}},
        {10, "intro P10: no open hat before step 16", {Hat{0.9, 0.024, even, 0}}},
        {13, "intro P13", {Hat{0.3, 0.024, odd, 0}}},
        {20, "intro bar 1 P4: clap", join({{Kick{}}, clap(), {Hat{0.5, 0.024, even, 5}}})},
        {32, "main bar 2 P0: boom, bass 41",
         {Kick{}, Hat{0.5, 0.024, even, 0}, Boom{}, BOOM_SWEEP, Bass{3, 41, 41}}},
        {35, "even bar P3: bass 41", {Hat{0.25, 0.024, odd, 0}, Bass{2, 41, 41}}},
        {38, "even bar P6: bass glides to 44",
         {Hat{0.9, 0.024, even, 0}, OPEN_HAT, Bass{2, 44, 41}}},
        {44, "even bar P12: bass 48",
         join({{Kick{}}, clap(), {Hat{0.5, 0.024, even, 5}, Bass{2, 48, 48}}})},
        {46, "even bar P14: bass glides to 51",
         {Hat{0.9, 0.024, even, 0}, OPEN_HAT, Bass{2, 51, 41}}},
        {52, "odd bar P4: bass glides to 53",
         join({{Kick{}}, clap(), {Hat{0.5, 0.024, even, 5}, Bass{2, 53, 41}}})},
        {48, "odd bar P0: bass 41", {Kick{}, Hat{0.5, 0.024, even, 0}, Bass{3, 41, 41}}},
        {56, "odd bar P8: bass 48", {Kick{}, Hat{0.5, 0.024, even, 0}, Bass{3, 48, 48}}},
        {62, "odd bar P14: bass glides to 43",
         {Hat{0.9, 0.024, even, 0}, OPEN_HAT, Bass{2, 43, 41}}},
        {112, "fill bar P0: bass 41", {Kick{}, Hat{0.5, 0.024, even, 0}, Bass{3, 41, 41}}},
        {115, "fill bar P3: bass 41", {Hat{0.25, 0.024, odd, 0}, Bass{1, 41, 41}}},
        {116, "fill bar P4: bass glides to 53",
         join({{Kick{}}, clap(), {Hat{0.5, 0.024, even, 5}, Bass{2, 53, 41}}})},
        {118, "fill bar P6: bass 51", {Hat{0.9, 0.024, even, 0}, OPEN_HAT, Bass{2, 51, 51}}},
        {120, "fill bar P8: bass 48", {Kick{}, Hat{0.5, 0.024, even, 0}, Bass{3, 48, 48}}},
        {124, "fill P12: no kick, fill bass 41",
         join({clap(), {Hat{0.5, 0.024, even, 5}, Bass{1, 41, 41}}})},
        {125, "fill P13: roll, fill bass 48",
         {Noise{2380, 0.07, 0.09, 0, FilterKind::BandPass}, Hat{0.3, 0.024, odd, 1},
          Bass{1, 48, 48}}},
        {126, "fill P14: roll, open hat, fill bass 53",
         {Noise{2440, 0.09, 0.09, 0, FilterKind::BandPass}, Hat{0.9, 0.024, even, 1}, OPEN_HAT,
          Bass{1, 53, 53}}},
        {127, "fill P15: roll, fill bass 56",
         {Noise{2500, 0.11, 0.09, 0, FilterKind::BandPass}, Hat{1.4, 0.024, odd, 1},
          Bass{1, 56, 56}}},
        {130, "bar 8 P2: plucks", join({{Hat{0.9, 0.024, even, 0}, OPEN_HAT}, plucks(1.2 * STEP, 0.045)})},
        {264, "bar 16 P8: bass 41, shaker",
         {Kick{}, Hat{0.5, 0.024, even, 0}, SHAKER_EVEN, Bass{4, 41, 41}}},
        {275, "bar 17 P3: pad 72",
         {Hat{0.25, 0.024, odd, 0}, SHAKER_ODD, Bass{1, 41, 41},
          Pad{72, OPEN_A, 1.5 * STEP, 0.8, 4}}},
        {278, "bar 17 P6: pad 68",
         {Hat{0.9, 0.024, even, 0}, OPEN_HAT, SHAKER_EVEN, Bass{2, 51, 51},
          Pad{68, OPEN_E, 1.5 * STEP, 0.8, 5}}},
        {279, "bar 17 P7: plucks on an odd bar",
         join({{Hat{1.4, 0.024, odd, 0}, SHAKER_ODD}, plucks(1.2 * STEP, 0.045)})},
        {283, "bar 17 P11: pad 65, bass 44",
         {Hat{0.25, 0.024, odd, 0}, SHAKER_ODD, Bass{3, 44, 44},
          Pad{65, OPEN_A, 1.5 * STEP, 0.8, 4}}},
        {384, "breakdown P0: long plucks, quiet hat",
         join({{Hat{0.5, 0.012, even, 0}}, plucks(5 * STEP, 0.036)})},
        {396, "breakdown P12", join({{Hat{0.5, 0.012, even, 0}}, plucks(4 * STEP, 0.036)})},
        {403, "breakdown bar 25 P3: pad 72",
         {Hat{0.25, 0.012, odd, 0}, Pad{72, OPEN_A, 1.5 * STEP, 0.8, 3}}},
        {416, "bar 26 P0: noise riser",
         join({{Hat{0.5, 0.012, even, 0},
                Sweep{FilterKind::BandPass, true, 3, T + 80 * STEP + 0.1,
                      {set(400, T), expo(9000, T + 80 * STEP)},
                      {set(0.0001, T), expo(0.06, T + 80 * STEP), lin(0, T + 80 * STEP + 0.05)},
                      {set(-0.6, T), lin(0.6, T + 80 * STEP)}}},
               plucks(5 * STEP, 0.036)})},
        {448, "build bar 28 P0",
         {Kick{}, Hat{0.5, 0.024, even, 0}, Buildup{0},
          Noise{1500, 0.04, 0.08, 0, FilterKind::BandPass}, Riser{}}},
        {470, "build bar 29 P6: roll at twice the rate",
         {Hat{0.9, 0.024, even, 0}, OPEN_HAT,
          Noise{1500 + 2500 * 22.0 / 48, 0.04 + 0.07 * 22.0 / 48, 0.08, 0,
                FilterKind::BandPass}}},
        {493, "build bar 30 P13",
         {Hat{0.3, 0.024, odd, 0},
          Noise{1500 + 2500 * 45.0 / 48, 0.04 + 0.07 * 45.0 / 48, 0.08, 0,
                FilterKind::BandPass}}},
        {496, "drop P0: short pad 65", {Pad{65, OPEN_A, 0.6 * STEP, 0.45, 0}}},
        {504, "drop P8: long pad and its splash",
         {Pad{65, OPEN_A, 4.4 * STEP, 0.4, 0},
          Noise{6000, 0.05, 0.22, 0, FilterKind::HighPass, 4.4 * STEP}}},
        {508, "drop P12: sweep",
         {Sweep{FilterKind::HighPass, false, 1, T + 4 * STEP + 0.05,
                {set(1500, T), expo(8000, T + 4 * STEP)},
                {set(0.0001, T), expo(0.07, T + 4 * STEP), set(0, T + 4 * STEP)},
                {}}}},
        {512, "second cycle P0: boom, no intro",
         {Kick{}, Hat{0.5, 0.024, even, 0}, Boom{}, BOOM_SWEEP, Bass{3, 41, 41}}},
    };
}

TEST(SongTables, EachStepStartsTheSongsVoicesWithTheirNotesLevelsAndTimes) {
    // A new track per case keeps the draws starting at Draws::at(0) and leaves no voices from
    // earlier cases in the pools.
    for (const StepCase& c : step_cases()) {
        SCOPED_TRACE("step " + std::to_string(c.step) + ", " + c.where);
        auto synth = make_track(static_cast<float>(RATE));
        // The static_cast relies on make_track building a Track, which TrackInspector needs to
        // reach the pools and parameters.
        TrackInspector inspect{static_cast<Track&>(*synth)};
        inspect.schedule_step(c.step, T);
        Checker{inspect, c.step}.all(c.voices);
    }
}

TEST(TrackMessageConstants, StartValuesLevelTickAndThump) {
    auto synth = make_track(static_cast<float>(RATE));
    TrackInspector inspect{static_cast<Track&>(*synth)};
    EXPECT_EQ(inspect.highpass_cutoff().value(), 10);
    EXPECT_EQ(inspect.output_gain().value(), 0);
    EXPECT_EQ(inspect.music_level().value(), 0.8);
    EXPECT_EQ(inspect.duck().value(), 1);
    EXPECT_EQ(inspect.lowpass_cutoff().value(), 6000);

    // Level [0, v, g] at time 0, the first one: the follower moves by 1 - k of the way.
    const float level[] = {0, 2.0f, 1.5f};
    synth->message(level);
    // The follower starts at 0 and covers 1 - k of the way to 2 / 2.5 = 0.8 on the first message,
    // about 0.0516.
    const double k = 0.9355069850316178;
    EXPECT_NEAR(inspect.level(), (1 - k) * 2.0 / 2.5, 1e-12);
    // The gain targets 1.5 × 0.9 = 1.35 with a 0.15 s time constant, scheduled at time 0.
    expect_events(inspect.output_gain(), {target(1.5 * 0.9, 0, 0.15)}, "output gain");
    expect_events(inspect.music_level(), {target(0.8, 0, 0.2)}, "music level");
    expect_events(inspect.lowpass_cutoff(), {target(18000, 0, 0.2)}, "low-pass");

    // Tick [1, pan]: one draw sets the pitch of a short cue on the cue bus.
    const float tick[] = {1, 0.3f};
    synth->message(tick);
    // With no step scheduled, the tick takes draw 0 and the first noise slot, so its frequency
    // lies between 5200 and 7600.
    const NoiseVoice& cue = inspect.noise_voices()[0];
    ASSERT_TRUE(cue.active);
    EXPECT_NEAR(held(cue.frequency), 5200 + 2400 * Draws::at(0), 1e-9);
    expect_events(cue.gain, {set(0.035, 0), expo(0.0001, 0.015)}, "tick gain");
    // The looser tolerance absorbs the float rounding of 0.3f.
    EXPECT_NEAR(held(cue.pan), 0.3, 1e-7);
    EXPECT_EQ(cue.bus, VoiceBus::Cue);
    EXPECT_EQ(cue.filter.kind, FilterKind::BandPass);
    EXPECT_EQ(cue.filter.q, 1.4);
    EXPECT_EQ(cue.end_frame, frame(0.015 + 0.02));

    // Thump [2]: a low boom on the cue bus and a click.
    const float thump[] = {2};
    synth->message(thump);
    const BoomVoice& boom = inspect.boom_voices()[0];
    ASSERT_TRUE(boom.active);
    expect_events(boom.pitch, {set(120, 0), expo(55, 0.16)}, "thump pitch");
    expect_events(boom.gain, {set(0, 0), lin(0.12, 0.006), expo(0.0001, 0.16)}, "thump gain");
    expect_gains(boom.pan_gains, {0.70710677f, 0.70710677f}, "thump gains");
    EXPECT_EQ(boom.bus, VoiceBus::Cue);
    EXPECT_EQ(boom.end_frame, frame(0.18));
    // The tick holds the first noise slot, so the thump's click lands in the second.
    const NoiseVoice& click = inspect.noise_voices()[1];
    ASSERT_TRUE(click.active);
    EXPECT_NEAR(held(click.frequency), 1400, 1e-9);
    expect_events(click.gain, {set(0.08, 0), expo(0.0001, 0.06)}, "thump click gain");
    EXPECT_EQ(click.end_frame, frame(0.06 + 0.02));

    // A gain below 0 fades to silence.
    const float silent[] = {0, 0, -3};
    synth->message(silent);
    // Only the last pending event is checked, because the earlier messages left their own events
    // queued.
    EXPECT_EQ(inspect.output_gain().pending().back().value, 0);
}

// The reverb's responses: the draws after the noise, shaped by (1 - i/N)^3 and scaled together
// to an RMS of 0.00125 at 44.1 kHz. An impulse through the convolver gives the first taps back.
TEST(TrackMessageConstants, TheReverbResponsesAreScaledAsTheSongGivesThem) {
    // Two rates check the 44100 / rate factor: at 22050 the scale doubles for the same RMS.
    for (double rate : {48000.0, 22050.0}) {
        SCOPED_TRACE(rate);
        // n is 76800 taps at 48 kHz and 35280 at 22050.
        const long long n = std::llround(1.6 * rate);
        std::uint32_t state = 0x7465736B;
        auto next = [&] {
            state += 0x6D2B79F5u;
            std::uint32_t z = state;
            z = (z ^ (z >> 15)) * (z | 1u);
            z ^= z + (z ^ (z >> 7)) * (z | 61u);
            return static_cast<double>(z ^ (z >> 14)) / 4294967296.0;
        };
        // Skips the two seconds of noise drawn before the responses; the left response then draws
        // before the right.
        for (long long i = 0; i < std::llround(2 * rate); ++i) {
            next();
        }
        std::vector<double> left(static_cast<std::size_t>(n)), right(left.size());
        double sum = 0;
        for (auto* response : {&left, &right}) {
            for (long long i = 0; i < n; ++i) {
                // A cubic fade from 1 at the first tap to 0.125 at n / 2.
                const double shape = std::pow(1 - static_cast<double>(i) / static_cast<double>(n), 3);
                (*response)[static_cast<std::size_t>(i)] = shape * (2 * next() - 1);
                sum += (*response)[static_cast<std::size_t>(i)] * (*response)[static_cast<std::size_t>(i)];
            }
        }
        // The RMS is taken over both responses together, and the 0.000125 floor keeps a
        // near-silent response from producing a huge scale.
        const double r = std::sqrt(sum / (2.0 * static_cast<double>(n)));
        const double scale = 0.00125 / std::max(r, 0.000125) * 44100 / rate;

        auto synth = make_track(static_cast<float>(rate));
        TrackInspector inspect{static_cast<Track&>(*synth)};
        // A unit impulse on both channels, then zeros: the first eight outputs must equal the
        // first eight scaled taps, which assumes the convolver adds no delay.
        for (std::size_t i = 0; i < 8; ++i) {
            const StereoSample out = inspect.convolver().process({i == 0 ? 1.0f : 0.0f,
                                                                  i == 0 ? 1.0f : 0.0f});
            EXPECT_NEAR(out.left, left[i] * scale, 1e-6 * std::abs(left[i] * scale) + 1e-12) << i;
            EXPECT_NEAR(out.right, right[i] * scale, 1e-6 * std::abs(right[i] * scale) + 1e-12)
                << i;
        }
    }
}

}  // namespace
}  // namespace sound
