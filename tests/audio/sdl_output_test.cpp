/*
 * Runs the engine on SDL's disk audio driver, which writes the output stream to a file. The test
 * plays a tone, pauses until the fade-out is over and plays again, then reads the file back as
 * floats and checks it frame by frame. check_recording walks the expected phases as a small state
 * machine. wait_for keeps the engine's main-thread chores going while the test waits on counters
 * the audio thread publishes.
 */
#include <korvanta/audio/sdl_device.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <korvanta/audio/engine.h>

#include "test_synths.h"

namespace korvanta::audio {
namespace {

constexpr int PERIOD = 64;         // frames; every block and device buffer is a multiple of it
constexpr int FADE_FRAMES = 1200;  // 25 ms at 48000 Hz
constexpr float LEFT_GAIN = 0.5f;
constexpr float RIGHT_GAIN = 0.25f;

// Reads the whole file as raw bytes; a trailing partial float is dropped by the division.
std::vector<float> read_floats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// The recording must be: silence, a 1200-frame rise to full level, the full tone, a 1200-frame
// fall to silence, silence, a second rise and the full tone again. Commands take effect only at
// the start of a device buffer (a multiple of 64 frames), where the tone's cosine is 1, so a
// change of phase is chosen there by whichever phase the recorded level matches.
enum class Phase { Silent, Rise, Full, Fall, SilentAgain, RiseAgain, FullAgain };

// Returns an empty string on success, or a description of the first frame whose stereo pair is not
// the phase's level times the gain times the cosine.
std::string check_recording(const std::vector<float>& samples) {
    Phase phase = Phase::Silent;
    int step = 0;  // frames into a rise or a fall
    const std::size_t frames = samples.size() / 2;
    for (std::size_t f = 0; f < frames; ++f) {
        const double c =
            std::cos(2.0 * std::numbers::pi * static_cast<double>(f % PERIOD) / PERIOD);
        const float left = samples[2 * f];
        const float right = samples[2 * f + 1];
        auto level_of = [&](Phase p, int s) {
            switch (p) {
                case Phase::Rise:
                case Phase::RiseAgain:
                    // The level after s + 1 frames of the ramp: s = 0 gives 1/1200, and s = 1199
                    // gives exactly 1.
                    return std::min((s + 1.0) / FADE_FRAMES, 1.0);
                case Phase::Fall:
                    return std::max(1.0 - (s + 1.0) / FADE_FRAMES, 0.0);
                case Phase::Full:
                case Phase::FullAgain:
                    return 1.0;
                default:
                    return 0.0;
            }
        };
        auto matches = [&](double level) {
            // A tolerance of 2e-5 on each channel absorbs float rounding in the recorded samples.
            return std::abs(left - level * LEFT_GAIN * c) < 2e-5 &&
                   std::abs(right - level * RIGHT_GAIN * c) < 2e-5;
        };
        // Rises and falls end by themselves; the other changes come with a command.
        if ((phase == Phase::Rise || phase == Phase::RiseAgain) && step == FADE_FRAMES) {
            phase = phase == Phase::Rise ? Phase::Full : Phase::FullAgain;
        } else if (phase == Phase::Fall && step == FADE_FRAMES) {
            phase = Phase::SilentAgain;
        }
        // A commanded change can only start on a 64-frame boundary, so only there does a mismatch
        // move on to the next phase.
        if (f % PERIOD == 0 && !matches(level_of(phase, step))) {
            // Rise and Fall end only by finishing their ramp, and FullAgain maps to itself. In
            // those phases a mismatch falls through to the error below.
            const Phase next = phase == Phase::Silent        ? Phase::Rise
                               : phase == Phase::Full        ? Phase::Fall
                               : phase == Phase::SilentAgain ? Phase::RiseAgain
                                                             : phase;
            // The new phase's ramp is counted from this frame.
            if (next != phase) {
                phase = next;
                step = 0;
            }
        }
        if (!matches(level_of(phase, step))) {
            return "frame " + std::to_string(f) + " in phase " +
                   std::to_string(static_cast<int>(phase)) + ": " + std::to_string(left) + ", " +
                   std::to_string(right);
        }
        ++step;
    }
    // Ending anywhere but FullAgain means the recording stopped before the second rise was over.
    if (phase != Phase::FullAgain) {
        return "ended in phase " + std::to_string(static_cast<int>(phase));
    }
    return "";
}

// Polls done every 5 ms for up to 20 s. Between polls it frees returned synths, checks for a
// failed stream and runs analysis. A false result means timeout.
template <class Done>
bool wait_for(AudioEngine& engine, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        engine.free_returned();
        engine.check_failure();
        engine.analyse(0.005f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(SdlOutput, TheDiskDriverRecordsTheToneWithItsFades) {
    char path[] = "/tmp/korvanta-audio-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Set before the engine is built, so the SDL device it opens uses the disk driver and this
    // file.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path, 1);
    {
        AudioEngine engine(AudioEngineDesc{.headless = false}, make_sdl_audio_device());
        // FADE_FRAMES depends on this rate: 1200 frames are 25 ms only at 48000 Hz.
        ASSERT_EQ(engine.sample_rate(), 48000.0f);
        engine.set_pending_synth([](float) {
            return std::make_unique<testing::ToneSynth>(PERIOD, LEFT_GAIN, RIGHT_GAIN);
        });
        engine.install_synth();
        engine.start_gate(true);
        ASSERT_EQ(engine.state(), AudioOutputState::Running);

        const AudioShared& shared = engine.shared();
        engine.play();
        ASSERT_TRUE(wait_for(engine, [&] { return shared.position.load() >= 3 * FADE_FRAMES; }));
        engine.pause();
        // active reaching 0 marks the end of the fade-out, so the next play starts from silence.
        ASSERT_TRUE(wait_for(engine, [&] { return shared.active.load() == 0; }));
        const std::uint64_t paused_at = shared.position.load();
        engine.play();
        ASSERT_TRUE(wait_for(
            engine, [&] { return shared.position.load() >= paused_at + 3 * FADE_FRAMES; }));
        EXPECT_EQ(engine.state(), AudioOutputState::Running);
    }
    const std::vector<float> samples = read_floats(path);
    std::remove(path);
    // The recording must hold more than 9 fade lengths of stereo floats (21600 values), so every
    // phase has room to appear.
    ASSERT_GT(samples.size(), 2u * 9 * FADE_FRAMES);
    EXPECT_EQ(check_recording(samples), "");
}

}  // namespace
}  // namespace korvanta::audio
