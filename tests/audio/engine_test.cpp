/*
 * Drives AudioEngine against fakes of the device layer. FakeLayer holds the scripted answers
 * (device configs and build, play and stream errors) and records every call. FakeDevice and
 * FakeStream both read and write that one FakeLayer, and FakeStream publishes the engine's output
 * callback through it. Tests then call that callback by hand, or it runs on a thread of its own
 * when threaded is set. The tests cover the gesture gate that delays opening a device, how the
 * stream's rate and channels are chosen, failures that leave the engine Failed for good, overflow
 * of the command queue, headless offline rendering, and freeing replaced synths on the main
 * thread.
 */
#include <korvanta/audio/engine.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "test_synths.h"

namespace korvanta::audio {
namespace {

using testing::RecordingSynth;
using testing::SynthLog;
using testing::ToneSynth;

// What the fake output layer was asked and what it answers.
struct FakeLayer {
    std::vector<Result<DeviceConfig>> configs;  // answered in turn, the last one repeated
    std::size_t config_calls = 0;
    std::optional<std::string> build_error{};
    std::optional<std::string> play_error{};
    bool threaded = false;  // the stream calls back from a thread of its own

    int builds = 0;
    StreamConfig built{};
    int plays = 0;
    int pauses = 0;
    bool stream_alive = false;
    std::optional<std::string> stream_error{};  // reported by the next poll
    OutputCallback* callback = nullptr;

    Result<DeviceConfig> next_config() {
        // The index stops at the last entry: with {Error, config(2, 44100)} the first call answers
        // the error and every later call answers 44100.
        const std::size_t i = std::min(config_calls++, configs.size() - 1);
        return configs[i];
    }
};

class FakeStream final : public AudioStream {
public:
    FakeStream(FakeLayer& layer, std::unique_ptr<OutputCallback> callback)
        : layer_(layer), callback_(std::move(callback)) {
        // Publishing the stream here lets tests see that it is alive and reach its callback; the
        // destructor clears both.
        layer_.stream_alive = true;
        layer_.callback = callback_.get();
        if (layer_.threaded) {
            // Without a thread, nothing calls the callback except EngineTest::callback.
            thread_ = std::thread([this] { run(); });
        }
    }
    ~FakeStream() override {
        // Setting stop_ ends the run loop at its next check, so the join returns before the
        // callback is released.
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        layer_.stream_alive = false;
        layer_.callback = nullptr;
    }

    std::optional<Error> play() override {
        ++layer_.plays;
        if (layer_.play_error) {
            return Error{*layer_.play_error};
        }
        return std::nullopt;
    }
    std::optional<Error> pause() override {
        ++layer_.pauses;
        return std::nullopt;
    }
    std::optional<Error> poll_error() override {
        // Exchanging with nullopt clears the injected error, so each error is reported by one poll
        // only.
        std::optional<std::string> error = std::exchange(layer_.stream_error, std::nullopt);
        if (!error) {
            return std::nullopt;
        }
        return Error{*error};
    }

private:
    // A device thread: 256-frame buffers, a little faster than real time.
    void run() {
        // The buffer holds 256 frames for the callback's channel count. Its size is passed to the
        // callback in bytes.
        std::vector<float> buffer(256 * callback_->channels);
        while (!stop_.load()) {
            (*callback_)(buffer.data(), buffer.size() * sizeof(float));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    FakeLayer& layer_;
    std::unique_ptr<OutputCallback> callback_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class FakeDevice final : public AudioDevice {
public:
    explicit FakeDevice(FakeLayer& layer) : layer_(layer) {}

    Result<DeviceConfig> default_config() override { return layer_.next_config(); }

    Result<std::unique_ptr<AudioStream>> build_stream(
        const StreamConfig& config, std::unique_ptr<OutputCallback> callback) override {
        // The build is counted and its config recorded before the error check, so a failed build
        // still shows what was asked for.
        ++layer_.builds;
        layer_.built = config;
        if (layer_.build_error) {
            return Error{*layer_.build_error};
        }
        return std::unique_ptr<AudioStream>(
            std::make_unique<FakeStream>(layer_, std::move(callback)));
    }

private:
    FakeLayer& layer_;
};

DeviceConfig config(std::uint32_t channels, std::uint32_t rate,
                    SampleFormat format = SampleFormat::F32, std::string name = "f32") {
    return DeviceConfig{channels, rate, format, std::move(name)};
}

class EngineTest : public ::testing::Test {
protected:
    // The windowed engine owns a FakeDevice bound to layer_, so layer_ must outlive every engine
    // made here.
    std::unique_ptr<AudioEngine> windowed() {
        return std::make_unique<AudioEngine>(AudioEngineDesc{.headless = false},
                                             std::make_unique<FakeDevice>(layer_));
    }
    std::unique_ptr<AudioEngine> headless() {
        return std::make_unique<AudioEngine>(AudioEngineDesc{.headless = true}, nullptr);
    }
    // A factory that records the rate it was called with.
    SynthFactory recorder(float base = 0.5f) {
        // Every synth made by this factory writes to the shared log_, so creation, destruction,
        // messages and rendered blocks can be counted across all of them.
        return [this, base](float rate) {
            factory_rates_.push_back(rate);
            return std::make_unique<RecordingSynth>(log_, base);
        };
    }
    // This requires a live stream, since layer_.callback is null otherwise. The buffer starts as
    // zeros and its size is passed in bytes, as on the device thread.
    std::vector<float> callback(std::size_t frames) {
        std::vector<float> samples(frames * layer_.callback->channels);
        (*layer_.callback)(samples.data(), samples.size() * sizeof(float));
        return samples;
    }

    // By default every config query answers stereo at 48000 Hz.
    FakeLayer layer_{.configs = {config(2, 48000)}};
    std::shared_ptr<SynthLog> log_ = std::make_shared<SynthLog>();
    std::vector<float> factory_rates_;
};

TEST_F(EngineTest, AWindowedRunOpensNoDeviceBeforeTheFirstGesture) {
    auto engine = windowed();
    EXPECT_FALSE(engine->gate_open());
    engine->set_pending_synth(recorder());
    engine->install_synth();
    engine->play();
    // A start without a gesture leaves the gate shut: no stream is built and the factory is not
    // called.
    engine->start_gate(false);
    EXPECT_EQ(layer_.builds, 0);
    EXPECT_TRUE(factory_rates_.empty());
    EXPECT_EQ(engine->state(), AudioOutputState::NotStarted);

    // The first real gesture builds and plays the stream, and only then calls the pending factory,
    // with the engine's rate.
    engine->start_gate(true);
    EXPECT_EQ(engine->state(), AudioOutputState::Running);
    EXPECT_EQ(layer_.builds, 1);
    EXPECT_EQ(layer_.plays, 1);
    EXPECT_EQ(factory_rates_, std::vector<float>{48000.0f});
    EXPECT_FALSE(engine->synth_pending());

    // The queued Play and the new synth reach the callback: the output fades in.
    const std::vector<float> out = callback(1300);
    // The fade-in takes 1200 frames at 48000 Hz, so frame 1299 is at full level. RecordingSynth's
    // base 0.5 gives 0.5 on the left and half of it negated on the right.
    EXPECT_NEAR(out[2 * 1299], 0.5f, 1e-6f);
    EXPECT_NEAR(out[2 * 1299 + 1], -0.25f, 1e-6f);
    EXPECT_EQ(engine->shared().active.load(), 1);

    // A second gesture and a second play must not build another stream.
    engine->start_gate(true);
    engine->play();
    EXPECT_EQ(layer_.builds, 1) << "the gate opens once";
}

TEST_F(EngineTest, AGestureWithoutPlayStartsTheOutputSilent) {
    auto engine = windowed();
    engine->set_pending_synth(recorder());
    engine->install_synth();
    engine->start_gate(true);
    ASSERT_EQ(engine->state(), AudioOutputState::Running);
    const std::vector<float> out = callback(512);
    // With no Play queued the mixer stays silent: 512 stereo frames are 1024 zeros, and active
    // stays 0.
    EXPECT_EQ(out, std::vector<float>(1024, 0.0f));
    EXPECT_EQ(engine->shared().active.load(), 0);

    engine->play();
    EXPECT_NEAR(callback(1300)[2 * 1299], 0.5f, 1e-6f);
    engine->pause();
    EXPECT_FALSE(engine->play_requested());
    // The level rose over 1200 frames and falls back as far as it rose, so 1300 frames cover the
    // whole fade-out and the next 16 frames are silent.
    callback(1300);
    EXPECT_EQ(callback(16), std::vector<float>(32, 0.0f));
    EXPECT_EQ(engine->shared().active.load(), 0);
}

struct RateCase {
    const char* name;
    // The first entry answers the query made at construction; the last entry is repeated for the
    // query made when the output starts.
    std::vector<Result<DeviceConfig>> configs;  // at construction, then when the output starts
    float engine_rate;
    std::uint32_t stream_rate;
    std::uint32_t stream_channels;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class EngineRates : public EngineTest, public ::testing::WithParamInterface<RateCase> {};

// The engine's rate is fixed at construction, and the stream and the synth both use it, even if
// the device later reports another rate.
TEST_P(EngineRates, TheStreamRunsAtTheEngineRate) {
    const RateCase& c = GetParam();
    layer_.configs = c.configs;
    auto engine = windowed();
    EXPECT_EQ(engine->sample_rate(), c.engine_rate);
    engine->set_pending_synth(recorder());
    engine->start_gate(true);
    ASSERT_EQ(engine->state(), AudioOutputState::Running);
    EXPECT_EQ(layer_.built.sample_rate, c.stream_rate);
    EXPECT_EQ(layer_.built.channels, c.stream_channels);
    EXPECT_EQ(factory_rates_, std::vector<float>{c.engine_rate}) << "the synth gets the engine's";
}

// These cases show that the construction-time rate wins. Engine_48000_device_44100 still opens at
// 48000. An unreadable first config falls back to 48000. A device that reports 0 channels gets a
// 1-channel stream.
INSTANTIATE_TEST_SUITE_P(
    Devices, EngineRates,
    ::testing::Values(
        RateCase{"device_44100", {config(2, 44100)}, 44100.0f, 44100, 2},
        // Unreadable at start-up: 48000, which the stream then asks for.
        RateCase{"unreadable_then_44100", {Error{"busy"}, config(2, 44100)}, 48000.0f, 48000, 2},
        RateCase{
            "engine_48000_device_44100", {config(2, 48000), config(2, 44100)}, 48000.0f, 48000, 2},
        RateCase{"six_channels", {config(6, 96000)}, 96000.0f, 96000, 6},
        RateCase{"no_channels", {config(0, 48000)}, 48000.0f, 48000, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    // This is answered when the output starts; the query at construction gets the stereo 48000
    // config set in the test.
    Result<DeviceConfig> start_config;
    std::optional<std::string> build_error{};
    std::optional<std::string> play_error{};
    const char* line;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class EngineFailures : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure path writes exactly one prefixed line to stderr and leaves the state Failed. Later
// play, pause and start calls leave the build count unchanged.
TEST_P(EngineFailures, NoSoundIsFinal) {
    const FailureCase& c = GetParam();
    layer_.configs = {config(2, 48000), c.start_config};
    layer_.build_error = c.build_error;
    layer_.play_error = c.play_error;
    auto engine = windowed();
    engine->set_pending_synth(recorder());
    ::testing::internal::CaptureStderr();
    engine->start_gate(true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.line) + "\n");
    EXPECT_EQ(engine->state(), AudioOutputState::Failed);
    // In the "play" case the stream was built, so this checks that it was also destroyed.
    EXPECT_FALSE(layer_.stream_alive) << "a stream that doesn't play is dropped";
    const int builds = layer_.builds;

    engine->play();
    engine->pause();
    engine->play();
    engine->start();
    EXPECT_EQ(layer_.builds, builds) << "output is never tried again";
    EXPECT_EQ(engine->state(), AudioOutputState::Failed);
}

// The "format" case shows that an unsupported sample format is named by the config's name string
// in the message.
INSTANTIATE_TEST_SUITE_P(
    Layer, EngineFailures,
    ::testing::Values(FailureCase{"config",
                                  Error{"no default device"},
                                  {},
                                  {},
                                  "[korvanta-native] no sound: no default device"},
                      FailureCase{"format",
                                  config(2, 48000, SampleFormat::Unsupported, "u8"),
                                  {},
                                  {},
                                  "[korvanta-native] no sound: unsupported sample format u8"},
                      FailureCase{"build",
                                  config(2, 48000),
                                  "device busy",
                                  {},
                                  "[korvanta-native] no sound: device busy"},
                      FailureCase{"play",
                                  config(2, 48000),
                                  {},
                                  "can't start",
                                  "[korvanta-native] no sound: can't start"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, AStreamErrorDropsTheStreamAtTheNextUpdate) {
    auto engine = windowed();
    engine->set_pending_synth(recorder());
    engine->play();
    engine->start_gate(true);
    callback(64);
    // With no stream error queued, a poll leaves the engine running.
    engine->check_failure();
    EXPECT_EQ(engine->state(), AudioOutputState::Running);

    layer_.stream_error = "the device was removed";
    ::testing::internal::CaptureStderr();
    // Polling finds the injected error and drops the stream, and the mixer with it, so the
    // installed synth is destroyed and nothing is active.
    engine->check_failure();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[korvanta-native] audio output: the device was removed\n");
    EXPECT_EQ(engine->state(), AudioOutputState::Failed);
    EXPECT_FALSE(layer_.stream_alive);
    EXPECT_EQ(log_->destroyed, 1) << "the installed synth went with the stream's mixer";
    EXPECT_EQ(engine->shared().active.load(), 0) << "no output is active any more";
    // Analysis after the failure reports no active output.
    engine->analyse(0.016f);
    EXPECT_EQ(engine->analysis().active, 0);
}

TEST_F(EngineTest, SetPausedActsOnlyOnARunningStreamAndOnlyOnChange) {
    auto engine = windowed();
    // Before any stream exists, set_paused only records the flag; the stream counts below show it
    // was not sent to a device.
    engine->set_paused(true);
    EXPECT_TRUE(engine->output_paused());
    engine->set_paused(false);
    engine->set_pending_synth(recorder());
    engine->start_gate(true);
    ASSERT_EQ(layer_.plays, 1);

    // Only a change of state reaches the stream. The second true and the second false are ignored,
    // and plays reaches 2 as the first start plus one resume.
    engine->set_paused(true);
    engine->set_paused(true);
    EXPECT_EQ(layer_.pauses, 1);
    engine->set_paused(false);
    engine->set_paused(false);
    EXPECT_EQ(layer_.plays, 2);
}

TEST_F(EngineTest, TheSixtyFifthQueuedCommandIsDropped) {
    auto engine = windowed();  // gate shut: nothing drains the ring
    // Before the gate opens nothing drains the ring, so these plays fill it to capacity.
    for (std::uint64_t i = 0; i < COMMAND_RING_CAPACITY; ++i) {
        engine->play();
    }
    ::testing::internal::CaptureStderr();
    engine->play();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[korvanta-native] the audio command queue is full\n");
}

TEST_F(EngineTest, AHeadlessRunStartsOfflineAndFreesAQueuedSynthWhenDropped) {
    // A headless engine needs no gesture or device: its gate is open from the start and its rate
    // is 48000.
    auto engine = headless();
    EXPECT_TRUE(engine->gate_open());
    EXPECT_EQ(engine->sample_rate(), 48000.0f);
    engine->set_pending_synth(recorder());
    engine->install_synth();
    EXPECT_EQ(engine->state(), AudioOutputState::Offline);
    EXPECT_EQ(factory_rates_, std::vector<float>{48000.0f});
    EXPECT_EQ(log_->destroyed, 0);
    // No output drains the ring in a headless run, so the SetSynth command still holds the synth,
    // and destroying the engine frees it.
    engine.reset();  // the SetSynth never left the ring
    EXPECT_EQ(log_->created, 1);
    EXPECT_EQ(log_->destroyed, 1);
}

TEST_F(EngineTest, OfflineFramesFollowTheFrameStep) {
    struct Case {
        float dt;
        std::uint64_t frames;
    };
    // 1/60 s at 48000 Hz is 800 frames. Zero, negative and NaN steps give 0 frames. An infinite
    // step is capped at 60 seconds' worth of frames.
    const Case cases[] = {
        {1.0f / 60.0f, 800},
        {0.0f, 0},
        {-0.01f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1.0f / 96000.0f, 1},  // 0.5 frames rounds away from zero
        {std::numeric_limits<float>::infinity(), 60 * 48000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioEngine::offline_frames(48000.0f, c.dt), c.frames) << "dt " << c.dt;
    }

    // Through the engine: the synth's position advances by exactly that.
    auto engine = headless();
    engine->set_pending_synth(recorder());
    engine->install_synth();
    engine->play();
    engine->render_offline(1.0f / 60.0f);
    EXPECT_EQ(engine->shared().position.load(), 800u);
    // Steps that give no frames must leave the position where it was.
    engine->render_offline(0.0f);
    engine->render_offline(std::numeric_limits<float>::quiet_NaN());
    engine->render_offline(-1.0f);
    EXPECT_EQ(engine->shared().position.load(), 800u);
    // Offline rendering is split into blocks of at most MAX_BLOCK_FRAMES, as the mixer requires.
    for (std::size_t block : log_->blocks) {
        EXPECT_LE(block, Mixer::MAX_BLOCK_FRAMES);
    }
}

TEST_F(EngineTest, AHeadlessRunWithoutPlayRendersSilence) {
    auto engine = headless();
    engine->set_pending_synth(recorder());
    engine->install_synth();
    engine->render_offline(1.0f / 60.0f);
    engine->analyse(1.0f / 60.0f);
    EXPECT_EQ(engine->shared().active.load(), 0);
    EXPECT_EQ(engine->shared().position.load(), 0u);
    EXPECT_EQ(engine->analysis().active, 0);
    // Without Play the mixer never renders its synth, so the log has no blocks and the position
    // stays 0.
    EXPECT_TRUE(log_->blocks.empty()) << "a silent mixer doesn't render its synth";
}

TEST_F(EngineTest, ReplacedSynthsAreFreedOnTheMainThread) {
    auto engine = headless();
    engine->set_pending_synth(recorder());
    engine->install_synth();
    engine->render_offline(0.0f);
    engine->set_pending_synth(recorder());
    engine->install_synth();
    // This render drains the second SetSynth, and the mixer pushes the first synth onto the return
    // ring instead of freeing it.
    engine->render_offline(0.0f);  // the mixer hands the first back
    EXPECT_EQ(log_->destroyed, 0);
    // Only free_returned destroys a returned synth, and it runs on the calling thread.
    engine->free_returned();
    EXPECT_EQ(log_->destroyed, 1);
}

// The engine against a stream that calls back from its own thread, the way a device does: the
// main thread installs, plays, replaces synths, frees the returned ones, analyses and even moves
// the engine while the callback runs. Run under ThreadSanitizer to check the hand-offs.
TEST_F(EngineTest, WorksAgainstACallbackThread) {
    layer_.threaded = true;
    auto first = windowed();
    AudioEngine* engine = first.get();
    auto tone = [](float rate) {
        return std::make_unique<ToneSynth>(rate / 843.75, 0.5f, 0.5f);  // FFT bin 36 of 2048
    };
    engine->set_pending_synth(tone);
    engine->play();
    engine->start_gate(true);
    ASSERT_EQ(engine->state(), AudioOutputState::Running);

    // Every wait below also stops at this deadline, so a stalled callback thread fails the checks
    // instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each iteration does one frame of main-thread work while the callback keeps rendering on its
    // own thread.
    auto run_frames = [&](int frames) {
        for (int i = 0; i < frames && std::chrono::steady_clock::now() < deadline; ++i) {
            engine->free_returned();
            engine->check_failure();
            engine->analyse(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    // Three replacements while the callback runs; free_returned in the next frames destroys each
    // synth that is handed back.
    for (int replaced = 0; replaced < 3; ++replaced) {
        run_frames(10);
        engine->set_pending_synth(tone);
        engine->install_synth();
    }
    // The engine is moved and the original object destroyed while the callback thread is still
    // running; the checks below require output and analysis to carry on through the moved engine.
    AudioEngine moved = std::move(*first);
    first.reset();
    engine = &moved;

    // This waits for 8192 more frames, four full 2048-point analysis windows, before checking the
    // bands.
    const std::uint64_t from = engine->shared().position.load();
    while (engine->shared().position.load() < from + 8192 &&
           std::chrono::steady_clock::now() < deadline) {
        run_frames(1);
    }
    run_frames(5);
    EXPECT_EQ(engine->state(), AudioOutputState::Running);
    EXPECT_EQ(engine->analysis().active, 1);
    EXPECT_EQ(engine->analysis().bands[8], 1.0f) << "the tone's band";
    EXPECT_GT(engine->analysis().time, 0.0f);

    engine->pause();
    // Pause fades out rather than stopping at once, so this waits until the callback thread
    // reports no active output.
    while (engine->shared().active.load() != 0 && std::chrono::steady_clock::now() < deadline) {
        run_frames(1);
    }
    EXPECT_EQ(engine->shared().active.load(), 0);
}

}  // namespace
}  // namespace korvanta::audio
