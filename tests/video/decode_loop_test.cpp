// The decode loop on a scripted decoder and a clock that only moves when the loop sleeps.
#include <korvanta/video/playback.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace korvanta {
namespace {

// One frame the fake renderer collected: its clip time, its sequence number and the clock time it
// was seen.
struct Published {
    double pts;
    std::uint64_t sequence;
    double at;  // clock time of publishing
};

// Time stands still except in sleeps (and where a test moves it). Every reading of the clock
// comes right before a frame is presented, so it also collects the frame presented before it,
// the way the renderer would.
class FakeClock final : public VideoClock {
public:
    // Collecting first means the frame the loop presented last is recorded at t before any later
    // sleep moves it, so its at is the clock time it went out.
    double now() override {
        collect();
        return t;
    }
    // Moves t by exactly the requested time, so each sleep ends right on its target; on_sleep runs
    // after t has moved, and every duration is kept for the tests.
    void sleep_for(double seconds) override {
        sleeps.push_back(seconds);
        t += seconds;
        if (on_sleep) {
            on_sleep();
        }
    }
    // Takes at most one frame, only one newer than consumed, and returns its buffers to the pool;
    // a clock without shared, as in the VideoFrames tests, collects nothing.
    void collect() {
        if (shared == nullptr) {
            return;
        }
        if (auto frame = take_video_frame(*shared, consumed)) {
            published.push_back({frame->pts, frame->sequence, t});
            return_video_frame(*shared, std::move(*frame));
        }
    }

    // Starting at 100 keeps clock time apart from clip time: a frame of time p presented on time
    // is seen at 100 + p.
    double t = 100.0;
    std::vector<double> sleeps;
    std::function<void()> on_sleep;
    VideoShared* shared = nullptr;
    std::uint64_t consumed = 0;
    std::vector<Published> published;
};

// One 2 x 2 picture per sample, at the sample's time, `delay` samples late; the held ones come
// out of the flush. A sample whose first byte is 0 gives no picture.
class FakeDecoder final : public VideoDecoder {
public:
    FakeDecoder(std::size_t delay, int* decodes, std::function<void()> on_decode)
        : delay_(delay), decodes_(decodes), on_decode_(std::move(on_decode)) {}

    // Counts and runs the hook before looking at the sample, so samples without a picture count
    // too.
    void decode(const VideoSample& sample, PictureSink& sink) override {
        if (decodes_ != nullptr) {
            ++*decodes_;
        }
        if (on_decode_) {
            on_decode_();
        }
        if (sample.bytes.empty() || sample.bytes[0] == 0) {
            return;
        }
        held_.push_back(sample.pts);
        // Emits in decode order, not time order: with delay 3 and times 0.0, 0.1, 0.3, 0.2, 0.4,
        // decodes give 0.0 and 0.1 and the flush gives 0.3, 0.2, 0.4, which the loop must put back
        // in order.
        if (held_.size() > delay_) {
            emit(sink, held_.front());
            held_.erase(held_.begin());
        }
    }
    void flush(PictureSink& sink) override {
        for (double pts : held_) {
            emit(sink, pts);
        }
        held_.clear();
    }

private:
    // The planes are static, 2 x 2 luma at stride 2 and 1 x 1 chroma at stride 1, so every picture
    // points at the same bytes and the loop must copy them.
    static void emit(PictureSink& sink, double pts) {
        static const std::uint8_t luma[4] = {1, 2, 3, 4};
        static const std::uint8_t u[1] = {5};
        static const std::uint8_t v[1] = {6};
        sink.take(DecodedPicture{.luma = {luma, 2},
                                 .chroma_u = {u, 1},
                                 .chroma_v = {v, 1},
                                 .pts = pts,
                                 .width = 2,
                                 .height = 2});
    }

    std::size_t delay_;
    std::vector<double> held_;
    int* decodes_;  // counts decode calls when set
    std::function<void()> on_decode_;
};

class DecodeLoop : public ::testing::Test {
protected:
    // Points the clock at the state the loop publishes to, so each now() call collects what the
    // loop has presented.
    void SetUp() override { clock->shared = shared.get(); }

    static VideoTrack track_of(const std::vector<double>& times, double clip_duration) {
        VideoTrack track;
        for (double pts : times) {
            track.samples.push_back(VideoSample{.bytes = {1}, .pts = pts, .sync = 1});
        }
        track.clip_duration = clip_duration;
        // Spreads the duration over the samples, or uses 1/30 s with no samples or no positive
        // duration: 0.8 s over 8 samples gives 0.1.
        track.frame_duration = times.empty() || clip_duration <= 0
                                   ? 1.0 / 30
                                   : clip_duration / static_cast<double>(times.size());
        return track;
    }

    // Gives no picture for any sample.
    struct SilentDecoder final : VideoDecoder {
        void decode(const VideoSample&, PictureSink&) override {}
        void flush(PictureSink&) override {}
    };

    // Runs the loop on this thread; with `loop`, stops when pass `stop_at_pass` (1-based) begins.
    void run(const VideoTrack& track, bool loop, int stop_at_pass = 0) {
        shared->loop.store(loop ? 1 : 0);
        DecodeEnv env{
            .make_decoder = [&](const VideoTrack&) -> Result<std::unique_ptr<VideoDecoder>> {
                // Counts each decoder the loop asks for; the stop flag is set before that pass
                // decodes anything, which is why a stop at pass 3 leaves exactly two passes of
                // frames in LoopsContinueTimeAndSequence.
                ++passes;
                if (passes == stop_at_pass) {
                    shared->stop.store(1);
                }
                // The same error comes back on every pass while decoder_error is set.
                if (decoder_error) {
                    return Error{*decoder_error};
                }
                if (silent_after_first_pass && passes > 1) {
                    return std::unique_ptr<VideoDecoder>(std::make_unique<SilentDecoder>());
                }
                return std::unique_ptr<VideoDecoder>(
                    std::make_unique<FakeDecoder>(delay, &decodes, on_decode));
            },
            .clock = clock,
        };
        // Runs on the test thread and returns when the loop ends; the final collect records the
        // last frame presented, which no later now() call would.
        decode_loop(track, shared, env);
        clock->collect();
    }

    std::shared_ptr<VideoShared> shared = std::make_shared<VideoShared>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::size_t delay = 0;
    int passes = 0;
    int decodes = 0;
    std::function<void()> on_decode;
    std::optional<std::string> decoder_error;
    bool silent_after_first_pass = false;
};

TEST_F(DecodeLoop, PresentsInTimeOrderAtEachFramesTime) {
    // Times arrive out of order yet go out sorted, with sequences 1 to 8 and each at 100 plus its
    // time, so time 0 lines up with the clock's starting time.
    run(track_of({0.2, 0.0, 0.1, 0.4, 0.3, 0.6, 0.5, 0.7}, 0.8), false);
    ASSERT_EQ(clock->published.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(clock->published[i].pts, 0.1 * static_cast<double>(i)) << i;
        EXPECT_EQ(clock->published[i].sequence, i + 1);
        EXPECT_NEAR(clock->published[i].at, 100.0 + 0.1 * static_cast<double>(i), 1e-9);
    }
    EXPECT_EQ(shared->published.load(), 8u);
    EXPECT_FALSE(shared->has_error());
}

TEST_F(DecodeLoop, PicturesHeldByTheDecoderComeOutOfTheFlushInOrder) {
    delay = 3;
    run(track_of({0.0, 0.1, 0.3, 0.2, 0.4}, 0.5), false);
    ASSERT_EQ(clock->published.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(clock->published[i].pts, 0.1 * static_cast<double>(i)) << i;
    }
}

TEST_F(DecodeLoop, LoopsContinueTimeAndSequence) {
    // Four samples in a clip declared 4 s long: the second pass shifts every time by 4.0 and its
    // sequences run on from 5.
    run(track_of({0.0, 0.1, 0.2, 0.3}, 4.0), true, 3);
    ASSERT_EQ(clock->published.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(clock->published[i].sequence, i + 1);
    }
    // The second pass starts one clip duration after the first.
    EXPECT_DOUBLE_EQ(clock->published[4].pts, 4.0);
    EXPECT_NEAR(clock->published[4].at - clock->published[0].at, 4.0, 1e-9);
    EXPECT_FALSE(shared->has_error());
}

TEST_F(DecodeLoop, AClipWithoutDurationStepsByOneFrame) {
    std::vector<double> times;
    for (int i = 0; i < 120; ++i) {
        times.push_back(i / 30.0);
    }
    // The first run stops as pass 2 begins, leaving all 120 frames of pass 1; the second run
    // reuses the shared state, clock and consumed count, with only the stop flag and pass counter
    // reset.
    run(track_of(times, 0.0), true, 2);
    ASSERT_EQ(clock->published.size(), 120u);
    shared->stop.store(0);
    passes = 0;
    run(track_of(times, 0.0), true, 3);
    // Pass two's first frame (time 0) lands one frame duration later.
    ASSERT_GE(clock->published.size(), 121u);
    EXPECT_DOUBLE_EQ(clock->published[120].pts, 1.0 / 30);
}

TEST_F(DecodeLoop, NegativeTimesAreNotWaitedFor) {
    // Both negative times are due at once and only 0.1 is waited for, so time 0, not the first
    // sample, lines up with the clock's starting time.
    run(track_of({-0.5, -0.2, 0.1}, 0.3), false);
    ASSERT_EQ(clock->published.size(), 3u);
    EXPECT_DOUBLE_EQ(clock->published[0].pts, -0.5);
    ASSERT_EQ(clock->sleeps.size(), 1u);
    EXPECT_NEAR(clock->sleeps[0], 0.1, 1e-12);
}

TEST_F(DecodeLoop, AStopDuringASleepStillPublishesThatFrame) {
    // The first sleep sets stop; the frame that sleep waited for still goes out, but none after
    // it.
    clock->on_sleep = [this] { shared->stop.store(1); };
    run(track_of({0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, 0.8), false);
    // The fifth decode presents 0.0 at once; the sixth presents 0.1 after the stopped sleep.
    EXPECT_EQ(decodes, 6);
    EXPECT_EQ(shared->published.load(), 2u);
    ASSERT_EQ(clock->published.size(), 2u);
    EXPECT_DOUBLE_EQ(clock->published[1].pts, 0.1);
}

TEST_F(DecodeLoop, FramesThatAreLateGoOutAtOnceAndNoneIsDropped) {
    // Every decode moves the clock 0.25 s while frames are 0.1 s apart, so each target has passed
    // before its frame is presented.
    on_decode = [this] { clock->t += 0.25; };  // decoding is slower than the clip
    run(track_of({0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, 0.8), false);
    ASSERT_EQ(clock->published.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(clock->published[i].pts, 0.1 * static_cast<double>(i));
    }
    EXPECT_TRUE(clock->sleeps.empty());
}

TEST_F(DecodeLoop, FailuresPublishAnErrorText) {
    decoder_error = "OpenH264 Initialize failed with code 1";
    // The decoder's error text is published as is, and the loop ends with nothing published
    // although looping is on.
    run(track_of({0.0}, 0.1), true);
    EXPECT_EQ(shared->error(), decoder_error);
    EXPECT_EQ(shared->published.load(), 0u);

    auto blank = track_of({0.0, 0.1}, 0.2);
    for (VideoSample& s : blank.samples) {
        s.bytes = {0};
    }
    // A fresh state, with the clock pointed at it, so the first error does not carry over; passes
    // is not reset, so 2 means one decoder in each run.
    shared = std::make_shared<VideoShared>();
    clock->shared = shared.get();
    decoder_error.reset();
    run(blank, true);
    EXPECT_EQ(shared->error(), std::optional<std::string>("no frame decoded"));
    EXPECT_EQ(passes, 2);  // ended after the first empty pass
}

TEST_F(DecodeLoop, KeepsLoopingWhenALaterPassPresentsNothing) {
    // Passes 2 and 3 present nothing, yet unlike the empty first pass above this ends only at the
    // stop set as pass 4 begins, with no error.
    silent_after_first_pass = true;
    run(track_of({0.0, 0.1}, 0.2), true, 4);
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(shared->published.load(), 2u);
    EXPECT_FALSE(shared->has_error());
}

TEST(VideoFrames, CopyKeepsTheOddRowAndColumnOfChroma) {
    VideoShared shared;
    // 5 x 3: luma rows of stride 8; chroma 3 x 2 at stride 4. The last chroma row starts at
    // byte 4, so the plane spans ceil(3 / 2) rows = 8 bytes.
    std::vector<std::uint8_t> luma(24);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        luma[i] = static_cast<std::uint8_t>(i);
    }
    const std::uint8_t u[8] = {10, 11, 12, 0, 13, 14, 15, 0};
    const std::uint8_t v[8] = {20, 21, 22, 0, 23, 24, 25, 0};
    const DecodedPicture picture{.luma = {luma, 8},
                                 .chroma_u = {u, 4},
                                 .chroma_v = {v, 4},
                                 .pts = 0.5,
                                 .width = 5,
                                 .height = 3};
    std::vector<VideoFrame> reorder;
    // The offset 2.0 is added to the picture's 0.5, giving 2.5.
    copy_picture(shared, 2.0, picture, reorder);
    ASSERT_EQ(reorder.size(), 1u);
    const VideoFrame& f = reorder[0];
    // Luma rows are packed to the width, 0 to 4, 8 to 12 and 16 to 20, dropping the stride's
    // padding.
    EXPECT_EQ(f.luma, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 16, 17, 18, 19,
                                                 20}));
    // U and V come out interleaved, three pairs per row over two rows, keeping the odd third
    // column and the odd second row.
    EXPECT_EQ(f.chroma, (std::vector<std::uint8_t>{10, 20, 11, 21, 12, 22, 13, 23, 14, 24, 15,
                                                   25}));
    EXPECT_DOUBLE_EQ(f.pts, 2.5);
    EXPECT_EQ(f.width, 5u);
    EXPECT_EQ(f.height, 3u);
}

TEST(VideoFramesDeathTest, APlaneShorterThanThePictureIsFatal) {
    VideoShared shared;
    std::vector<std::uint8_t> luma(24);
    // height x stride / 2 = 6 bytes: one byte short of the last chroma row.
    const std::uint8_t chroma[6] = {};
    const DecodedPicture picture{.luma = {luma, 8},
                                 .chroma_u = {chroma, 4},
                                 .chroma_v = {chroma, 4},
                                 .width = 5,
                                 .height = 3};
    std::vector<VideoFrame> reorder;
    EXPECT_DEATH(copy_picture(shared, 0.0, picture, reorder), "shorter");
}

TEST(VideoFrames, PresentReturnsTheReplacedFrameToThePoolUpToThree) {
    FakeClock clock;
    VideoShared shared;
    std::uint64_t presented = 0;
    VideoFrame first;
    first.luma.assign(1000, 7);
    const std::uint8_t* first_plane = first.luma.data();
    // The first present replaces nothing; the second replaces first, whose buffers become the one
    // spare.
    present_frame(shared, std::move(first), presented, 0.0, clock);
    present_frame(shared, VideoFrame{}, presented, 0.0, clock);
    ASSERT_EQ(shared.spare_count(), 1u);

    // The spare's buffer is what the next copy fills.
    std::vector<VideoFrame> reorder;
    const std::uint8_t pixel[4] = {9, 9, 9, 9};
    copy_picture(shared, 0.0,
                 DecodedPicture{.luma = {pixel, 2}, .chroma_u = {pixel, 1},
                                .chroma_v = {pixel, 1}, .width = 2, .height = 2},
                 reorder);
    // The copy reuses the spare's 1000-byte luma vector; shrinking a vector keeps its storage, so
    // the data pointer is unchanged.
    EXPECT_EQ(reorder[0].luma.data(), first_plane);
    EXPECT_EQ(shared.spare_count(), 0u);

    for (int i = 0; i < 3; ++i) {
        shared.give_spare(VideoFrame{});
    }
    // Three spares already held: neither the frame this replaces nor a spare given directly raises
    // the count past 3; published counts the three presents.
    present_frame(shared, VideoFrame{}, presented, 0.0, clock);
    EXPECT_EQ(shared.spare_count(), 3u);
    shared.give_spare(VideoFrame{});
    EXPECT_EQ(shared.spare_count(), 3u);
    EXPECT_EQ(shared.published.load(), 3u);
}

TEST(VideoFrames, TheRendererTakesOnlyNewerFrames) {
    FakeClock clock;
    VideoShared shared;
    std::uint64_t consumed = 0;
    // Nothing published yet, so nothing is taken; after one present consumed moves to its sequence
    // 1, and the same frame is not taken twice.
    EXPECT_FALSE(take_video_frame(shared, consumed));
    std::uint64_t presented = 0;
    VideoFrame frame_in;
    frame_in.pts = 0.25;
    present_frame(shared, std::move(frame_in), presented, 0.0, clock);
    auto frame = take_video_frame(shared, consumed);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->sequence, 1u);
    EXPECT_EQ(consumed, 1u);
    EXPECT_FALSE(take_video_frame(shared, consumed));
}

// Run under ThreadSanitizer: the detached thread against a renderer on this thread.
TEST(VideoThread, HandsFramesToTheRendererAcrossLoops) {
    VideoTrack track;
    for (int i = 0; i < 20; ++i) {
        track.samples.push_back(VideoSample{.bytes = {1}, .pts = i * 0.001, .sync = 1});
    }
    // 20 samples 1 ms apart in a 0.02 s clip, so each pass is short and the thread loops many
    // times.
    track.clip_duration = 0.02;
    // The detached thread may outlive this test: it must own everything it uses.
    DecodeEnv env = software_decode_env();
    // The lambda captures nothing, so the detached thread holds no reference into this test's
    // stack.
    env.make_decoder = [](const VideoTrack&) -> Result<std::unique_ptr<VideoDecoder>> {
        return std::unique_ptr<VideoDecoder>(std::make_unique<FakeDecoder>(0, nullptr, nullptr));
    };
    auto shared = start_video(std::move(track), env);
    ASSERT_TRUE(shared.ok()) << shared.error();
    std::uint64_t consumed = 0;
    std::uint64_t last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // consumed is the sequence of the last frame taken, so reaching 60 takes at least three passes
    // of 20; frames may be skipped, but sequences must rise.
    while (consumed < 60 && std::chrono::steady_clock::now() < deadline) {
        if (auto frame = take_video_frame(**shared, consumed)) {
            EXPECT_GT(frame->sequence, last);
            last = frame->sequence;
            return_video_frame(**shared, std::move(*frame));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_GE(consumed, 60u);
    (*shared)->stop.store(1);
}

}  // namespace
}  // namespace korvanta
