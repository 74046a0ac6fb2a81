// A known colour pattern through the clip tool's conversion and encoder, the MP4 writer, the
// reader and the decoder, converted back with the screen's formulas.
#include <korvanta/video/colour.h>
#include <korvanta/video/software.h>
#include <korvanta/video/track.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "encoder.h"
#include "mp4_writer.h"
#include "picture.h"

namespace korvanta {
namespace {

// With 128 columns and 8 bars each bar is 16 pixels wide, which the sampling below relies on when
// it takes bar * 16 as a bar's first column.
constexpr int WIDTH = 128;
constexpr int HEIGHT = 64;
constexpr int BARS = 8;
// Expected RGB of each bar, left to right, in 0–255.
constexpr std::array<std::array<int, 3>, BARS> COLOURS = {{
    {235, 235, 235}, {230, 200, 40}, {40, 190, 210}, {50, 180, 60},
    {190, 50, 170}, {200, 40, 40}, {40, 50, 190}, {60, 60, 60},
}};

// The screen's conversion: BT.601 or BT.709, limited or full range.
std::array<double, 3> to_rgb(double y8, double u8, double v8, VideoColour c) {
    // Bytes are scaled to 0..1 and chroma is centred on 128, so u8 = 128 gives u = 0.
    double y = y8 / 255, u = u8 / 255 - 128.0 / 255, v = v8 / 255 - 128.0 / 255;
    if (!c.full_range) {
        // Limited range stretches 16..235 to 0..1: y8 = 235 gives (235 - 16) / 219 = 1.0, and y8 =
        // 16 gives 0.
        y = (y - 16.0 / 255) * 255 / 219;
        u *= 255.0 / 224;
        v *= 255.0 / 224;
    }
    // Matrix 0 takes the BT.601 coefficients; every other value, including the 2 expected for the
    // undescribed variant, takes the BT.709 ones.
    if (c.matrix == 0) {
        return {y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u};
    }
    return {y + 1.5748 * v, y - 0.1873 * u - 0.4681 * v, y + 1.8556 * u};
}

// Counts the pictures handed to it and keeps copies of the planes and strides of the last one
// only.
class Capture final : public PictureSink {
public:
    void take(const DecodedPicture& p) override {
        ++pictures;
        width = p.width;
        height = p.height;
        luma.assign(p.luma.bytes.begin(), p.luma.bytes.end());
        u.assign(p.chroma_u.bytes.begin(), p.chroma_u.bytes.end());
        v.assign(p.chroma_v.bytes.begin(), p.chroma_v.bytes.end());
        luma_stride = p.luma.stride;
        chroma_stride = p.chroma_u.stride;
    }
    int pictures = 0;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> luma, u, v;
    int luma_stride = 0, chroma_stride = 0;
};

// The clip tool's colour setting and the description expected back from the written SPS, as
// {full_range, matrix}.
struct Variant {
    clips::ClipColour colour;
    VideoColour described;
};

TEST(RoundTrip, ColourBarsComeBackWithinCodecTolerance) {
    const Variant variants[] = {
        {clips::ClipColour::Bt709Limited, {0, 1}},
        {clips::ClipColour::Bt601Limited, {0, 0}},
        {clips::ClipColour::Bt709Full, {1, 1}},
        {clips::ClipColour::Undescribed, {0, 2}},
    };
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(WIDTH) * HEIGHT * 4);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            // Picks the bar from the column: x = 20 gives 20 * 8 / 128 = 1, the second colour.
            const auto& c = COLOURS[static_cast<std::size_t>(x * BARS / WIDTH)];
            // The pixel is built as an 0xAARRGGBB integer and copied in host byte order, four
            // bytes per pixel, matching the WIDTH * 4 row stride given to rgb_to_yuv.
            const std::uint32_t p = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
            std::memcpy(&argb[(static_cast<std::size_t>(y) * WIDTH + x) * 4], &p, 4);
        }
    }
    for (const Variant& variant : variants) {
        const clips::Yuv420 yuv =
            clips::rgb_to_yuv(argb.data(), WIDTH * 4, WIDTH, HEIGHT, variant.colour);
        auto encoder = clips::Encoder::create(WIDTH, HEIGHT, 3'000'000, variant.colour);
        ASSERT_TRUE(encoder.ok()) << encoder.error();
        clips::VideoStream stream;
        stream.width = WIDTH;
        stream.height = HEIGHT;
        stream.colour = variant.colour;
        // The same picture is encoded three times, with i passed as each frame's index.
        for (int i = 0; i < 3; ++i) {
            auto frame = encoder->encode(yuv, i);
            ASSERT_TRUE(frame.ok()) << frame.error();
            stream.frames.push_back(std::move(*frame));
        }
        stream.sps = encoder->sps();
        stream.pps = encoder->pps();
        auto file = clips::write_mp4(stream);
        ASSERT_TRUE(file.ok()) << file.error();

        auto track = open_video(*file);
        ASSERT_TRUE(track.ok()) << track.error();
        ASSERT_EQ(track->samples.size(), 3u);
        // The description read from the first SPS is checked against the expectation and then also
        // drives the conversion back to RGB.
        const VideoColour described = read_video_colour(std::span<const std::uint8_t>(track->sps[0]));
        EXPECT_EQ(described, variant.described);
        auto decoder = SoftwareDecoder::create(*track);
        ASSERT_TRUE(decoder.ok());
        Capture last;
        // flush after the last sample lets pictures the decoder still holds reach the capture, so
        // all three are counted.
        for (const VideoSample& s : track->samples) {
            (*decoder)->decode(s, last);
        }
        (*decoder)->flush(last);
        ASSERT_EQ(last.pictures, 3);
        ASSERT_EQ(last.width, static_cast<std::uint32_t>(WIDTH));
        ASSERT_EQ(last.height, static_cast<std::uint32_t>(HEIGHT));

        // The middle of each bar, away from the chroma blur at its edges.
        for (int bar = 0; bar < BARS; ++bar) {
            std::array<double, 3> sum{};
            int n = 0;
            // Rows 16..47 and columns bar * 16 + 4 .. bar * 16 + 11: 32 × 8 = 256 samples per bar,
            // e.g. columns 36..43 for bar 2.
            for (int y = 16; y < 48; ++y) {
                for (int x = bar * 16 + 4; x < bar * 16 + 12; ++x) {
                    // Chroma is indexed at y / 2 and x / 2, as each 4:2:0 chroma sample covers a 2
                    // × 2 block of luma.
                    const auto rgb = to_rgb(
                        last.luma[static_cast<std::size_t>(y * last.luma_stride + x)],
                        last.u[static_cast<std::size_t>(y / 2 * last.chroma_stride + x / 2)],
                        last.v[static_cast<std::size_t>(y / 2 * last.chroma_stride + x / 2)],
                        described);
                    for (int k = 0; k < 3; ++k) {
                        // Back to the 0–255 scale of COLOURS before averaging.
                        sum[k] += rgb[k] * 255;
                    }
                    ++n;
                }
            }
            for (int k = 0; k < 3; ++k) {
                // The bar's mean must lie within 5 levels of 255 of the source colour, per
                // channel.
                EXPECT_NEAR(sum[k] / n, COLOURS[bar][k], 5.0)
                    << "bar " << bar << " channel " << k << " colour variant "
                    << static_cast<int>(variant.colour);
            }
        }
    }
}

}  // namespace
}  // namespace korvanta
