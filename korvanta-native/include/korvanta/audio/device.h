// The audio output layer as the engine sees it: the default output device, its default
// configuration, and output streams that run a data callback on a thread of their own. One
// implementation talks to SDL (sdl_device.h); tests use a fake. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <korvanta/audio/output.h>
#include <korvanta/result.h>

namespace korvanta::audio {

// The device's default output configuration.
struct DeviceConfig {
    std::uint32_t channels = 2;
    std::uint32_t sample_rate = 48000;  // frames a second
    SampleFormat format = SampleFormat::F32;
    std::string format_name;  // as the layer calls it, for the "unsupported" error
};

// What the engine asks a stream for; the format is always one of the four supported ones.
struct StreamConfig {
    std::uint32_t channels = 2;
    std::uint32_t sample_rate = 48000;
    SampleFormat format = SampleFormat::F32;
};

// A built output stream. Dropping it stops its callback thread, then frees the callback state.
class AudioStream {
public:
    virtual ~AudioStream() = default;

    // Starts or resumes the callback; an error text when the layer refuses.
    virtual std::optional<Error> play() = 0;
    virtual std::optional<Error> pause() = 0;
    // The stream's failure since the last call (a stopped or removed device), if any. Polled on
    // the main thread each frame: the layer reports no errors by itself.
    virtual std::optional<Error> poll_error() = 0;
};

// The output device named "default" of the default host.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    virtual Result<DeviceConfig> default_config() = 0;
    // Builds a stream that calls `callback` on the layer's thread, not yet playing.
    virtual Result<std::unique_ptr<AudioStream>> build_stream(
        const StreamConfig& config, std::unique_ptr<OutputCallback> callback) = 0;
};

}  // namespace korvanta::audio
