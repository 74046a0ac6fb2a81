/*
 * Drives whole tracks through message and render and compares their output bit for bit. play acts
 * as the application: it sends level messages on a fixed frame grid, adds ticks and thumps among
 * them, and cuts each render call at the next message frame. The output tests check repeatability,
 * independence from call size, range, and silence before the first level message. The sequencer
 * tests read the step counter and the voices through TrackInspector to check the look-ahead and
 * the swing.
 */
#include <sound/track.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "track_inspector.h"

namespace sound {
namespace {

struct Stereo {
    std::vector<float> left, right;
    // memcmp compares bit patterns, so two NaNs with the same bits match and -0 differs from +0,
    // which float == would not give.
    bool operator==(const Stereo& o) const {
        return left.size() == o.left.size() &&
               std::memcmp(left.data(), o.left.data(), left.size() * sizeof(float)) == 0 &&
               std::memcmp(right.data(), o.right.data(), right.size() * sizeof(float)) == 0;
    }
};

// A session as the application drives it: level messages every `message_frames` frames (the
// scroll value varying), a tick and a thump now and then; rendered in calls of `call_frames`.
// Messages fall on multiples of `message_frames`, so any call size can meet them exactly.
Stereo play(float rate, std::size_t frames, std::size_t call_frames, std::size_t message_frames) {
    auto synth = make_track(rate);
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    std::size_t message = 0;
    for (std::size_t done = 0; done < frames;) {
        // message counts the messages sent so far, so this is true exactly when done reaches the
        // next message frame.
        if (done == message * message_frames) {
            const float scroll = static_cast<float>(std::sin(static_cast<double>(message) * 0.1));
            // A level message leads with 0, a tick with 1 and a thump with 2. The scroll value
            // sin(message / 10) stays within -1 to 1.
            const float level[] = {0, scroll, 1};
            synth->message(level);
            // Ticks go with messages 3, 10, 17 and so on, and thumps with messages 5, 16, 27 and
            // so on.
            if (message % 7 == 3) {
                const float tick[] = {1, scroll};
                synth->message(tick);
            }
            if (message % 11 == 5) {
                const float thump[] = {2};
                synth->message(thump);
            }
            ++message;
        }
        // message was just incremented, so message * message_frames is the next message frame and
        // no call runs past it. With 735 and 512, the calls run 512 frames and then 223.
        const std::size_t n =
            std::min({call_frames, frames - done, message * message_frames - done});
        synth->render(std::span(out.left).subspan(done, n), std::span(out.right).subspan(done, n));
        done += n;
    }
    return out;
}

std::size_t cycle_frames(float rate) {
    return static_cast<std::size_t>(
        std::ceil((FIRST_STEP_SECONDS + SONG_STEPS * STEP_SECONDS) * rate));
}

TEST(TrackOutput, TwoTracksAreBitIdentical) {
    const std::size_t frames = 10 * 44100;
    // 735 frames at 44100 Hz is 60 messages a second. Two fresh tracks fed the same session must
    // give the same bits, so any randomness must repeat from one instance to the next.
    EXPECT_TRUE(play(44100, frames, 512, 735) == play(44100, frames, 512, 735));
}

TEST(TrackOutput, CallSizesDoNotChangeABit) {
    // A whole cycle at a low rate keeps this quick; messages every 8000 frames meet every size.
    const float rate = 8000;
    const std::size_t frames = cycle_frames(rate);
    const Stereo by_64 = play(rate, frames, 64, 8000);
    EXPECT_TRUE(play(rate, frames, 1, 8000) == by_64);
    EXPECT_TRUE(play(rate, frames, 1000, 8000) == by_64);
    // 333 doesn't divide 8000, so play cuts one call short before each message frame, and the
    // output must still match.
    EXPECT_TRUE(play(rate, frames, 333, 8000) == by_64);
}

TEST(TrackOutput, FullCycleIsFiniteAndWithinFullScale) {
    const float rate = 48000;
    const Stereo out = play(rate, cycle_frames(rate), 1024, 800);
    double energy = 0;
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
        ASSERT_LE(std::fabs(out.left[i]), 1.0f) << i;
        ASSERT_LE(std::fabs(out.right[i]), 1.0f) << i;
        energy += double{out.left[i]} * out.left[i];
    }
    // And it is music, not silence.
    EXPECT_GT(std::sqrt(energy / static_cast<double>(out.left.size())), 0.05);
}

TEST(TrackOutput, SilentUntilTheFirstLevelMessage) {
    auto synth = make_track(48000);
    // The buffers start at 1.0, so the zeros checked below must have been written by render.
    std::vector<float> left(48000, 1.0f);
    std::vector<float> right(48000, 1.0f);
    const float tick[] = {1, 0.5f};
    const float thump[] = {2};
    synth->message(tick);
    synth->message(thump);
    synth->render(left, right);
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 0.0f) << i;
        ASSERT_EQ(right[i], 0.0f) << i;
    }
    const float level[] = {0, 0, 1};
    synth->message(level);
    synth->render(left, right);
    float peak = 0;
    for (float v : left) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.01f);
}

TEST(TrackOutput, UnequalSlicesRenderTheShorterAndZeroTheRest) {
    auto a = make_track(48000);
    auto b = make_track(48000);
    const float level[] = {0, 0, 1};
    a->message(level);
    b->message(level);
    std::vector<float> long_left(30000, 9.0f);
    std::vector<float> short_right(20000, 9.0f);
    // Spans of 30000 and 20000 frames. The first 20000 must match a track rendered with two
    // 20000-frame spans, and the left span's last 10000 frames must be zeroed over the 9.0 fill.
    a->render(long_left, short_right);
    std::vector<float> left(20000);
    std::vector<float> right(20000);
    b->render(left, right);
    EXPECT_EQ(std::memcmp(long_left.data(), left.data(), 20000 * sizeof(float)), 0);
    EXPECT_EQ(short_right, right);
    for (std::size_t i = 20000; i < long_left.size(); ++i) {
        ASSERT_EQ(long_left[i], 0.0f);
    }
}

TEST(TrackMessages, MalformedMessagesChangeNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each entry is empty, too short, non-finite or of an unknown kind: a level without its last
    // value, an infinite scroll, a NaN third value, kind 3, a NaN kind, kind -1 and kind 0.5.
    const std::vector<std::vector<float>> ignored = {
        {}, {0, 0.5f}, {0, inf, 1}, {0, 0.5f, nan}, {3, 1, 1}, {nan, 0, 1}, {-1}, {0.5f},
    };
    auto plain = make_track(48000);
    auto noisy = make_track(48000);
    std::vector<float> l1(4096), r1(4096), l2(4096), r2(4096);
    const float level[] = {0, 0.3f, 1};
    // 40 blocks of 4096 frames, about 3.4 s at 48000 Hz, with the same level message sent to both
    // tracks before each block.
    for (int block = 0; block < 40; ++block) {
        plain->message(level);
        noisy->message(level);
        for (const auto& m : ignored) {
            noisy->message(m);
        }
        plain->render(l1, r1);
        noisy->render(l2, r2);
        ASSERT_EQ(l1, l2) << block;
        ASSERT_EQ(r1, r2) << block;
    }
}

TEST(TrackMessages, TickWithoutPanIsCentred) {
    auto with_pan = make_track(48000);
    auto without = make_track(48000);
    const float level[] = {0, 0, 1};
    const float tick_centred[] = {1, 0};
    const float tick_bare[] = {1};
    with_pan->message(level);
    without->message(level);
    with_pan->message(tick_centred);
    without->message(tick_bare);
    std::vector<float> l1(8192), r1(8192), l2(8192), r2(8192);
    with_pan->render(l1, r1);
    without->render(l2, r2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

TEST(TrackSequencer, StepsAreScheduledAtBlockBoundariesWithTheLookAhead) {
    auto synth = make_track(48000);
    TrackInspector inspect{static_cast<Track&>(*synth)};
    std::vector<float> left(1024), right(1024);
    EXPECT_EQ(inspect.next_step(), 0u);
    // A one-frame call is enough, because step 0 at 0.05 s already falls within the look-ahead at
    // the first block.
    synth->render(std::span(left).first(1), std::span(right).first(1));
    EXPECT_EQ(inspect.next_step(), 1u);  // step 0 (0.05 s) is due at once
    // Step 1 lies at 0.1654 s: due once a block starts after 0.0154 s, which is frame 768.
    synth->render(std::span(left).first(703), std::span(right).first(703));
    EXPECT_EQ(inspect.next_step(), 1u);
    synth->render(std::span(left).first(64), std::span(right).first(64));
    EXPECT_EQ(inspect.next_step(), 1u);  // the block at 704 started before 0.0154 s
    synth->render(std::span(left).first(1), std::span(right).first(1));
    EXPECT_EQ(inspect.next_step(), 2u);
}

TEST(TrackSequencer, OddStepsSwingWithoutDrift) {
    auto synth = make_track(48000);
    TrackInspector inspect{static_cast<Track&>(*synth)};
    std::vector<float> left(1024), right(1024);
    // Render until step 2 is scheduled; its kick starts on the grid, 2 steps after step 0.
    while (inspect.next_step() < 3) {
        synth->render(left, right);
    }
    const KickVoice& first = inspect.kick_voices()[0];
    // Slot 0 holds step 0's kick, at ceil(0.05 * 48000) = frame 2400.
    EXPECT_EQ(first.start_frame, static_cast<std::uint64_t>(std::ceil(0.05 * 48000)));
    // Step 1's hat starts around 0.05 + 0.1154 + 0.0138 s, within its ±3 ms of jitter.
    bool found = false;
    for (const NoiseVoice& v : inspect.noise_voices()) {
        const double t = static_cast<double>(v.start_frame) / 48000;
        // The 0.1 to 0.25 s window picks out step 1's hat and leaves step 0's at 0.05 s and step
        // 2's near 0.28 s outside it. The 0.0031 tolerance covers the 3 ms jitter plus a frame of
        // rounding.
        if (v.active && t > 0.1 && t < 0.25) {
            EXPECT_NEAR(t, 0.05 + STEP_SECONDS + SWING_SECONDS, 0.0031);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(TrackDeathTest, RefusesRatesBelow8kHz) {
    EXPECT_DEATH(make_track(7999), "the sample rate 7999 must be at least 8 kHz");
    // NaN and infinity must be refused as well as finite rates below 8000.
    EXPECT_DEATH(make_track(std::numeric_limits<float>::quiet_NaN()), "must be at least 8 kHz");
    EXPECT_DEATH(make_track(std::numeric_limits<float>::infinity()), "must be at least 8 kHz");
}

}  // namespace
}  // namespace sound
