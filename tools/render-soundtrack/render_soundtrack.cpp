/*
 * Renders the soundtrack offline into a 32-bit float stereo WAV file. run parses the command line,
 * turns the seconds into a frame count and calls render_to_wav. render_to_wav writes the header
 * from wav_header and then pulls blocks of at most MAX_CALL_FRAMES frames from a RestDriver,
 * writing them interleaved and little-endian. RestDriver wraps the synth that sound::make_track
 * builds. It interleaves the synth's render calls with level messages sent at fixed frame
 * positions, and keeps its frame position and message count between calls, so the timing carries
 * on from one block to the next.
 */
#include "render_soundtrack.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include <korvanta/diag.h>
#include <korvanta/format.h>

#include <sound/track.h>

namespace render_soundtrack {
namespace {

constexpr std::uint32_t DEFAULT_RATE = 48000;
constexpr double MESSAGES_PER_SECOND = 60;
constexpr std::array<float, 3> LEVEL_AT_REST = {0.0f, 0.0f, 1.0f};

void put_u16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Lets the unique_ptr close the file on every return from render_to_wav, including the early error
// returns.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string usage() {
    return "usage: render-soundtrack OUT.wav SECONDS [RATE]\n"
           "  renders SECONDS of the soundtrack at RATE Hz (default 48000, at least 8000) into a "
           "32-bit float stereo WAV file";
}

}  // namespace

RestDriver::RestDriver(std::unique_ptr<korvanta::audio::Synth> synth, double sample_rate)
    : synth_(std::move(synth)), sample_rate_(sample_rate) {}

// Each pass first sends any message whose frame has been reached, then renders only up to the next
// message's frame. Every message therefore lands exactly on its frame, even when it falls inside a
// caller's block. Empty spans render nothing and send no message.
void RestDriver::render(std::span<float> left, std::span<float> right) {
    // The shorter span decides; the extra frames of the longer one are left untouched.
    const std::size_t n = std::min(left.size(), right.size());
    std::size_t done = 0;
    while (done < n) {
        // Message k is due at round(k · rate / 60): every 800 frames at 48000 Hz, or at frames 0,
        // 133, 267 and 400 at 8000 Hz.
        const auto next_message = static_cast<std::uint64_t>(
            std::llround(static_cast<double>(messages_sent_) * sample_rate_ / MESSAGES_PER_SECOND));
        // The loop comes back here after each message, so several due messages would each be sent
        // before any frames render.
        if (next_message <= position_) {
            synth_->message(LEVEL_AT_REST);
            ++messages_sent_;
            continue;
        }
        const std::size_t frames = static_cast<std::size_t>(
            std::min<std::uint64_t>({next_message - position_, n - done, MAX_CALL_FRAMES}));
        synth_->render(left.subspan(done, frames), right.subspan(done, frames));
        done += frames;
        position_ += frames;
    }
}

// The 58 bytes are a 12-byte RIFF header, a 26-byte fmt chunk whose 18-byte body ends with a zero
// extension size, a 12-byte fact chunk and the 8-byte data chunk header. The RIFF size of 50 +
// data bytes is the file length minus 8.
std::array<std::uint8_t, 58> wav_header(std::uint64_t frames, std::uint32_t sample_rate) {
    constexpr std::uint16_t CHANNELS = 2;
    constexpr std::uint16_t BYTES_PER_SAMPLE = 4;
    constexpr std::uint16_t FORMAT_IEEE_FLOAT = 3;
    // 8 bytes per frame (two 4-byte floats); the cast keeps only 32 bits, so render_to_wav first
    // limits frames to MAX_FRAMES.
    const auto data_bytes = static_cast<std::uint32_t>(frames * CHANNELS * BYTES_PER_SAMPLE);
    std::array<std::uint8_t, 58> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put_u32(&h[4], 50 + data_bytes);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put_u32(&h[16], 18);
    put_u16(&h[20], FORMAT_IEEE_FLOAT);
    put_u16(&h[22], CHANNELS);
    put_u32(&h[24], sample_rate);
    // The byte rate is rate · 8, for example 384000 at 48000 Hz; the block size below is 8.
    put_u32(&h[28], sample_rate * CHANNELS * BYTES_PER_SAMPLE);
    put_u16(&h[32], CHANNELS * BYTES_PER_SAMPLE);
    put_u16(&h[34], 8 * BYTES_PER_SAMPLE);
    put_u16(&h[36], 0);  // no extension
    // Formats other than integer PCM carry the frame count in a "fact" chunk.
    std::memcpy(&h[38], "fact", 4);
    put_u32(&h[42], 4);
    put_u32(&h[46], static_cast<std::uint32_t>(frames));
    std::memcpy(&h[50], "data", 4);
    put_u32(&h[54], data_bytes);
    return h;
}

korvanta::Result<std::uint64_t> render_to_wav(const std::string& path, std::uint64_t frames,
                                              std::uint32_t sample_rate) {
    // A RIFF file counts its bytes in 32 bits.
    constexpr std::uint64_t MAX_FRAMES = (std::numeric_limits<std::uint32_t>::max() - 50) / 8;
    // MAX_FRAMES is (2^32 - 1 - 50) / 8 = 536870905, so 50 + 8 · frames fits the 32-bit RIFF size;
    // at 48000 Hz that is about 186 minutes.
    if (frames > MAX_FRAMES) {
        return korvanta::Error{korvanta::format(
            "rendering {} frames into {}: a WAV file holds at most {}", frames, path, MAX_FRAMES)};
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return korvanta::Error{
            korvanta::format("opening {} for writing: {}", path, std::strerror(errno))};
    }
    // The driver paces its messages with the same rate the track is built for.
    RestDriver driver(sound::make_track(static_cast<float>(sample_rate)), sample_rate);
    const auto header = wav_header(frames, sample_rate);
    // A failed header write clears ok, so the loop below does not run and the error path reports
    // it.
    bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();

    std::vector<float> left(RestDriver::MAX_CALL_FRAMES);
    std::vector<float> right(RestDriver::MAX_CALL_FRAMES);
    // Room for one block of interleaved stereo samples, 8 bytes per frame.
    std::vector<std::uint8_t> bytes(RestDriver::MAX_CALL_FRAMES * 8);
    for (std::uint64_t done = 0; ok && done < frames;) {
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(frames - done, RestDriver::MAX_CALL_FRAMES));
        driver.render(std::span(left).first(n), std::span(right).first(n));
        for (std::size_t i = 0; i < n; ++i) {
            // Little-endian, left then right.
            std::uint32_t l = 0;
            std::uint32_t r = 0;
            // Copying the float's bits into an integer lets put_u32 write them little-endian
            // whatever the host's byte order.
            std::memcpy(&l, &left[i], 4);
            std::memcpy(&r, &right[i], 4);
            put_u32(&bytes[8 * i], l);
            put_u32(&bytes[8 * i + 4], r);
        }
        ok = std::fwrite(bytes.data(), 1, 8 * n, file.get()) == 8 * n;
        done += n;
    }
    // fflush pushes out buffered data, so a failed write still pending in the buffer is reported
    // here rather than lost.
    if (!ok || std::fflush(file.get()) != 0) {
        return korvanta::Error{korvanta::format("writing {}: {}", path, std::strerror(errno))};
    }
    return frames;
}

// Returns 2 for a usage error, 1 when rendering or writing fails and 0 on success.
int run(std::span<const char* const> args) {
    if (args.size() < 3 || args.size() > 4) {
        korvanta::print_err(usage());
        return 2;
    }
    const std::string path = args[1];
    const std::string_view seconds_text = args[2];
    double seconds = 0;
    // from_chars accepts no leading whitespace or '+', and the checks below also require the whole
    // text to be used, so "10s" is rejected.
    const auto [seconds_end, seconds_error] =
        std::from_chars(seconds_text.data(), seconds_text.data() + seconds_text.size(), seconds);
    std::uint32_t rate = DEFAULT_RATE;
    bool rate_ok = true;
    if (args.size() == 4) {
        const std::string_view rate_text = args[3];
        const auto [rate_end, rate_error] =
            std::from_chars(rate_text.data(), rate_text.data() + rate_text.size(), rate);
        // RATE must be an unsigned integer of at least 8000 that uses the whole text.
        rate_ok = rate_error == std::errc() && rate_end == rate_text.data() + rate_text.size() &&
                  rate >= 8000;
    }
    if (seconds_error != std::errc() || seconds_end != seconds_text.data() + seconds_text.size() ||
        !std::isfinite(seconds) || seconds < 0 || !rate_ok) {
        korvanta::print_err(usage());
        return 2;
    }
    // For example, 2.5 seconds at 44100 Hz gives 110250 frames.
    const double frames = std::round(seconds * rate);
    // Counts above 1e15 are passed as the largest uint64, so render_to_wav rejects them as too
    // long instead of the conversion overflowing.
    const auto written = render_to_wav(path,
                                       frames > 1e15 ? std::numeric_limits<std::uint64_t>::max()
                                                     : static_cast<std::uint64_t>(frames),
                                       rate);
    if (!written) {
        korvanta::print_err(korvanta::format("[render-soundtrack] {}", written.error()));
        return 1;
    }
    korvanta::print_err(korvanta::format("[render-soundtrack] wrote {} frames at {} Hz to {}",
                                         *written, rate, path));
    return 0;
}

}  // namespace render_soundtrack
