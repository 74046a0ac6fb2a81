/*
 * Checks AudioParam's automation timeline: events are scheduled with set_value_at, linear_ramp_to,
 * exponential_ramp_to and set_target_at, and advance or advance_run then evaluates the value frame
 * by frame. Curve tests build a small plan at a fixed frame period and compare every frame with a
 * closed form. Schedule tests read pending() to check ordering, overwriting, the 16-event limit,
 * rejection of non-finite input, cancel_from and reset.
 */
#include <sound/automation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace sound {
namespace {

// A power-of-two rate keeps frame times exact, so events land on known frames.
constexpr double RATE = 1024;
// At 1024 frames per second frame n lies at n/1024 s, a binary fraction, so a comparison such as t
// < 1.0 switches at exactly frame 1024.
constexpr double PERIOD = 1 / RATE;

double frame_time(int n) {
    return n * PERIOD;
}

// The initial 7 holds until the SetValue at t = 1; the ramp to 10 at t = 4 starts from 500, so at
// t = 2.5 the value is 500 * (10/500)^(1/2), about 70.7; tolerance is relative.
TEST(AudioParamRamps, ExponentialRampFallsGeometricallyAndHolds) {
    AudioParam p(7, PERIOD);
    p.set_value_at(500, 1.0);
    p.exponential_ramp_to(10, 4.0);
    for (int n = 0; n <= 5 * 1024; ++n) {
        const double t = frame_time(n);
        const double v = p.advance(t);
        if (t < 1.0) {
            ASSERT_EQ(v, 7) << t;
        } else if (t < 4.0) {
            const double expected = 500 * std::pow(10.0 / 500, (t - 1) / 3);
            ASSERT_NEAR(v, expected, expected * 1e-9) << t;
        } else {
            ASSERT_EQ(v, 10) << t;
        }
    }
}

// The ramp starts from the preceding event, -3 at 0.5, and climbs 8 units in 2 s, a slope of 4;
// before 0.5 the initial 0 holds.
TEST(AudioParamRamps, LinearRampStepsMatchTheClosedForm) {
    AudioParam p(0, PERIOD);
    p.set_value_at(-3, 0.5);
    p.linear_ramp_to(5, 2.5);
    for (int n = 0; n <= 3 * 1024; ++n) {
        const double t = frame_time(n);
        const double v = p.advance(t);
        const double expected = t < 0.5 ? 0 : t < 2.5 ? -3 + (t - 0.5) * 4 : 5;
        ASSERT_NEAR(v, expected, 1e-9) << t;
    }
}

// A geometric path from 0 cannot reach 1, so the value holds 0 until the ramp's end time and then
// takes the end value.
TEST(AudioParamRamps, ExponentialRampFromZeroHoldsThenJumps) {
    AudioParam p(0, PERIOD);
    p.exponential_ramp_to(1, 1.0);
    for (int n = 0; n <= 2048; ++n) {
        const double t = frame_time(n);
        ASSERT_EQ(p.advance(t), t < 1.0 ? 0 : 1) << t;
    }
}

TEST(AudioParamRamps, RampAfterSetTargetStartsFromTheTargetsStart) {
    AudioParam p(0, PERIOD);
    p.set_target_at(100, 0, 0.1);
    p.linear_ramp_to(2, 1.0);
    // The first advance at time 0 starts the timeline; the loop then steps 512 frames to t = 0.5,
    // half of the ramp's 1 s.
    p.advance(0);
    double v = 0;
    for (int n = 1; n <= 512; ++n) {
        v = p.advance(frame_time(n));
    }
    // Halfway along a ramp from (0, 0) to (1, 2), not from where the approach would be.
    EXPECT_NEAR(v, 1.0, 1e-9);
}

// From 6000 toward 18000 with time constant 0.2 the value is 18000 - 12000 e^(-t/0.2); after 1 s,
// five constants, it is still about 80.9 short.
TEST(AudioParamTargets, ApproachFollowsTheExponential) {
    AudioParam p(6000, PERIOD);
    p.set_target_at(18000, 0, 0.2);
    double v = 0;
    for (int n = 0; n <= 1024; ++n) {
        const double t = frame_time(n);
        v = p.advance(t);
        const double expected = 18000 - 12000 * std::exp(-t / 0.2);
        ASSERT_NEAR(v, expected, 1e-6) << t;
    }
    EXPECT_NEAR(v, 18000 - 12000 * std::exp(-5.0), 1e-6);  // five time constants
}

// A zero time constant jumps straight to 9 at t = 0.5.
TEST(AudioParamTargets, ZeroTimeConstantActsAsSetValue) {
    AudioParam p(1, PERIOD);
    p.set_target_at(9, 0.5, 0);
    for (int n = 0; n <= 1024; ++n) {
        const double t = frame_time(n);
        ASSERT_EQ(p.advance(t), t < 0.5 ? 1 : 9) << t;
    }
}

// The later SetValue cuts the approach off: until 0.5 the curve is 1 - e^(-t/0.25), from 0.5 on it
// holds -4.
TEST(AudioParamTargets, SetValueEndsTheApproachAndHolds) {
    AudioParam p(0, PERIOD);
    p.set_target_at(1, 0, 0.25);
    p.set_value_at(-4, 0.5);
    for (int n = 0; n <= 1024; ++n) {
        const double t = frame_time(n);
        const double expected = t < 0.5 ? 1 - std::exp(-t / 0.25) : -4;
        ASSERT_NEAR(p.advance(t), expected, 1e-9) << t;
    }
}

// Two SetValue events 0.05 µs apart count as one time, so the second replaces the first with its
// own value and time.
TEST(AudioParamSchedule, SameKindWithinATenthOfAMicrosecondOverwrites) {
    AudioParam p(0, PERIOD);
    p.set_value_at(1, 1.0);
    p.set_value_at(2, 1.00000005);
    p.linear_ramp_to(3, 1.0);
    const auto events = p.pending();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, AutomationKind::SetValue);
    EXPECT_EQ(events[0].value, 2);
    EXPECT_EQ(events[0].time, 1.00000005);
    // A different kind at the same time lands after the one already there.
    EXPECT_EQ(events[1].kind, AutomationKind::LinearRamp);
    EXPECT_EQ(events[1].value, 3);
}

// Inserted out of order, events come back sorted; EXPECT_DOUBLE_EQ absorbs the rounding in 0.1 *
// (i + 1).
TEST(AudioParamSchedule, EventsStaySortedByTime) {
    AudioParam p(0, PERIOD);
    for (double t : {0.5, 0.1, 0.3, 0.2, 0.4}) {
        p.set_value_at(t * 10, t);
    }
    const auto events = p.pending();
    ASSERT_EQ(events.size(), 5u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_DOUBLE_EQ(events[i].time, 0.1 * static_cast<double>(i + 1));
    }
}

// The schedule keeps at most 16 events: once full, a new event is dropped even when earliest, but
// one that overwrites an event of the same kind at the same time still applies, here index 2 at
// 3.0.
TEST(AudioParamSchedule, SeventeenthEventIsDroppedUnlessItOverwrites) {
    AudioParam p(0, PERIOD);
    for (int i = 0; i < 16; ++i) {
        p.set_value_at(i, 1.0 + i);
    }
    p.set_value_at(99, 0.5);  // earlier than all of them, still dropped
    p.linear_ramp_to(98, 3.0);
    ASSERT_EQ(p.pending().size(), 16u);
    EXPECT_EQ(p.pending()[0].time, 1.0);
    p.set_value_at(77, 3.0);  // overwrites the SetValue at 3.0
    ASSERT_EQ(p.pending().size(), 16u);
    EXPECT_EQ(p.pending()[2].value, 77);
}

// A NaN or infinite value, time or time constant makes each call do nothing, so the initial 3
// holds.
TEST(AudioParamSchedule, NonFiniteEventsAreIgnored) {
    AudioParam p(3, PERIOD);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    p.set_value_at(nan, 0);
    p.set_value_at(1, inf);
    p.linear_ramp_to(inf, 1);
    p.set_target_at(1, 0, nan);
    EXPECT_TRUE(p.pending().empty());
    EXPECT_EQ(p.advance(0), 3);
}

TEST(AudioParamSchedule, CancelThenSetReplacesThePlan) {
    AudioParam p(0, PERIOD);
    p.set_value_at(1, 0.25);
    p.linear_ramp_to(10, 0.75);
    p.set_value_at(20, 0.9);
    // Removes the ramp at 0.75 and the value at 0.9, so the value steps from 1 straight to 5 with
    // no ramp in between.
    p.cancel_from(0.5);
    p.set_value_at(5, 0.5);
    ASSERT_EQ(p.pending().size(), 2u);
    for (int n = 0; n <= 1024; ++n) {
        const double t = frame_time(n);
        const double expected = t < 0.25 ? 0 : t < 0.5 ? 1 : 5;
        ASSERT_EQ(p.advance(t), expected) << t;
    }
}

TEST(AudioParamSchedule, ResetDropsEventsAndHolds) {
    AudioParam p(0, PERIOD);
    p.set_value_at(1, 0.25);
    // Empties the schedule and makes 4 the value at once.
    p.reset(4);
    EXPECT_TRUE(p.pending().empty());
    EXPECT_EQ(p.advance(1), 4);
}

// Runs of frames against single frames, at a rate whose frame times are inexact, over a
// timeline with every kind of event, some on frames and some between them.
TEST(AudioParamRuns, RunsGiveTheFramesOwnValues) {
    // At 48000 frames per second frame times are not exact binary fractions, so runs must
    // reproduce the per-frame arithmetic bit for bit, as ASSERT_EQ demands.
    constexpr double rate = 48000;
    const auto plan = [](AudioParam& p) {
        p.set_value_at(0.5, 0.001);
        p.exponential_ramp_to(3, 0.004);
        p.linear_ramp_to(-1, 0.0061);
        p.set_target_at(2, 0.007, 0.0013);
        p.set_value_at(1, 0.0125);
        p.exponential_ramp_to(1e-3, 0.02);
        p.set_target_at(0, 0.021, 0.002);
    };
    AudioParam single(0, 1 / rate);
    AudioParam runs(0, 1 / rate);
    plan(single);
    plan(runs);
    // Run lengths vary so boundaries fall before, inside and after events; they total 1224 frames,
    // about 25.5 ms, past the last event at 21 ms.
    constexpr std::size_t sizes[] = {1, 7, 64, 3, 200, 48, 1, 500, 400};
    std::uint64_t first = 0;
    for (const std::size_t count : sizes) {
        std::vector<double> values(count);
        runs.advance_run(first, count, 1 / rate, values.data());
        for (std::size_t j = 0; j < count; ++j) {
            // The reference time is the frame index times the period, the same product each run
            // value is checked against.
            const double expected = single.advance(static_cast<double>(first + j) * (1 / rate));
            ASSERT_EQ(values[j], expected) << "frame " << first + j;
        }
        first += count;
    }
}

}  // namespace
}  // namespace sound
