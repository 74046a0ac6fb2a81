// The output stream's data callback: the mixer driven by the device's buffers, written in the
// device's sample format with saturation. Runs on the output layer's callback thread; never
// allocates, frees, locks or prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include <korvanta/audio/messages.h>
#include <korvanta/audio/mixer.h>

namespace korvanta::audio {

// The four sample formats the program can write; anything else the device offers is Unsupported.
enum class SampleFormat : std::uint8_t { F32, I32, I16, U16, Unsupported };

// One sample value v (the faded sample) in each format. NaN is silence in every format.
float to_f32(float v) noexcept;
std::int32_t to_i32(float v) noexcept;   // v * 2^31 truncated, saturated
std::int16_t to_i16(float v) noexcept;   // v * 32768 truncated, saturated
std::uint16_t to_u16(float v) noexcept;  // the i16 value with its top bit flipped

// The data callback's state: the mixer, the device's channel count and its format.
struct OutputCallback {
    std::unique_ptr<Mixer> mixer;
    std::uint32_t channels = 1;  // at least 1
    SampleFormat format = SampleFormat::F32;

    // Fills a device buffer of `bytes` bytes in `format`.
    void operator()(void* data, std::size_t bytes) noexcept;
};

// Commands, then `samples.size() / channels` frames rendered in blocks of 1024 and written
// interleaved: even channels carry left, odd channels right.
void output_callback(Mixer& mixer, std::uint32_t channels, std::span<float> samples) noexcept;
void output_callback_i32(Mixer& mixer, std::uint32_t channels,
                         std::span<std::int32_t> samples) noexcept;
void output_callback_i16(Mixer& mixer, std::uint32_t channels,
                         std::span<std::int16_t> samples) noexcept;
void output_callback_u16(Mixer& mixer, std::uint32_t channels,
                         std::span<std::uint16_t> samples) noexcept;

// The output layer's error report: one line on standard error, then the failed flag is raised.
// The main thread drops the stream at its next update.
void on_stream_error(FailedFlag& failed, std::string_view error);

}  // namespace korvanta::audio
