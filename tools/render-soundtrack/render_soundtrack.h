// Offline rendering of the soundtrack to a WAV file, driven as the application drives it at rest:
// a level message [0, 0, 1] every 1/60 s from time 0, in calls of at most 1024 frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <korvanta/audio/synth.h>
#include <korvanta/result.h>

namespace render_soundtrack {

// Feeds a synth as the application at rest does; main thread (it is offline).
class RestDriver {
public:
    static constexpr std::size_t MAX_CALL_FRAMES = 1024;

    RestDriver(std::unique_ptr<korvanta::audio::Synth> synth, double sample_rate);

    // Renders the next frames, sending each level message at its own frame.
    void render(std::span<float> left, std::span<float> right);

private:
    std::unique_ptr<korvanta::audio::Synth> synth_;
    double sample_rate_;
    std::uint64_t position_ = 0;
    std::uint64_t messages_sent_ = 0;
};

// The 58-byte header of a stereo 32-bit float WAV file of `frames` frames.
std::array<std::uint8_t, 58> wav_header(std::uint64_t frames, std::uint32_t sample_rate);

// Renders `frames` frames of the soundtrack at `sample_rate` into the WAV file at `path`.
korvanta::Result<std::uint64_t> render_to_wav(const std::string& path, std::uint64_t frames,
                                              std::uint32_t sample_rate);

// The tool: `render-soundtrack OUT.wav SECONDS [RATE]`; returns the exit status.
int run(std::span<const char* const> args);

}  // namespace render_soundtrack
