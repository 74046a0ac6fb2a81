/*
 * Tests of the Runner's start-up, audio gating and application lifecycle, each building a Runner
 * through Runner::start with a test GPU context, a FrameSize and a headless flag, then driving it
 * with update and render. A headless run opens the audio gate at once and mixes offline, while a
 * windowed run keeps an installed synth pending until an update sees an input gesture. Frames go
 * into an offscreen texture, and only the update after a render reports the scene ready.
 * RecordingApp logs each call the runner makes to its Application, so their order can be compared
 * as a list of strings.
 */
#include <korvanta/runner.h>
#include <korvanta/format.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../gpu/gpu_fixture.h"

namespace korvanta {
namespace {

using audio::AudioOutputState;

// What the application will install: here a synth that stays silent.
struct Silence final : audio::Synth {
    // Does nothing with either span, so the synth adds no work of its own to the mixer the tests
    // start.
    void render(std::span<float>, std::span<float>) noexcept override {}
    void message(std::span<const float>) noexcept override {}
};

// Sets a factory for the synth and asks for it to be installed; whether that happens at once
// depends on the audio gate, so the same call leaves the synth installed headless and pending in a
// windowed run.
void install_silence(audio::AudioEngine& engine) {
    engine.set_pending_synth([](float) { return std::make_unique<Silence>(); });
    engine.install_synth();
}

// A cover of 1.2 s (0.3 s under reduced motion) and an opaque background, so start-up has a cover
// in the Pending state to check.
RunnerConfig config_with_cover() {
    RunnerConfig config;
    config.cover = CoverTiming{.duration = 1.2f, .reduced_motion_duration = 0.3f};
    config.background_color = {0.1f, 0.2f, 0.3f, 1};
    return config;
}

RunOptions quiet_options() {
    RunOptions options;
    options.reduced_motion = true;  // no watcher thread in a test
    return options;
}

TEST(RunnerStart, HeadlessRunsTheAudioOfflineFromTheFirstFrame) {
    const RunnerConfig config = config_with_cover();
    Runner r = Runner::start(config, quiet_options(), gpu::testing::make_context(),
                             FrameSize::make(64, 36, 1, config), true);
    EXPECT_TRUE(r.headless);
    EXPECT_TRUE(r.audio->gate_open());
    EXPECT_EQ(r.audio->sample_rate(), 48000.0f);
    EXPECT_FALSE(r.reduced_motion_watcher);
    EXPECT_TRUE(r.reduced_motion_forced);
    EXPECT_EQ(r.cover.state, Reveal::Pending);
    EXPECT_EQ(r.cover.duration, 1.2f);
    EXPECT_EQ(r.cover.from, 0);

    // The gate is open from the start, so installing the synth starts the offline mixer.
    install_silence(*r.audio);
    EXPECT_EQ(r.audio->state(), AudioOutputState::Offline);
    // The first update reports a redraw, but scene_ready stays false because nothing has been
    // rendered yet.
    EXPECT_EQ(r.update(0.0, 0.0f), RedrawMode::Render);
    EXPECT_EQ(r.update_count, 1u);
    EXPECT_FALSE(r.scene_ready);

    // The frame is drawn into an offscreen texture; the next update sees it rendered.
    gpu::OffscreenTarget target(
        gpu::testing::make_texture(r.gpu, 64, 36, r.gpu.format), gpu::GpuTextureView());
    // An offscreen target yields a frame that was output and submitted but came from no surface
    // texture.
    const RenderedFrame frame = r.render(target);
    EXPECT_TRUE(frame.output && frame.submitted);
    EXPECT_FALSE(frame.surface_texture);
    // The update after the render sees it, so scene_ready turns true; the time and dt passed in
    // are stored as given.
    EXPECT_EQ(r.update(1.0 / 60, 1.0f / 60), RedrawMode::Render);
    EXPECT_TRUE(r.scene_ready);
    EXPECT_EQ(r.time, 1.0 / 60);
    EXPECT_EQ(r.dt, 1.0f / 60);
}

// A default config has no cover: its state is None and value(0) is already 1.
TEST(RunnerStart, WithoutACoverTheFirstFrameIsUncovered) {
    RunnerConfig config;
    Runner r = Runner::start(config, quiet_options(), gpu::testing::make_context(),
                             FrameSize::make(64, 36, 1, config), true);
    EXPECT_EQ(r.cover.state, Reveal::None);
    EXPECT_EQ(r.cover.value(0), 1.0f);
}

TEST(RunnerStart, AWindowedRunOpensTheAudioOnlyAtTheFirstGesture) {
    // A real callback thread without a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const RunnerConfig config = config_with_cover();
    Runner r = Runner::start(config, quiet_options(), gpu::testing::make_context(),
                             FrameSize::make(64, 36, 1, config), false);
    EXPECT_FALSE(r.audio->gate_open());
    install_silence(*r.audio);
    r.update(0.0, 0.0f);
    // Without a gesture the update leaves the stream unopened and the synth still pending.
    EXPECT_EQ(r.audio->state(), AudioOutputState::NotStarted);
    EXPECT_TRUE(r.audio->synth_pending());
    // A key press marks the frame as carrying a gesture; the next update then opens the gate,
    // starts the stream and installs the pending synth in one step.
    r.input.key(Key::character("a"), true, false, "a");
    ASSERT_TRUE(r.input.gesture);
    r.update(0.1, 0.1f);
    EXPECT_TRUE(r.audio->gate_open());
    EXPECT_EQ(r.audio->state(), AudioOutputState::Running);
    EXPECT_FALSE(r.audio->synth_pending());
    // The frame's input is gone after the update.
    EXPECT_FALSE(r.input.gesture);
    EXPECT_TRUE(r.input.pressed_keys.empty());
}

// Writes down what the runner asks of its application.
struct RecordingApp final : Application {
    // Not owned; the test declares the vector before the Runner, so it outlives the app that
    // writes to it.
    std::vector<std::string>* calls;
    explicit RecordingApp(std::vector<std::string>* log) : calls(log) {}
    void restart_quality(float scale) override { calls->push_back(format("quality {}", scale)); }
    void resize(gpu::GpuContext&, const FrameSize& size) override {
        calls->push_back(format("resize {}x{}", size.width, size.height));
    }
    void update(Runner&) override { calls->push_back("update"); }
    void record_scene(gpu::GpuContext&, WGPUCommandEncoder) override {}
    bool has_upscale() const override { return false; }
    void draw_upscale(WGPURenderPassEncoder) override {}
    void finish(WGPUCommandEncoder, WGPUTextureView) override {}
};

// The factory runs inside Runner::start and records the services it was given before returning the
// app.
TEST(RunnerApp, BuiltAtStartWithTheRunsFlagsAndRestartedOnEveryNewSize) {
    std::vector<std::string> calls;
    bool headless_seen = false;
    RunnerConfig config;
    config.make_app = [&](AppServices& services) -> std::unique_ptr<Application> {
        headless_seen = services.headless;
        calls.push_back(format("new {}x{}", services.size.width, services.size.height));
        return std::make_unique<RecordingApp>(&calls);
    };
    Runner r = Runner::start(config, quiet_options(), gpu::testing::make_context(),
                             FrameSize::make(64, 36, 1, config), true);
    EXPECT_TRUE(headless_seen);
    r.update(0, 0);
    // FrameSize::make scales the logical size by the factor: 80x40 at 1.5 becomes 120x60, and the
    // app gets restart_quality(1.5) before resize.
    r.resize(FrameSize::make(80, 40, 1.5f, config));
    // Both sizes get the same pair, quality then resize, and the first pair comes before the first
    // update.
    EXPECT_EQ(calls, (std::vector<std::string>{"new 64x36", "quality 1", "resize 64x36", "update",
                                               "quality 1.5", "resize 120x60"}));
}

}  // namespace
}  // namespace korvanta
