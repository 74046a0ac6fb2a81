// The runner's statistics and timer on the real device: which runs have them, the timer's hooks in
// the frame, and the headless run's order of start-up and banner.
#include <gtest/gtest.h>

#include <filesystem>

#include <korvanta/headless.h>
#include <korvanta/runner.h>

#include "../gpu/gpu_fixture.h"

namespace korvanta {
namespace {

// An application that prints when it is built and times its finish pass as "chrome".
class TimedApp final : public Application {
public:
    void restart_quality(float) override {}
    void resize(gpu::GpuContext&, const FrameSize&) override {}
    // Keeps the runner so finish can reach its timer. Until the first update, finish records no
    // timestamps.
    void update(Runner& runner) override { runner_ = &runner; }
    void record_scene(gpu::GpuContext&, WGPUCommandEncoder) override {}
    bool has_upscale() const override { return false; }
    void draw_upscale(WGPURenderPassEncoder) override {}
    // One clear-and-store pass on the target, named "chrome" in the timer's records when a timer
    // exists.
    void finish(WGPUCommandEncoder encoder, WGPUTextureView target) override {
        WGPURenderPassColorAttachment c{};
        c.view = target;
        c.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        c.loadOp = WGPULoadOp_Clear;
        c.storeOp = WGPUStoreOp_Store;
        WGPURenderPassDescriptor rd{};
        rd.colorAttachmentCount = 1;
        rd.colorAttachments = &c;
        std::optional<WGPUPassTimestampWrites> ts;
        if (runner_ && runner_->timer) {
            ts = runner_->timer->pass_timestamps("chrome");
        }
        // ts lives until the end of finish, so the pointer stays valid through BeginRenderPass.
        rd.timestampWrites = ts ? &*ts : nullptr;
        // The pass is ended at once: it only clears the target and carries the timestamp writes.
        const gpu::GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder, &rd));
        wgpuRenderPassEncoderEnd(pass.get());
    }

private:
    Runner* runner_ = nullptr;
};

// The factory writes "app built" to stderr, which lets the banner test check the order of
// start-up.
RunnerConfig timed_config() {
    RunnerConfig config;
    config.make_app = [](AppServices&) -> std::unique_ptr<Application> {
        print_err("app built");
        return std::make_unique<TimedApp>();
    };
    return config;
}

// Two frames of 16 by 8 at scale 1 with no warm-up. stats decides whether a capture or windowed
// run measures.
RunOptions options_for(RunMode::Kind kind, bool stats) {
    RunOptions o;
    o.mode.kind = kind;
    o.mode.frames = 2;
    o.mode.path = "unused.png";
    o.warmup = 0;
    o.width = 16;
    o.height = 8;
    o.scale = 1;
    o.stats = stats;
    o.reduced_motion = true;  // no watcher thread in a test
    return o;
}

TEST(RunnerStats, WhichRunsMeasure) {
    const RunnerConfig config = timed_config();
    const FrameSize size = FrameSize::make(16, 8, 1, config);
    struct Case {
        RunMode::Kind kind;
        bool stats;
        bool measured;
    };
    // A bench measures even without stats, while a capture or windowed run measures only with
    // stats set.
    for (const Case c : {Case{RunMode::Bench, false, true}, Case{RunMode::Capture, false, false},
                         Case{RunMode::Capture, true, true}, Case{RunMode::Windowed, true, true},
                         Case{RunMode::Windowed, false, false}}) {
        // A fresh runner and context for each case.
        Runner r = Runner::start(config, options_for(c.kind, c.stats),
                                 gpu::testing::make_context(), size, true);
        EXPECT_EQ(r.stats.has_value(), c.measured) << int(c.kind) << c.stats;
        // The timer exists exactly when the run measures, on a device that writes timestamps.
        EXPECT_EQ(r.timer != nullptr, c.measured) << "lavapipe has timestamps";
    }
}

TEST(RunnerStats, AnIdleUpdateCountsAsSkipped) {
    const RunnerConfig config = timed_config();
    Runner r = Runner::start(config, options_for(RunMode::Bench, false),
                             gpu::testing::make_context(), FrameSize::make(16, 8, 1, config), true);
    // An idle request makes update answer Idle and count the frame as skipped, twice here. A
    // render update then leaves the count at 2.
    r.idle_requested = true;
    EXPECT_EQ(r.update(0, 0), RedrawMode::Idle);
    EXPECT_EQ(r.update(0.1, 0.1f), RedrawMode::Idle);
    EXPECT_EQ(r.stats->skipped, 2u);
    r.idle_requested = false;
    EXPECT_EQ(r.update(0.2, 0.1f), RedrawMode::Render);
    EXPECT_EQ(r.stats->skipped, 2u);
}

TEST(RunnerStats, TimedPassesReachTheStatistics) {
    const RunnerConfig config = timed_config();
    Runner r = Runner::start(config, options_for(RunMode::Bench, false),
                             gpu::testing::make_context(), FrameSize::make(16, 8, 1, config), true);
    // A 16 by 8 texture in the device's format serves as the frame target in place of a window.
    gpu::GpuTexture texture = gpu::testing::make_texture(r.gpu, 16, 8, r.gpu.format);
    gpu::GpuTextureView view(wgpuTextureCreateView(texture.get(), nullptr));
    gpu::OffscreenTarget offscreen(std::move(texture), std::move(view));
    for (int i = 0; i < 6; ++i) {
        // Times run 0, 1/60, 2/60 and so on, with a delta of 0 for the first frame.
        r.update(i / 60.0, i == 0 ? 0.0f : 1 / 60.0f);
        ASSERT_TRUE(r.render(offscreen).submitted);
        // Waiting after each frame lets the GPU finish that frame's work before the next update.
        r.gpu.wait_idle();
    }
    // The update's collection has read the frames resolved by their successors.
    r.update(0.1, 1 / 60.0f);
    // Six frames were rendered, yet only three records are asked for, because collection lags
    // behind the rendered frames.
    ASSERT_GE(r.stats->records.size(), 3u);
    for (const GpuFrameRecord& rec : r.stats->records) {
        // Each record holds just the chrome pass, with a duration above 0.
        ASSERT_EQ(rec.passes.size(), 1u);
        EXPECT_EQ(rec.passes[0].first, "chrome");
        EXPECT_GT(rec.passes[0].second, 0);
    }
}

TEST(HeadlessRun, TheBannerFollowsTheStart) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int status = run_headless(timed_config(), options_for(RunMode::Bench, false));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    const auto built = err.find("app built\n");
    // The banner reflects options_for: a bench of 16x8 at scale 1, two frames, at 60 fps.
    const auto banner = err.find("[korvanta-native] bench 16x8 at 1x (16x8), 2 frames at 60 fps");
    ASSERT_NE(built, std::string::npos) << err;
    ASSERT_NE(banner, std::string::npos) << err;
    // The app is built before the banner is printed.
    EXPECT_LT(built, banner);
    // The timed pass of every measured frame is in the report, the last one included.
    EXPECT_NE(out.find("[bench] gpu busy (union of timed passes): avg"), std::string::npos) << out;
    EXPECT_NE(out.find("[bench]   chrome: avg"), std::string::npos) << out;
}

// The GPU figures come from measured frames only: none after a warm-up without measured frames,
// and one record (so every statistic the same) for one measured frame after four of warm-up.
TEST(HeadlessRun, WarmUpFramesGiveNoGpuFigures) {
    struct Case {
        std::uint32_t frames, warmup;
        bool busy_line;
    };
    // No measured frames after three warm-up frames must print the no-timestamps line. One
    // measured frame after four gives a single record.
    for (const Case c : {Case{0, 3, false}, Case{1, 4, true}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " after " << c.warmup);
        RunOptions o = options_for(RunMode::Bench, false);
        o.mode.frames = c.frames;
        o.warmup = c.warmup;
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(run_headless(timed_config(), o), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        const std::string busy = "[bench] gpu busy (union of timed passes): avg ";
        const auto at = out.find(busy);
        // Whether the busy line was found must agree with whether the case expects it.
        ASSERT_EQ(at != std::string::npos, c.busy_line) << out;
        if (!c.busy_line) {
            EXPECT_NE(out.find("[bench] gpu: no timestamps"), std::string::npos) << out;
            continue;
        }
        // "avg A ms, p50 B, p95 C, p99 D, max E": one value five times.
        const std::string line = out.substr(at + busy.size(), out.find('\n', at) - at - busy.size());
        const std::string avg = line.substr(0, line.find(' '));
        EXPECT_EQ(line, avg + " ms, p50 " + avg + ", p95 " + avg + ", p99 " + avg + ", max " + avg);
    }
}

// An application that makes one invalid texture in each update.
class FaultyApp final : public Application {
public:
    void restart_quality(float) override {}
    void resize(gpu::GpuContext&, const FrameSize&) override {}
    void update(Runner& runner) override {
        WGPUTextureDescriptor td{};
        td.usage = WGPUTextureUsage_TextureBinding;
        td.dimension = WGPUTextureDimension_2D;
        td.size = {0, 0, 1};  // no texture has no texels
        td.format = WGPUTextureFormat_RGBA8Unorm;
        td.mipLevelCount = 1;
        td.sampleCount = 1;
        // The temporary wrapper holds the texture only to the end of this statement, and the test
        // expects each such call to raise one GPU error.
        gpu::GpuTexture(wgpuDeviceCreateTexture(runner.gpu.device.get(), &td));
    }
    void record_scene(gpu::GpuContext&, WGPUCommandEncoder) override {}
    bool has_upscale() const override { return false; }
    void draw_upscale(WGPURenderPassEncoder) override {}
    void finish(WGPUCommandEncoder, WGPUTextureView) override {}
};

TEST(HeadlessRun, GpuErrorsAreCountedAfterTheReportAndFailTheRun) {
    RunnerConfig config;
    config.make_app = [](AppServices&) -> std::unique_ptr<Application> {
        return std::make_unique<FaultyApp>();
    };
    for (const RunMode::Kind kind : {RunMode::Bench, RunMode::Capture}) {
        SCOPED_TRACE(int(kind));
        RunOptions o = options_for(kind, false);
        // A capture writes its file, so the path points into the test's temporary directory.
        o.mode.path = std::string(::testing::TempDir()) + "faulty.png";
        o.at = 2 / o.fps;  // two frames, as the bench
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const int status = run_headless(config, o);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        // The report still comes out despite the errors, and the run still exits 1.
        EXPECT_NE(out.find(kind == RunMode::Bench ? "[bench] throughput: " : "[capture] "),
                  std::string::npos)
            << "the report still comes: " << out;
        const auto first = err.find("[korvanta-native] GPU error: ");
        // Two frames with one bad texture per update give the two errors counted here.
        const auto count = err.find("[korvanta-native] the run raised 2 GPU errors\n");
        ASSERT_NE(first, std::string::npos) << err;
        ASSERT_NE(count, std::string::npos) << err;
        EXPECT_LT(first, count);
    }
}

// An application that gives up on part of its picture in its second update, as a capture does
// when its clip stops.
class GivingUpApp final : public Application {
public:
    explicit GivingUpApp(bool give_up) : give_up_(give_up) {}
    void restart_quality(float) override {}
    void resize(gpu::GpuContext&, const FrameSize&) override {}
    void update(Runner& runner) override {
        // Counts updates only when giving up, and flags the picture on the second update.
        if (give_up_ && ++updates_ == 2) {
            runner.picture_incomplete = true;
        }
    }
    void record_scene(gpu::GpuContext&, WGPUCommandEncoder) override {}
    bool has_upscale() const override { return false; }
    void draw_upscale(WGPURenderPassEncoder) override {}
    void finish(WGPUCommandEncoder, WGPUTextureView) override {}

private:
    bool give_up_;
    int updates_ = 0;
};

TEST(HeadlessRun, ACaptureThatGaveUpOnPartOfItsPictureIsWrittenAndFailsTheRun) {
    for (const bool give_up : {false, true}) {
        SCOPED_TRACE(give_up);
        RunnerConfig config;
        config.make_app = [give_up](AppServices&) -> std::unique_ptr<Application> {
            return std::make_unique<GivingUpApp>(give_up);
        };
        RunOptions o = options_for(RunMode::Capture, false);
        o.mode.path = std::string(::testing::TempDir()) + "given_up.png";
        // Three frames, so the second update, the one that gives up, runs before the capture is
        // taken.
        o.at = 3 / o.fps;
        // Removes any file left by an earlier run, so the exists check below proves this run wrote
        // it.
        std::filesystem::remove(o.mode.path);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const int status = run_headless(config, o);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Giving up fails the run, yet stdout carries the same single capture line either way, and
        // the file is written either way.
        EXPECT_EQ(status, give_up ? 1 : 0);
        EXPECT_EQ(out, "[capture] " + o.mode.path + "\n");
        EXPECT_TRUE(std::filesystem::exists(o.mode.path)) << "the capture is written";
        const std::string line = "[korvanta-native] " + o.mode.path +
                                 " isn't the capture asked for: the run went on without its "
                                 "clip\n";
        // The warning line appears only when the app gave up.
        EXPECT_EQ(err.find(line) != std::string::npos, give_up) << err;
    }
}

}  // namespace
}  // namespace korvanta
