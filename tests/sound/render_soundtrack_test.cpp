/*
 * Tests the soundtrack renderer: RestDriver's message timing and call sizes, the bytes of
 * wav_header, the file render_to_wav writes, and run's exit code. A RecordingSynth replaces the
 * real synth, so each test can read afterwards how many frames each call carried and at which
 * frame each message came. The WAV checks read fields at fixed offsets of a 58-byte little-endian
 * header, and the file test compares the file's first bytes with wav_header for the same frame
 * count and rate.
 */
#include "render_soundtrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace render_soundtrack {
namespace {

// Records what the driver asks of its synth: call sizes and the frame of each message.
class RecordingSynth final : public korvanta::audio::Synth {
public:
    // The driver owns the synth through a unique_ptr, so the test keeps this Log outside it and
    // reads it after rendering; position is the running frame count that stamps each message.
    struct Log {
        std::vector<std::size_t> calls;
        std::vector<std::uint64_t> message_frames;
        std::vector<std::vector<float>> messages;
        std::uint64_t position = 0;
    };
    explicit RecordingSynth(Log& log) : log_(log) {}
    void render(std::span<float> left, std::span<float> right) noexcept override {
        log_.calls.push_back(left.size());
        EXPECT_EQ(left.size(), right.size());
        log_.position += left.size();
    }
    void message(std::span<const float> values) noexcept override {
        log_.message_frames.push_back(log_.position);
        log_.messages.emplace_back(values.begin(), values.end());
    }

private:
    Log& log_;
};

// Reads a little-endian 32-bit field; the top byte is widened first so the 24-bit shift stays out
// of an int's sign bit. Example: bytes 44 AC 00 00 (hex) give 44100.
std::uint32_t u32_at(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

TEST(RestDriver, SendsTheRestingLevelEverySixtiethOfASecond) {
    RecordingSynth::Log log;
    RestDriver driver(std::make_unique<RecordingSynth>(log), 48000);
    std::vector<float> left(5000), right(5000);
    // A sixtieth of a second at 48 kHz is 800 frames, so 3000 frames bring messages at 0, 800,
    // 1600 and 2400; the one-frame render at frame 3000 brings none, because the next one is due
    // at 3200.
    driver.render(std::span(left).first(3000), std::span(right).first(3000));
    driver.render(std::span(left).first(1), std::span(right).first(1));
    EXPECT_EQ(log.message_frames, (std::vector<std::uint64_t>{0, 800, 1600, 2400}));
    for (const auto& m : log.messages) {
        EXPECT_EQ(m, (std::vector<float>{0, 0, 1}));
    }
    for (std::size_t frames : log.calls) {
        EXPECT_LE(frames, RestDriver::MAX_CALL_FRAMES);
    }
    EXPECT_EQ(log.position, 3001u);
}

TEST(RestDriver, MessagesFollowFractionalRates) {
    RecordingSynth::Log log;
    RestDriver driver(std::make_unique<RecordingSynth>(log), 44100);
    std::vector<float> left(2300), right(2300);
    driver.render(left, right);
    // 735 frames apart at 44.1 kHz.
    EXPECT_EQ(log.message_frames, (std::vector<std::uint64_t>{0, 735, 1470, 2205}));
}

TEST(WavHeader, DescribesStereoFloat) {
    // 1000 stereo float frames take 8000 data bytes, and the RIFF size counts everything after its
    // own 8 bytes: 58 - 8 + 8000. The fact chunk holds the frame count at 46, and the data chunk
    // holds its byte size at 54.
    const auto h = wav_header(1000, 44100);
    EXPECT_EQ(std::memcmp(&h[0], "RIFF", 4), 0);
    EXPECT_EQ(u32_at(&h[4]), 58u - 8 + 8000);
    EXPECT_EQ(std::memcmp(&h[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32_at(&h[16]), 18u);
    EXPECT_EQ(h[20] | (h[21] << 8), 3);  // IEEE float
    EXPECT_EQ(h[22] | (h[23] << 8), 2);  // channels
    EXPECT_EQ(u32_at(&h[24]), 44100u);
    EXPECT_EQ(u32_at(&h[28]), 44100u * 8);
    EXPECT_EQ(h[32] | (h[33] << 8), 8);   // bytes per frame
    EXPECT_EQ(h[34] | (h[35] << 8), 32);  // bits per sample
    EXPECT_EQ(std::memcmp(&h[38], "fact", 4), 0);
    EXPECT_EQ(u32_at(&h[46]), 1000u);
    EXPECT_EQ(std::memcmp(&h[50], "data", 4), 0);
    EXPECT_EQ(u32_at(&h[54]), 8000u);
}

TEST(RenderToWav, WritesTheHeaderAndEveryFrame) {
    const std::string path = testing::TempDir() + "render_soundtrack_test.wav";
    // Half a second at 8000 Hz: 4000 frames of two 4-byte floats after the 58-byte header.
    const auto written = render_to_wav(path, 4000, 8000);
    ASSERT_TRUE(written) << written.error();
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 58u + 4000 * 8);
    const auto header = wav_header(4000, 8000);
    EXPECT_EQ(std::memcmp(bytes.data(), header.data(), header.size()), 0);
    // The soundtrack fades in from silence; by the end of half a second it plays.
    float last_left = 0;
    std::memcpy(&last_left, &bytes[58 + 8 * 3999], 4);
    float peak = 0;
    // Steps through every float of both channels; a non-finite sample stops the test.
    for (std::size_t i = 58; i < bytes.size(); i += 4) {
        float v = 0;
        std::memcpy(&v, &bytes[i], 4);
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.001f);
    std::remove(path.c_str());
}

TEST(RenderToWav, UnwritablePathIsAnError) {
    const auto written = render_to_wav("/nonexistent-dir/x.wav", 10, 8000);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("/nonexistent-dir/x.wav"), std::string::npos);
}

TEST(RenderSoundtrackTool, BadArgumentsExitNonZero) {
    // Each list fails for a different reason: a missing path or length, a non-numeric or negative
    // length, a rate of 7999 or one with a suffix, or an extra argument.
    const std::vector<std::vector<const char*>> bad = {
        {"render-soundtrack"},
        {"render-soundtrack", "out.wav"},
        {"render-soundtrack", "out.wav", "abc"},
        {"render-soundtrack", "out.wav", "-1"},
        {"render-soundtrack", "out.wav", "2", "7999"},
        {"render-soundtrack", "out.wav", "2", "48k"},
        {"render-soundtrack", "out.wav", "2", "48000", "extra"},
    };
    for (const auto& args : bad) {
        EXPECT_EQ(run(args), 2) << args.size();
    }
}

}  // namespace
}  // namespace render_soundtrack
