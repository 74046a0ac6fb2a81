/*
 * Encodes linear float RGB as a Radiance RGBE file. encode_rgbe turns each pixel into three
 * mantissas and a shared exponent; write_radiance writes the header and then each scanline, either
 * raw and interleaved or, for widths in the run-length range, as a marker followed by the four
 * channels one after another through encode_channel. Every pixel is encoded independently, so the
 * output depends only on the input floats.
 */
#include <environment/rgbe_writer.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <korvanta/diag.h>
#include <korvanta/format.h>

namespace environment {
namespace {

constexpr int RLE_MIN_WIDTH = 8;
constexpr int RLE_MAX_WIDTH = 32767;
constexpr int LONGEST_RUN = 127;
constexpr int LONGEST_LITERAL = 128;
// Shorter runs cost as much as literals and break them up.
constexpr int SHORTEST_RUN = 4;

// Emits packets of a count byte 1 … 128 followed by that many literal bytes, or 128 + n (n 4 …
// 127) followed by one byte repeated n times. Example: 5 5 5 5 5 9 gives 133, 5, then 1, 9.
void encode_channel(std::span<const std::uint8_t> values, std::vector<std::uint8_t>& out) {
    const int width = static_cast<int>(values.size());
    int x = 0;
    while (x < width) {
        // The next run worth encoding as a run, at or after x.
        int run_start = x;
        int run_length = 0;
        while (run_start < width) {
            run_length = 1;
            while (run_start + run_length < width && run_length < LONGEST_RUN &&
                   values[run_start + run_length] == values[run_start]) {
                ++run_length;
            }
            if (run_length >= SHORTEST_RUN) {
                break;
            }
            // Runs shorter than SHORTEST_RUN are skipped whole so that they stay inside the
            // literals.
            run_start += run_length;
        }
        while (x < run_start) {
            const int n = std::min(LONGEST_LITERAL, run_start - x);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), values.begin() + x, values.begin() + x + n);
            x += n;
        }
        if (run_start < width) {
            // run_length is at most 127, so the byte stays at or below 255.
            out.push_back(static_cast<std::uint8_t>(128 + run_length));
            out.push_back(values[run_start]);
            x = run_start + run_length;
        }
    }
}

}  // namespace

std::array<std::uint8_t, 4> encode_rgbe(float r, float g, float b) {
    const double largest =
        std::max({static_cast<double>(r), static_cast<double>(g), static_cast<double>(b)});
    // The negated test also sends NaN to black, since any comparison with NaN is false.
    if (!(largest >= 0x1p-100)) {
        return {0, 0, 0, 0};
    }
    int exponent;
    // Example: largest 1.0 is 0.5 × 2^1, so the exponent byte is 129 and the mantissa round(127.5)
    // = 128, read back as 128 × 2 / 255 ≈ 1.004.
    std::frexp(largest, &exponent);  // largest = f·2^exponent, f in [0.5, 1)
    KORVANTA_CHECK(exponent + 128 <= 255, "an RGBE value is too large for its exponent");
    auto mantissa = [&](float c) {
        const double m =
            std::round(std::ldexp(std::max(0.0, static_cast<double>(c)) * 255.0, -exponent));
        // Negative channels become mantissa 0, and the result is capped at 255.
        return static_cast<std::uint8_t>(std::min(m, 255.0));
    };
    return {mantissa(r), mantissa(g), mantissa(b), static_cast<std::uint8_t>(exponent + 128)};
}

std::vector<std::uint8_t> write_radiance(int width, int height, std::span<const float> rgb) {
    KORVANTA_CHECK(
        width >= 0 && height >= 0 && rgb.size() == static_cast<std::size_t>(width) * height * 3,
        "a Radiance picture holds width·height RGB pixels");
    const std::string header =
        korvanta::format("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y {} +X {}\n", height, width);
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // Outside this range scanlines are written as plain 4-byte pixels.
    const bool rle = width >= RLE_MIN_WIDTH && width <= RLE_MAX_WIDTH;
    std::vector<std::uint8_t> channels(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            const std::array<std::uint8_t, 4> pixel = encode_rgbe(p[0], p[1], p[2]);
            for (int c = 0; c < 4; ++c) {
                // Planar for run-length encoding, interleaved for raw scanlines.
                channels[rle ? c * width + x : x * 4 + c] = pixel[c];
            }
        }
        if (!rle) {
            out.insert(out.end(), channels.begin(), channels.end());
            continue;
        }
        // The marker is 2, 2 then the width big-endian; width 2048 gives 0x08, 0x00.
        out.insert(out.end(), {2, 2, static_cast<std::uint8_t>(width >> 8),
                               static_cast<std::uint8_t>(width & 0xff)});
        for (int c = 0; c < 4; ++c) {
            encode_channel(std::span(channels).subspan(static_cast<std::size_t>(c) * width, width),
                           out);
        }
    }
    return out;
}

}  // namespace environment
