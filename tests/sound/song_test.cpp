// What single steps of the song claim and program, on a fresh track, by step index alone.
#include <sound/track.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "track_inspector.h"

namespace sound {
namespace {

constexpr float RATE = 48000;

struct StepCase {
    std::uint64_t step;
    TrackInspector::Counts voices;
    const char* why;
};

// The why strings count sixteen steps a bar: step 130 is bar 8, step 2, and step 275 is bar 17,
// step 3. Step 512 expects the counts of step 32, not those of step 0, so the second cycle opens
// on the main patterns and not on the intro.
TEST(SongSteps, EachStepClaimsItsVoices) {
    // noise, kick, bass, pluck, pad, buildup, boom, riser
    const StepCase cases[] = {
        {0, {1, 1, 0, 0, 0, 0, 0, 0}, "intro: kick and hat only"},
        {16, {1, 1, 0, 0, 0, 0, 0, 0}, "intro bar 1, beat 1: no clap on P = 0"},
        {20, {6, 1, 0, 0, 0, 0, 0, 0}, "claps begin in bar 1: five layers, hat"},
        {32, {2, 1, 1, 0, 0, 0, 1, 0}, "first main bar: boom with its sweep, bass, hat"},
        {34, {2, 0, 0, 0, 0, 0, 0, 0}, "offbeat: hat and open hat, no bass row at P = 2"},
        {124, {6, 0, 1, 0, 0, 0, 0, 0}, "fill step 12: clap, hat, fill bass; no kick"},
        {125, {2, 0, 1, 0, 0, 0, 0, 0}, "fill step 13: roll, hat, fill bass"},
        {130, {2, 0, 0, 4, 0, 0, 0, 0}, "bar 8: plucks on s mod 8 = 2, hat, open hat"},
        {275, {2, 0, 1, 0, 1, 0, 0, 0}, "bar 17 (odd, Q >= 16): pad, bass, hat, shaker"},
        {384, {1, 0, 0, 4, 0, 0, 0, 0}, "breakdown: long plucks and a quiet hat"},
        {416, {2, 0, 0, 4, 0, 0, 0, 0}, "bar 26: plucks, hat and the noise riser"},
        {448, {2, 1, 0, 0, 0, 1, 0, 1}, "build: kick, hat, stab, snare, riser"},
        {496, {0, 0, 0, 0, 1, 0, 0, 0}, "drop bar: a pad stab and nothing else"},
        {504, {1, 0, 0, 0, 1, 0, 0, 0}, "drop bar P = 8: long pad and its splash"},
        {512, {2, 1, 1, 0, 0, 0, 1, 0}, "second cycle: boom again, main patterns"},
    };
    for (const StepCase& c : cases) {
        // A fresh track for every row, so voices claimed by an earlier row never add to the counts
        // of a later one.
        auto synth = make_track(RATE);
        TrackInspector inspect{static_cast<Track&>(*synth)};
        inspect.schedule_step(c.step, 1.0);
        EXPECT_EQ(inspect.active_voices(), c.voices) << "step " << c.step << ": " << c.why;
    }
}

TEST(SongSteps, BassNotesAndTheirGlides) {
    auto synth = make_track(RATE);
    TrackInspector inspect{static_cast<Track&>(*synth)};
    // Note 69 gives 440 Hz and every 12 notes double it, so note 41 is about 87.31 Hz and note 44
    // about 103.83 Hz.
    const auto pitch = [](int note) { return 440 * std::pow(2.0, (note - 69) / 12.0); };
    // Bar 2 (even): step 0 plays note 41 without glide, three steps long.
    inspect.schedule_step(32, 2.0);
    const BassVoice& first = inspect.bass_voices()[0];
    ASSERT_TRUE(first.active);
    // Two pitch points that both hold note 41: the start value and one a millisecond later, so
    // this note holds its pitch and does not glide.
    ASSERT_EQ(first.pitch.pending().size(), 2u);
    EXPECT_NEAR(first.pitch.pending()[0].value, pitch(41), 1e-9);
    EXPECT_NEAR(first.pitch.pending()[1].value, pitch(41), 1e-9);
    EXPECT_NEAR(first.pitch.pending()[1].time, 2.001, 1e-12);
    // The voice ends three steps after its start plus a 0.2 s tail, rounded up to a whole frame.
    EXPECT_EQ(first.end_frame,
              static_cast<std::uint64_t>(std::ceil((2.0 + 3 * STEP_SECONDS + 0.2) * RATE)));
    // Step 6 of an even bar glides from the last note (41) up to 44 in 0.07 s.
    inspect.schedule_step(38, 3.0);
    // Slot 0 still holds the first note, so the new note takes slot 1.
    const BassVoice& glide = inspect.bass_voices()[1];
    ASSERT_TRUE(glide.active);
    EXPECT_NEAR(glide.pitch.pending()[0].value, pitch(41), 1e-9);
    EXPECT_NEAR(glide.pitch.pending()[1].value, pitch(44), 1e-9);
    EXPECT_NEAR(glide.pitch.pending()[1].time, 3.07, 1e-12);
}

TEST(SongSteps, KickPullsTheDuckDown) {
    auto synth = make_track(RATE);
    TrackInspector inspect{static_cast<Track&>(*synth)};
    // The kick at 1.0 s sets the duck to 0.12, and its ramp back ends about 0.392 s later, near
    // 1.392 s. The kick at 1.4 s comes after that, so nothing of the first is cancelled and four
    // events stand.
    inspect.schedule_step(36, 1.0);
    inspect.schedule_step(40, 1.4);  // cancels nothing before its own time
    const auto events = inspect.duck().pending();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].value, 0.12);
    EXPECT_EQ(events[1].kind, AutomationKind::LinearRamp);
    EXPECT_NEAR(events[1].time, 1.0 + 0.3923076923076923, 1e-12);
    EXPECT_EQ(events[2].time, 1.4);
    // A kick inside the previous kick's recovery cancels the rest of it.
    inspect.schedule_step(44, 1.2);
    // The kick at 1.2 s lands before 1.392 s, and the timeline drops from four events to three.
    EXPECT_EQ(inspect.duck().pending().size(), 3u);
}

TEST(SongSteps, HighPassSweepsOverTheIntroAndTheBuild) {
    auto synth = make_track(RATE);
    TrackInspector inspect{static_cast<Track&>(*synth)};
    // Step 0 sets the cutoff to 500 and ramps it to 10, reaching 10 at 32 steps after step 0,
    // where the first main bar begins.
    inspect.schedule_step(0, 0.05);
    auto events = inspect.highpass_cutoff().pending();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].value, 500);
    EXPECT_EQ(events[1].value, 10);
    EXPECT_NEAR(events[1].time, 0.05 + 32 * STEP_SECONDS, 1e-12);
    // schedule_step takes each time as given, so step 496 at 70 s need not fall 48 steps after
    // step 448 at 60 s.
    inspect.schedule_step(448, 60.0);
    inspect.schedule_step(496, 70.0);
    events = inspect.highpass_cutoff().pending();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2].value, 10);
    // The build ramps the cutoff from 10 up to 700 over its 48 steps, and the drop bar's step puts
    // 10 at its own time.
    EXPECT_EQ(events[3].value, 700);
    EXPECT_NEAR(events[3].time, 60.0 + 48 * STEP_SECONDS, 1e-9);
    EXPECT_EQ(events[4].value, 10);
    EXPECT_EQ(events[4].time, 70.0);
}

TEST(SongSteps, BoomRingsOnTheMusicBusWithFullGains) {
    auto synth = make_track(RATE);
    TrackInspector inspect{static_cast<Track&>(*synth)};
    inspect.schedule_step(512, 10.0);
    const BoomVoice& boom = inspect.boom_voices()[0];
    ASSERT_TRUE(boom.active);
    EXPECT_EQ(boom.bus, VoiceBus::Music);
    EXPECT_EQ(boom.pan_gains.left, 1.0f);
    // 480000 is 10.0 s times 48000, so the boom starts on the step's own frame and ends 1.6 s
    // later.
    EXPECT_EQ(boom.start_frame, 480000u);
    EXPECT_EQ(boom.end_frame, static_cast<std::uint64_t>(std::ceil((10.0 + 1.6) * RATE)));
}

}  // namespace
}  // namespace sound
