#include <korvanta/quality.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace korvanta {
namespace {

constexpr float HZ60 = 1.0f / 60.0f;

struct Change {
    double clock;
    float scale;
};

// Feeds frames from `frame_time(controller)` until `clock` reaches `until`, recording every
// change of the render scale.
std::vector<Change> run_until(QualityController& q, double until,
                              const std::function<float(const QualityController&)>& frame_time) {
    std::vector<Change> changes;
    for (int frames = 0; q.clock < until; ++frames) {
        if (frames == 1'000'000) {
            ADD_FAILURE() << "the clock stopped at " << q.clock;
            break;
        }
        const float before = q.render_scale;
        const bool changed = q.step(frame_time(q));
        EXPECT_EQ(changed, q.render_scale != before);
        if (changed) {
            changes.push_back({q.clock, q.render_scale});
        }
    }
    return changes;
}

std::vector<Change> run_until(QualityController& q, double until, float dt) {
    return run_until(q, until, [dt](const QualityController&) { return dt; });
}

TEST(QualityBounds, FromTheDisplayScale) {
    struct Case {
        float scale, max, min;
    };
    const Case cases[] = {
        {2.5f, 2.0f, 1.0f},
        {2.0f, 2.0f, 1.0f},
        {1.5f, 1.5f, 1.0f},
        {1.0f, 1.0f, 1.0f},
        {0.5f, 0.5f, 0.5f},
        {std::numeric_limits<float>::quiet_NaN(), 2.0f, 1.0f},
    };
    for (const auto& [scale, max, min] : cases) {
        const QualityController q(scale, true);
        EXPECT_EQ(q.max_scale, max) << scale;
        EXPECT_EQ(q.min_scale, min) << scale;
        EXPECT_EQ(q.render_scale, max) << scale;
    }
}

TEST(QualityBudget, SnapsTheEstimateToADisplayRate) {
    struct Case {
        float fastest;
        float rate;
    };
    const Case cases[] = {
        {0.0053f, 165},          // 188.7 Hz: nearer to 165 than to 240
        {1.0f / 60.0f, 60},
        {0.0167f, 60},
        {1.0f / 240.0f, 240},
        {0.001f, 240},
        {0.1f, 30},
        {1.0f / 39.0f, 30},      // halfway between 30 and 48: the lower rate
        {1.0f / 49.0f, 48},
        {1.0f / 154.5f, 144},
        {1.0f / 56.0f, 60},
    };
    for (const auto& [fastest, rate] : cases) {
        EXPECT_EQ(frame_budget(fastest), (1.0f / rate) * 1.08f) << fastest;
    }
    EXPECT_NEAR(frame_budget(1.0f / 240.0f), 0.0045, 1e-9);
    EXPECT_NEAR(frame_budget(1.0f / 60.0f), 0.018, 1e-8);
    EXPECT_NEAR(frame_budget(0.0053f), 0.0065454, 1e-7);
}

TEST(QualityStep, StartUpStallsAndBadStepsAreNotMeasured) {
    QualityController q(2.0f, true);
    run_until(q, 0.95f, HZ60);
    EXPECT_EQ(q.sample_count, 0u);
    run_until(q, 1.2f, HZ60);
    const std::size_t sampled = q.sample_count;
    const std::size_t windowed = q.window_count;
    EXPECT_GT(sampled, 0u);

    const double clock = q.clock;
    EXPECT_FALSE(q.step(0.3f));
    EXPECT_EQ(q.clock, clock + 0.3f);
    for (float dt : {0.0f, -0.01f}) {
        EXPECT_FALSE(q.step(dt));
    }
    EXPECT_EQ(q.sample_count, sampled);
    EXPECT_EQ(q.window_count, windowed);

    // A step that is not a number at all would stop the clock for good: it is skipped whole.
    const double before = q.clock;
    EXPECT_FALSE(q.step(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(q.step(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(q.clock, before);
    EXPECT_EQ(q.sample_count, sampled);
}

// Windows of 28 frames at `judged` seconds and two slower ones, which a window ignores.
float window_pattern(const QualityController& q, float judged) {
    return q.window_count % 15 == 14 ? 0.040f : judged;
}

// Steps until a window has been judged.
void judge_one_window(QualityController& q, float judged) {
    for (int i = 0; i < 1000; ++i) {
        const std::size_t before = q.window_count;
        q.step(window_pattern(q, judged));
        if (before + 1 == QualityController::WINDOW_COUNT && q.window_count == 0) {
            return;
        }
    }
    FAIL() << "no window was judged";
}

TEST(QualityStep, SixtyHertzBudgetIsEighteenMilliseconds) {
    struct Case {
        float judged;
        bool slow;
    };
    const Case cases[] = {{0.0180f, false}, {0.0181f, true}, {0.0167f, false}, {0.0200f, true}};
    for (const auto& [judged, slow] : cases) {
        QualityController q(2.0f, true);
        run_until(q, 1.0f, HZ60);
        // A second of 16.7 ms frames that are sampled but, right after a restart, not judged:
        // the fastest frames say 60 Hz.
        q.restart(2.0f);
        run_until(q, q.window_start + 0.9f, HZ60);
        ASSERT_EQ(q.window_count, 0u);
        judge_one_window(q, judged);
        EXPECT_EQ(q.render_scale, slow ? 1.75f : 2.0f) << judged;
        EXPECT_EQ(q.good_time > 0, !slow) << judged;
    }
}

TEST(QualityStep, HundredSixtyFiveHertzBudgetFromFiveMillisecondFrames) {
    // Every tenth frame takes 5.3 ms (188.7 Hz, snapping to 165: budget 6.55 ms). The others
    // take `other`; a window judges three fast frames and 25 others.
    struct Case {
        float other;
        bool slow;
    };
    const Case cases[] = {
        {0.0066f, false},  // mean 6.46 ms: too slow for 240 Hz or for 188.7 Hz unsnapped
        {0.0070f, true},   // mean 6.82 ms
    };
    for (const auto& [other, slow] : cases) {
        QualityController q(2.0f, true);
        int frame = 0;
        const auto changes = run_until(q, 30.0f, [&](const QualityController&) {
            return frame++ % 10 == 0 ? 0.0053f : other;
        });
        EXPECT_EQ(!changes.empty(), slow) << other;
        if (slow && !changes.empty()) {
            EXPECT_EQ(changes[0].scale, 1.75f);
            EXPECT_LT(changes[0].clock, 2.0f);
        }
    }
}

TEST(QualityStep, DisabledOrFixedBoundsNeverChange) {
    QualityController fixed(1.0f, true);
    EXPECT_TRUE(run_until(fixed, 30.0f, 0.1f).empty());
    EXPECT_TRUE(run_until(fixed, 60.0f, 0.005f).empty());
    EXPECT_EQ(fixed.render_scale, 1.0f);

    QualityController bench(2.0f, false);
    EXPECT_TRUE(run_until(bench, 30.0f, 0.1f).empty());
    EXPECT_EQ(bench.render_scale, 2.0f);
    EXPECT_EQ(bench.sample_count, 0u);
}

// Frames of 25 ms at 60 Hz (the fastest recent frames still 16.7 ms) until a window steps down.
std::vector<Change> slow_until_step_down(QualityController& q) {
    std::vector<Change> down;
    const double give_up = q.clock + 5.0;
    for (int i = 0; i < 500 && down.empty() && q.clock < give_up; ++i) {
        down = run_until(q, q.clock + 0.01f, 0.025f);
    }
    return down;
}

TEST(QualityStep, NoReturnToASlowScaleWithinTwentySeconds) {
    QualityController q(2.0f, true);
    EXPECT_TRUE(run_until(q, 29.0f, HZ60).empty());
    const std::vector<Change> down = slow_until_step_down(q);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].scale, 1.75f);
    EXPECT_EQ(q.slow_scale, 2.0f);
    EXPECT_EQ(q.slow_time, down[0].clock);

    // Fast frames from here on: the climb back waits until 20 s after the step down.
    const auto up = run_until(q, down[0].clock + 25.0f, HZ60);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].scale, 2.0f);
    EXPECT_GE(up[0].clock - down[0].clock, 20.0f);
    EXPECT_LT(up[0].clock - down[0].clock, 20.6f);  // the next 30-frame window
}

TEST(QualityStep, ScalesBelowTheSlowOneNeedNoWait) {
    QualityController q(2.0f, true);
    run_until(q, 29.0f, HZ60);
    const std::vector<Change> down = slow_until_step_down(q);
    ASSERT_EQ(down.size(), 1u);
    // The window went to a display of scale 1.5 and came back: 1.5 -> 1.75 is allowed at once
    // (1 s of settling, then 3 s of fast windows), 1.75 -> 2.0 only 20 s after 2.0 was left.
    q.restart(1.5f);
    q.restart(2.0f);
    ASSERT_EQ(q.render_scale, 1.5f);
    const auto up = run_until(q, down[0].clock + 25.0, HZ60);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].scale, 1.75f);
    EXPECT_NEAR(up[0].clock - down[0].clock, 4.0, 0.6);
    EXPECT_EQ(up[1].scale, 2.0f);
    EXPECT_GE(up[1].clock - down[0].clock, 20.0);
    EXPECT_LT(up[1].clock - down[0].clock, 20.6);
}

TEST(QualityStep, StillJudgesAfterAWeek) {
    QualityController q(2.0f, true);
    q.clock = 7 * 24 * 3600.0;  // a week of frames; at this size an f32 clock no longer moves
    q.restart(2.0f);
    run_until(q, q.clock + 2.0, 1.0f / 165.0f);
    EXPECT_EQ(slow_until_step_down(q).size(), 1u);
}

TEST(QualityStep, SixtyHertzDisplaySettles) {
    // Above 1.5 every other frame misses the vertical blank; at 1.5 all make it.
    QualityController q(2.0f, true);
    int frame = 0;
    const auto changes = run_until(q, 60.0f, [&](const QualityController& c) {
        ++frame;
        return c.render_scale > 1.5f && frame % 2 == 0 ? 2 * HZ60 : HZ60;
    });
    // 2.0 -> 1.75 after the first window (1 s ignored, then 30 frames of 25 ms on average),
    // 1.5 after 1 s of settling and one more window; 1.75 is tried again only 20 s after it was
    // left (at the end of the first 0.5 s window from then on) and left again after one window.
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes[0].scale, 1.75f);
    EXPECT_NEAR(changes[0].clock, 1.75f, 0.05f);
    for (int i : {1, 3, 5}) {
        EXPECT_EQ(changes[i].scale, 1.5f) << i;
        EXPECT_NEAR(changes[i].clock - changes[i - 1].clock, 1.75f, 0.05f) << i;
    }
    for (int i : {2, 4}) {
        EXPECT_EQ(changes[i].scale, 1.75f) << i;
        EXPECT_GE(changes[i].clock - changes[i - 1].clock, 20.0f) << i;
        EXPECT_LT(changes[i].clock - changes[i - 1].clock, 20.55f) << i;
    }
}

TEST(QualityRestart, ClampsIntoNewBoundsAndMeasuresAgain) {
    QualityController q(2.0f, true);
    run_until(q, 29.0f, HZ60);
    ASSERT_EQ(slow_until_step_down(q).size(), 1u);
    ASSERT_EQ(q.render_scale, 1.75f);
    run_until(q, q.clock + 2.2f, HZ60);
    ASSERT_GT(q.good_time, 0);
    ASSERT_GT(q.window_count, 0u);

    q.restart(1.5f);
    EXPECT_EQ(q.max_scale, 1.5f);
    EXPECT_EQ(q.min_scale, 1.0f);
    EXPECT_EQ(q.render_scale, 1.5f);
    EXPECT_EQ(q.window_count, 0u);
    EXPECT_EQ(q.window_start, q.clock);
    EXPECT_EQ(q.good_time, 0);

    q.restart(3.0f);  // the scale stays where it was, below the raised upper bound
    EXPECT_EQ(q.max_scale, 2.0f);
    EXPECT_EQ(q.render_scale, 1.5f);
    // Nothing is judged in the second after a restart.
    const double start = q.clock;
    run_until(q, start + 0.95f, 0.025f);
    EXPECT_EQ(q.window_count, 0u);
    EXPECT_EQ(q.render_scale, 1.5f);
}

}  // namespace
}  // namespace korvanta
