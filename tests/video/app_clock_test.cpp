// The clock that follows the application's time, against decode threads of the tests' own: a
// scripted one that sleeps for given targets and the real decode loop on a trivial decoder.
#include <korvanta/video/app_clock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "manual_stall_time.h"

namespace korvanta {
namespace {

using namespace std::chrono_literals;

// Waits for each target in turn the way a decode thread presents frames, then records it.
class ScriptedDecoder {
public:
    ScriptedDecoder(AppVideoClock& clock, std::vector<double> targets)
        : thread_([this, &clock, targets = std::move(targets)] {
              for (double target : targets) {
                  const double now = clock.now();
                  if (now < target) {
                      clock.sleep_for(target - now);
                  }
                  std::lock_guard<std::mutex> guard(lock_);
                  done_.push_back(target);
              }
              clock.ended();
          }) {}
    ~ScriptedDecoder() { thread_.join(); }

    std::vector<double> done() {
        std::lock_guard<std::mutex> guard(lock_);
        return done_;
    }

private:
    std::mutex lock_;
    std::vector<double> done_;
    std::thread thread_;  // last: starts once the rest is built
};

TEST(AppVideoClock, EachAdvanceReturnsWithEveryTargetDueAndNoLaterOne) {
    const std::vector<double> targets = {0.0, 0.05, 0.1, 0.1, 0.2, 0.5, 0.55};
    struct Case {
        double time;
        std::size_t due;  // targets at or before `time`
    };
    const std::vector<Case> cases = {
        {0.0, 1}, {0.04, 1}, {0.05, 2}, {0.1, 4}, {0.1, 4}, {0.3, 5}, {0.549, 6}, {2.0, 7},
    };
    AppVideoClock clock(0.0);
    ScriptedDecoder decoder(clock, targets);
    for (const Case& c : cases) {
        EXPECT_TRUE(clock.advance(c.time, 5.0)) << "at " << c.time;
        const std::vector<double> done = decoder.done();
        EXPECT_EQ(done.size(), c.due) << "at " << c.time;
        EXPECT_TRUE(std::all_of(done.begin(), done.end(), [&](double t) { return t <= c.time; }))
            << "at " << c.time;
    }
}

TEST(AppVideoClock, TimeIsTheAppsAndASleepDoesNotOutlastItsTarget) {
    AppVideoClock clock(3.0);
    EXPECT_EQ(clock.now(), 3.0);
    std::promise<void> slept;
    std::thread sleeper([&] {
        clock.now();
        clock.sleep_for(0.5);
        slept.set_value();
    });
    std::future<void> woke = slept.get_future();
    ASSERT_TRUE(clock.advance(3.0, 5.0));   // the sleeper waits for 3.5
    EXPECT_TRUE(clock.advance(3.25, 5.0));  // and still does
    EXPECT_EQ(woke.wait_for(50ms), std::future_status::timeout);
    clock.advance(3.5, 0.0);
    EXPECT_EQ(woke.wait_for(5s), std::future_status::ready);
    sleeper.join();
    EXPECT_EQ(clock.now(), 3.5);
}

TEST(AppVideoClock, AdvanceGivesUpOnlyOnADecoderThatDoesNothingAtAll) {
    AppVideoClock clock(0.0);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(clock.advance(1.0, 0.2));  // nobody calls the clock
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 200ms);
    EXPECT_TRUE(clock.stalled());
}

// A thread that takes far longer than the stall time to reach its next picture, but keeps
// calling the clock on the way, is waited for: the wait depends on progress, not on speed. The
// test moves the real time itself, so a busy machine can't stretch a step past the window.
TEST(AppVideoClock, AdvanceWaitsForASlowDecoderThatKeepsGoing) {
    auto real = std::make_shared<test::ManualStallTime>();
    AppVideoClock clock(0.0, real);
    std::atomic<bool> presented{false};
    auto advanced = std::async(std::launch::async, [&] { return clock.advance(0.0, 1.0); });
    for (int step = 1; step <= 12; ++step) {  // 7.2 s of work against a 1 s window
        ASSERT_TRUE(real->await_wait(step, advanced)) << "gave up before step " << step;
        clock.progressed();
        real->pass(0.6);
    }
    std::thread presenter([&] {
        presented = true;
        clock.now();
        clock.sleep_for(1.0);  // the next picture, due later
    });
    EXPECT_TRUE(advanced.get());
    EXPECT_TRUE(presented.load());
    EXPECT_FALSE(clock.stalled());
    clock.interrupt();
    presenter.join();
}

TEST(AppVideoClock, InterruptWakesTheSleeperForGood) {
    AppVideoClock clock(0.0);
    std::promise<void> slept;
    std::thread sleeper([&] {
        clock.now();
        clock.sleep_for(100.0);
        clock.sleep_for(100.0);  // returns at once after the interrupt
        slept.set_value();
    });
    ASSERT_TRUE(clock.advance(0.0, 5.0));  // the sleeper is asleep
    clock.interrupt();
    EXPECT_EQ(slept.get_future().wait_for(5s), std::future_status::ready);
    sleeper.join();
    EXPECT_TRUE(clock.advance(1.0, 5.0));
}

// One picture per sample at the sample's time.
class PlainDecoder final : public VideoDecoder {
public:
    void decode(const VideoSample& sample, PictureSink& sink) override {
        static const std::uint8_t luma[4] = {1, 2, 3, 4};
        static const std::uint8_t chroma[1] = {5};
        sink.take(DecodedPicture{.luma = {luma, 2},
                                 .chroma_u = {chroma, 1},
                                 .chroma_v = {chroma, 1},
                                 .pts = sample.pts,
                                 .width = 2,
                                 .height = 2});
    }
    void flush(PictureSink&) override {}
};

// The real decode thread on a 30 pictures per second loop of 1 s, its clock stepped as a
// capture steps it (1/60 s a frame, from 10 s): after each step the latest picture is the one
// due then, in any run.
TEST(AppVideoClock, TheDecodeThreadShowsThePictureOfTheAppsTime) {
    VideoTrack track;
    for (int i = 0; i < 30; ++i) {
        track.samples.push_back(VideoSample{.bytes = {1}, .pts = i / 30.0, .sync = 1});
    }
    track.clip_duration = 1.0;
    track.frame_duration = 1.0 / 30;
    const double start = 10.0;
    auto clock = std::make_shared<AppVideoClock>(start);
    DecodeEnv env{.make_decoder = [](const VideoTrack&) -> Result<std::unique_ptr<VideoDecoder>> {
                      return std::unique_ptr<VideoDecoder>(std::make_unique<PlainDecoder>());
                  },
                  .clock = clock};
    auto shared = start_video(track, env);
    ASSERT_TRUE(static_cast<bool>(shared));
    std::uint64_t consumed = 0;
    double shown = -1;
    for (int frame = 0; frame <= 150; ++frame) {
        const double elapsed = frame / 60.0;
        ASSERT_TRUE(clock->advance(start + elapsed, 5.0)) << "frame " << frame;
        if (auto picture = take_video_frame(**shared, consumed)) {
            shown = picture->pts;
            return_video_frame(**shared, std::move(*picture));
        }
        // The latest of the pictures every 1/30 s, passes one after another, due by now.
        double due = -1;
        for (int k = 0; k < 90; ++k) {
            const double pts = (k % 30) / 30.0 + (k / 30) * 1.0;
            if (start + pts <= start + elapsed) {
                due = pts;
            }
        }
        EXPECT_EQ(shown, due) << "frame " << frame;
    }
    // Stopping ends the thread although the time stands still.
    (*shared)->stop.store(1);
    clock->interrupt();
    for (int i = 0; i < 500 && shared->use_count() > 1; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(shared->use_count(), 1);
}

}  // namespace
}  // namespace korvanta
