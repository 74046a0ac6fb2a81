// Frame statistics and the pass timer's arithmetic: summaries, the "[stats]" line, and the record
// a frame's timestamps give.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include <korvanta/stats.h>
#include <korvanta/timer.h>

namespace korvanta {
namespace {

using std::chrono::milliseconds;

TEST(Summarize, KnownSeries) {
    struct Case {
        std::vector<double> values;
        Summary want;
    };
    // An empty series gives all zeros. The cases fit the nearest-rank rule, taking the
    // ceil(p·n)-th smallest value: with 20 values, p95 is the ceil(19) = 19th and p99 the
    // ceil(19.8) = 20th.
    const Case cases[] = {
        {{}, {0, 0, 0, 0, 0, 0}},
        {{4, 1, 3, 2}, {.mean = 2.5, .count = 4, .max = 4, .p50 = 2, .p95 = 4, .p99 = 4}},
        // p99 of ten values is the largest; p50 the fifth.
        {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         {.mean = 5.5, .count = 10, .max = 10, .p50 = 5, .p95 = 10, .p99 = 10}},
        {{7}, {.mean = 7, .count = 1, .max = 7, .p50 = 7, .p95 = 7, .p99 = 7}},
        // 20 values: p95 is the 19th, p99 the 20th.
        {{20, 1, 19, 2, 18, 3, 17, 4, 16, 5, 15, 6, 14, 7, 13, 8, 12, 9, 11, 10},
         {.mean = 10.5, .count = 20, .max = 20, .p50 = 10, .p95 = 19, .p99 = 20}},
    };
    for (const Case& c : cases) {
        // Works on a copy, because summarize sorts its argument in place.
        std::vector<double> v = c.values;
        const Summary s = summarize(v);
        EXPECT_DOUBLE_EQ(s.mean, c.want.mean) << c.values.size();
        EXPECT_EQ(s.count, c.want.count);
        EXPECT_EQ(s.max, c.want.max);
        EXPECT_EQ(s.p50, c.want.p50);
        EXPECT_EQ(s.p95, c.want.p95);
        EXPECT_EQ(s.p99, c.want.p99);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << "sorted in place";
    }
}

TEST(Summarize, NanSortsLastInTotalOrder) {
    // NaN sorts after every number, so it becomes the max. The p50 of three values is the 2nd,
    // which is 2.
    std::vector<double> v = {std::numeric_limits<double>::quiet_NaN(), 2, -1};
    const Summary s = summarize(v);
    EXPECT_EQ(v[0], -1);
    EXPECT_EQ(v[1], 2);
    EXPECT_TRUE(std::isnan(s.max));
    EXPECT_EQ(s.p50, 2);
}

// Each test starts its one-second period at t0 by calling compose_report once.
class StatsLine : public ::testing::Test {
protected:
    StatsInstant t0 = StatsInstant{} + std::chrono::seconds(100);
    FrameStats stats;

    void SetUp() override { ASSERT_FALSE(stats.compose_report(t0)) << "the first call only starts the clock"; }
};

// The present intervals are the gaps between recorded frame times, here all 100 ms. After a line,
// the series are cleared for the next period.
TEST_F(StatsLine, CpuAcquireAndPresent) {
    const double cpu[] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        stats.record_frame(t0 + milliseconds(100 * (i + 1)), cpu[i], 0.5);
    }
    EXPECT_EQ(stats.compose_report(t0 + milliseconds(1000)),
              "[stats] 4 frames | cpu 2.50 ms (p95 4.00) | acquire 0.50 ms | present 100.00 ms "
              "(p95 100.00)");
    EXPECT_TRUE(stats.cpu.empty());
    EXPECT_TRUE(stats.present.empty());
}

TEST_F(StatsLine, OneFrameHasAnEmptyPresentSeries) {
    // With a single frame there is no present interval, so present shows zeros. The cpu time is
    // shown with two decimals: 1.234 prints as 1.23.
    stats.record_frame(t0 + milliseconds(5), 1.234, 0);
    EXPECT_EQ(stats.compose_report(t0 + milliseconds(1500)),
              "[stats] 1 frames | cpu 1.23 ms (p95 1.23) | acquire 0.00 ms | present 0.00 ms "
              "(p95 0.00)");
}

TEST_F(StatsLine, NotYetASecondKeepsTheSeries) {
    stats.record_frame(t0 + milliseconds(5), 1, 0);
    // Under a second since the period began, nothing prints and the samples stay. At exactly 1000
    // ms a line comes out.
    EXPECT_FALSE(stats.compose_report(t0 + milliseconds(999)));
    EXPECT_EQ(stats.cpu.size(), 1u);
    // A clock that reads earlier than the last line prints nothing either.
    EXPECT_FALSE(stats.compose_report(t0 - milliseconds(5000)));
    EXPECT_TRUE(stats.compose_report(t0 + milliseconds(1000)));
}

TEST_F(StatsLine, GpuPartAndPassList) {
    stats.record_frame(t0 + milliseconds(10), 2, 0);
    // Records are pushed directly, and they need not match the frame count. Busy averages to (0.1
    // + 1.0) / 2 = 0.55, and its p95 of two values is 1.0. Span averages to (0.2 + 1.5) / 2 =
    // 0.85. Chrome averages to 0.126, shown as 0.13.
    stats.records.push_back({.passes = {{"chrome", 0.1}}, .busy = 0.1, .span = 0.2});
    stats.records.push_back({.passes = {{"chrome", 0.152}, {"blur", 1.0}}, .busy = 1.0, .span = 1.5});
    const auto line = stats.compose_report(t0 + milliseconds(2000));
    // Passes in name order; the same name in two records makes one list of two values.
    EXPECT_EQ(line, "[stats] 1 frames | cpu 2.00 ms (p95 2.00) | acquire 0.00 ms | gpu 0.55 ms "
                    "(p95 1.00, span 0.85) | present 0.00 ms (p95 0.00)\n        passes: blur "
                    "1.00 chrome 0.13");
    EXPECT_TRUE(stats.records.empty());
    // The next period has no records: no gpu part, no pass list, although the keys stay.
    stats.record_frame(t0 + milliseconds(2010), 2, 0);
    // The last frame time survives the report, so this interval runs from t0 + 10 to t0 + 2010 ms,
    // which is 2000 ms.
    EXPECT_EQ(stats.compose_report(t0 + milliseconds(3000)),
              "[stats] 1 frames | cpu 2.00 ms (p95 2.00) | acquire 0.00 ms | present 2000.00 ms "
              "(p95 2000.00)");
}

TEST_F(StatsLine, SkippedFrames) {
    stats.skipped = 3;
    // The skipped count is added at the end of the line and reset to zero afterwards.
    const auto line = stats.compose_report(t0 + milliseconds(1000));
    EXPECT_EQ(line, "[stats] 0 frames | cpu 0.00 ms (p95 0.00) | acquire 0.00 ms | present 0.00 ms "
                    "(p95 0.00) | skipped 3");
    EXPECT_EQ(stats.skipped, 0u);
}

TEST(FrameStats, PresentIntervalOfAnEarlierClockIsZero) {
    FrameStats stats;
    const StatsInstant t = StatsInstant{} + std::chrono::seconds(5);
    stats.record_frame(t, 1, 0);
    // A frame time earlier than the previous one records 0 instead of a negative interval, but it
    // still becomes the new reference: from t − 3 to t + 7 is 10 ms.
    stats.record_frame(t - milliseconds(3), 1, 0);
    stats.record_frame(t + milliseconds(7), 1, 0);
    ASSERT_EQ(stats.present.size(), 2u);
    EXPECT_EQ(stats.present[0], 0);
    EXPECT_DOUBLE_EQ(stats.present[1], 10);
}

// Timestamps come in begin/end pairs, one pair per pass, and period converts ticks to nanoseconds,
// so results are in milliseconds: 500 ticks × 1 gives 0.0005. A begin of 0 marks an unwritten
// pass. A pass with end ≤ begin is dropped, and with no pass left there is no record. Busy is the
// length of the union, span runs from the first begin to the last end, and each pass is credited
// only with what it adds beyond earlier passes.
TEST(FrameRecord, TimestampCases) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> ts;
        std::vector<std::string> names;
        double period;
        bool has_record;
        std::vector<std::pair<std::string, double>> passes;
        double busy, span;
    };
    const Case cases[] = {
        {"one pass", {1000, 1500}, {"chrome"}, 1.0, true, {{"chrome", 0.0005}}, 0.0005, 0.0005},
        {"overlap counts once", {100, 200, 150, 300}, {"A", "B"}, 1.0, true,
         {{"A", 0.0001}, {"B", 0.0001}}, 0.0002, 0.0002},
        {"same name sums", {100, 200, 300, 350}, {"x", "x"}, 1.0, true, {{"x", 0.00015}}, 0.00015,
         0.00025},
        {"period scales", {10, 30}, {"p"}, 2.5, true, {{"p", 0.00005}}, 0.00005, 0.00005},
        {"unwritten begin ignored", {0, 500, 100, 400}, {"a", "b"}, 1.0, true, {{"b", 0.0003}},
         0.0003, 0.0003},
        {"only pass unwritten", {0, 500}, {"a"}, 1.0, false, {}, 0, 0},
        {"end before begin", {500, 100}, {"a"}, 1.0, false, {}, 0, 0},
        {"zero length", {700, 700}, {"a"}, 1.0, false, {}, 0, 0},
        {"gap between passes", {100, 200, 400, 500}, {"a", "b"}, 1.0, true,
         {{"a", 0.0001}, {"b", 0.0001}}, 0.0002, 0.0004},
        // A pass inside an earlier one adds nothing of its own.
        {"nested", {100, 500, 200, 300}, {"outer", "inner"}, 1.0, true,
         {{"outer", 0.0004}, {"inner", 0.0}}, 0.0004, 0.0004},
    };
    // One scratch buffer serves every case, so leftovers from an earlier call must not change a
    // result.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> scratch;
    for (const Case& c : cases) {
        const auto r = frame_record(c.ts, c.names, c.period, scratch);
        ASSERT_EQ(r.has_value(), c.has_record) << c.what;
        if (!r) {
            continue;
        }
        ASSERT_EQ(r->passes.size(), c.passes.size()) << c.what;
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            EXPECT_EQ(r->passes[i].first, c.passes[i].first) << c.what;
            EXPECT_NEAR(r->passes[i].second, c.passes[i].second, 1e-12) << c.what;
        }
        EXPECT_NEAR(r->busy, c.busy, 1e-12) << c.what;
        EXPECT_NEAR(r->span, c.span, 1e-12) << c.what;
    }
}

}  // namespace
}  // namespace korvanta
