/*
 * Turns the mixer's stereo float output into the interleaved sample buffer an audio backend asks
 * for, in one of four sample formats. OutputCallback picks the entry point for its format, and
 * each entry point instantiates write_interleaved with a per-sample converter. write_interleaved
 * drains the mixer's commands once per buffer, renders in blocks no longer than the mixer allows,
 * and scales every frame by the mixer's fade. on_stream_error is the error path: it prints the
 * message and raises a shared flag.
 */
#include <korvanta/audio/output.h>

#include <algorithm>

#include <korvanta/diag.h>
#include <korvanta/format.h>
#include <korvanta/numeric.h>

namespace korvanta::audio {

namespace {

// The converter is a template parameter, so each output format gets its own instantiation of this
// loop.
template <class S, S (*convert)(float) noexcept>
void write_interleaved(Mixer& mixer, std::uint32_t channels, std::span<S> samples) noexcept {
    // Called once per buffer, before the first block is rendered, not once per block.
    mixer.drain_commands();
    // A channel count of zero is treated as one, which keeps the divisions below from dividing by
    // zero.
    const std::size_t c = std::max<std::uint32_t>(channels, 1);
    // chunk counts interleaved values, not frames: with 2 channels each pass covers 2 ×
    // MAX_BLOCK_FRAMES values.
    const std::size_t chunk = Mixer::MAX_BLOCK_FRAMES * c;
    for (std::size_t start = 0; start < samples.size(); start += chunk) {
        // The last pass may be shorter, and the integer division drops a trailing partial frame.
        const std::size_t frames = std::min(chunk, samples.size() - start) / c;
        mixer.render(frames);
        const std::span<const float> left = mixer.left();
        const std::span<const float> right = mixer.right();
        S* out = samples.data() + start;
        for (std::size_t i = 0; i < frames; ++i) {
            // The fade advances once per frame, before it is read, so both channels of a frame
            // share one gain.
            mixer.step_fade();
            const float fade = mixer.fade();
            const S l = convert(fade * left[i]);
            const S r = convert(fade * right[i]);
            // Even channels get the left signal and odd ones the right: with 4 channels the order
            // is L R L R, and mono gets only the left.
            for (std::size_t k = 0; k < c; ++k) {
                *out++ = k % 2 == 0 ? l : r;
            }
        }
    }
}

}  // namespace

float to_f32(float v) noexcept {
    // Only NaN compares unequal to itself, so NaN becomes silence while infinities and finite
    // values pass through unchanged.
    return v != v ? 0.0f : v;
}

std::int32_t to_i32(float v) noexcept {
    // Full scale ±1.0 becomes ±2^31 before the cast, so +1.0 lands one past int32's largest value;
    // the multiply is done in double because float can't represent every 32-bit step.
    return saturate_cast<std::int32_t>(static_cast<double>(v) * 2147483648.0);
}

std::int16_t to_i16(float v) noexcept {
    // Here +1.0 gives 32768, one past int16's largest value, and -1.0 gives exactly -32768.
    return saturate_cast<std::int16_t>(v * 32768.0f);
}

std::uint16_t to_u16(float v) noexcept {
    // Flipping the top bit turns two's complement into offset binary: silence 0 becomes 32768,
    // -32768 becomes 0 and 32767 becomes 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(to_i16(v)) ^ 0x8000u);
}

void output_callback(Mixer& mixer, std::uint32_t channels, std::span<float> samples) noexcept {
    write_interleaved<float, to_f32>(mixer, channels, samples);
}

void output_callback_i32(Mixer& mixer, std::uint32_t channels,
                         std::span<std::int32_t> samples) noexcept {
    write_interleaved<std::int32_t, to_i32>(mixer, channels, samples);
}

void output_callback_i16(Mixer& mixer, std::uint32_t channels,
                         std::span<std::int16_t> samples) noexcept {
    write_interleaved<std::int16_t, to_i16>(mixer, channels, samples);
}

void output_callback_u16(Mixer& mixer, std::uint32_t channels,
                         std::span<std::uint16_t> samples) noexcept {
    write_interleaved<std::uint16_t, to_u16>(mixer, channels, samples);
}

void OutputCallback::operator()(void* data, std::size_t bytes) noexcept {
    // The layer's buffer is raw memory sized and aligned for its own sample format.
    switch (format) {
        case SampleFormat::F32:
            // The byte count is divided by the sample size, so a trailing partial sample is not
            // written.
            output_callback(*mixer, channels, {static_cast<float*>(data), bytes / sizeof(float)});
            break;
        case SampleFormat::I32:
            output_callback_i32(*mixer, channels,
                                {static_cast<std::int32_t*>(data), bytes / sizeof(std::int32_t)});
            break;
        case SampleFormat::I16:
            output_callback_i16(*mixer, channels,
                                {static_cast<std::int16_t*>(data), bytes / sizeof(std::int16_t)});
            break;
        case SampleFormat::U16:
            output_callback_u16(*mixer, channels,
                                {static_cast<std::uint16_t*>(data), bytes / sizeof(std::uint16_t)});
            break;
        case SampleFormat::Unsupported:
            break;  // never built: the engine refuses such a stream
    }
}

void on_stream_error(FailedFlag& failed, std::string_view error) {
    print_err(format("[korvanta-native] audio output: {}", error));
    // The flag is set only after the message is printed, with release ordering, so a thread that
    // reads it with acquire ordering also sees the writes made before it.
    failed.store(1, std::memory_order_release);
}

}  // namespace korvanta::audio
