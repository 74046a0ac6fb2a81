/*
 * Tests the voice helpers on their own at 1024 Hz. It checks which pool slot claim_voice takes and
 * how frame_at turns a time into a frame. It checks how PitchSnapshot sounds a 440 Hz default
 * until the live pitch reaches the voice on a 128-frame quantum. It also checks how a noise voice
 * reads its table, pans and is retired by render_pool.
 */
#include <sound/voices.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sound {
namespace {

// 1024 is a power of two, so 1 / RATE and every frame time n * PERIOD below are exact binary
// fractions.
constexpr double RATE = 1024;  // frame times are exact
constexpr double PERIOD = 1 / RATE;

TEST(VoiceClaim, FirstFreeVoiceElseTheEarliestStart) {
    std::array<KickVoice, 4> pool;
    const std::uint64_t starts[] = {50, 10, 30, 10};
    for (std::size_t i = 0; i < pool.size(); ++i) {
        pool[i].active = true;
        pool[i].start_frame = starts[i];
    }
    // Slots 1 and 3 tie for the earliest start at frame 10, and the lower slot wins.
    EXPECT_EQ(&claim_voice(pool), &pool[1]);  // the first of the two earliest
    pool[3].active = false;
    pool[1].start_frame = 60;
    // A free slot wins over any busy one, even though slot 2 started at 30, before slot 1's new
    // 60.
    EXPECT_EQ(&claim_voice(pool), &pool[3]);
    EXPECT_TRUE(pool[3].active);
}

TEST(VoiceClaim, FrameOfATime) {
    EXPECT_EQ(frame_at(-1, 48000), 0u);
    EXPECT_EQ(frame_at(0, 48000), 0u);
    // Half a frame gives frame 1, negative times clamp to frame 0, and a time past the range gives
    // the largest frame.
    EXPECT_EQ(frame_at(1.0 / 96000, 48000), 1u);
    EXPECT_EQ(frame_at(2.0, 48000), 96000u);
    EXPECT_EQ(frame_at(1e300, 48000), ~std::uint64_t{0});
}

// A live pitch timeline: 100 Hz at the voice's start, rising 1 Hz a frame.
AudioParam rising_pitch(std::uint64_t start) {
    AudioParam p(0, PERIOD);
    start_param(p, 100, static_cast<double>(start) * PERIOD);
    p.linear_ramp_to(1100, static_cast<double>(start + 1000) * PERIOD);
    return p;
}

TEST(PitchSnapshot, FirstQuantumIsDelayedByTheStartOffset) {
    // Frame 404 is 20 frames into the quantum at 384. The first 20 frames sound 440, frames up to
    // 511 lag the live curve by 20 (frame 424 gives 100), and from frame 512 on they follow it
    // (frame 512 gives 208).
    const std::uint64_t start = 3 * 128 + 20;
    AudioParam live = rising_pitch(start);
    PitchSnapshot snapshot;
    snapshot.begin(start);
    for (std::uint64_t n = start; n < start + 300; ++n) {
        const double f = snapshot.frequency(live, n, PERIOD);
        const double expected = n < start + 20 ? 440.0
                                : n < 4 * 128  ? 100.0 + static_cast<double>(n - 20 - start)
                                               : 100.0 + static_cast<double>(n - start);
        ASSERT_NEAR(f, expected, 1e-9) << "frame " << n - start;
        EXPECT_EQ(snapshot.is_default(n), n < start + 20);
    }
}

TEST(PitchSnapshot, LateStartSoundsTheDefaultToTheQuantumEnd) {
    // Frame 356 is 100 frames into the quantum at 256. The 28 frames up to 383 sound 440, and
    // frame 384 takes the live value of 128.
    const std::uint64_t start = 2 * 128 + 100;
    AudioParam live = rising_pitch(start);
    PitchSnapshot snapshot;
    snapshot.begin(start);
    for (std::uint64_t n = start; n < start + 60; ++n) {
        const double f = snapshot.frequency(live, n, PERIOD);
        const double expected = n < 3 * 128 ? 440.0 : 100.0 + static_cast<double>(n - start);
        ASSERT_NEAR(f, expected, 1e-9) << "frame " << n - start;
    }
}

struct NoiseFixture : ::testing::Test {
    std::vector<float> noise = std::vector<float>(4096, 0.5f);
    VoiceContext context{RATE, PERIOD, noise};
    Bus bus{};

    NoiseVoice make(bool has_pan) const {
        NoiseVoice v(PERIOD);
        v.active = true;
        v.start_frame = 0;
        v.end_frame = 64;
        v.filter = Biquad(FilterKind::BandPass, 0);  // passes
        v.frequency.reset(100);
        v.gain.reset(1);
        v.pan.reset(0);
        v.has_pan = has_pan;
        return v;
    }
};

TEST_F(NoiseFixture, UnpannedVoiceIsThreeDecibelsAboveACentredOne) {
    NoiseVoice plain = make(false);
    NoiseVoice centred = make(true);
    // The first argument is the frame and the second the bus column, so the plain voice writes
    // column 0 and the centred one column 1.
    plain.render(0, 0, bus, context);
    centred.render(0, 1, bus, context);
    EXPECT_EQ(bus[LANE_CLEAN][0], 0.5f);
    EXPECT_EQ(bus[LANE_CLEAN + 1][0], 0.5f);
    // Centred panning scales each side by √½, about 0.707 or -3 dB, while an unpanned voice puts
    // the full value in both lanes.
    EXPECT_FLOAT_EQ(bus[LANE_CLEAN][1], 0.5f * std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(bus[LANE_CLEAN + 1][1], 0.5f * std::sqrt(0.5f));
}

TEST_F(NoiseFixture, ReadsInterpolateAndStopAtTheEndUnlessLooping) {
    noise = {0.0f, 1.0f, 0.5f};
    context.noise = noise;
    NoiseVoice v = make(false);
    // Each read blends the sample at read_position with the next one by start_fraction. Past the
    // end the next sample counts as 0, unless looping wraps it to the start.
    v.start_fraction = 0.25f;
    v.read_position = 1;
    for (std::size_t i = 0; i < 3; ++i) {
        v.render(i, i, bus, context);
    }
    EXPECT_EQ(bus[LANE_CLEAN][0], 0.875f);  // 1 + (0.5 - 1) / 4
    EXPECT_EQ(bus[LANE_CLEAN][1], 0.375f);  // 0.5 + (0 - 0.5) / 4, past the end
    EXPECT_EQ(bus[LANE_CLEAN][2], 0.0f);

    Bus looped{};
    NoiseVoice w = make(false);
    w.looping = true;
    w.start_fraction = 0.25f;
    w.read_position = 2;
    w.render(0, 0, looped, context);
    w.render(1, 1, looped, context);
    EXPECT_EQ(looped[LANE_CLEAN][0], 0.375f);  // 0.5 + (0 - 0.5) / 4, wrapped
    EXPECT_EQ(looped[LANE_CLEAN][1], 0.25f);   // 0 + (1 - 0) / 4
}

TEST_F(NoiseFixture, PoolRetiresEndedVoicesAndKeepsFutureOnes) {
    std::array<NoiseVoice, 3> pool = {make(false), make(false), make(false)};
    pool[0].start_frame = 0;
    pool[0].end_frame = 100;  // ended before the block
    pool[1].start_frame = 300;
    pool[1].end_frame = 400;  // starts after it
    pool[2].start_frame = 150;
    pool[2].end_frame = 170;  // ends inside it
    // The block covers frames 128 to 191, and bus column i holds frame 128 + i.
    render_pool(pool, 128, 64, bus, context);
    // Voice 0 ended before the block and voice 2 ends inside it, so both retire, while voice 1
    // waits for frame 300.
    EXPECT_FALSE(pool[0].active);
    EXPECT_TRUE(pool[1].active);
    EXPECT_FALSE(pool[2].active);
    for (std::size_t i = 0; i < 64; ++i) {
        const bool sounding = i >= 150 - 128 && i < 170 - 128;
        EXPECT_EQ(bus[LANE_CLEAN][i], sounding ? 0.5f : 0.0f) << i;
    }
}

}  // namespace
}  // namespace sound
