#include <radiance.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvanel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes header(const std::string& resolution_line) {
    const std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + resolution_line + "\n";
    return Bytes(text.begin(), text.end());
}

Bytes cat(Bytes a, std::initializer_list<Bytes> rest) {
    for (const Bytes& b : rest) {
        a.insert(a.end(), b.begin(), b.end());
    }
    return a;
}

Bytes repeat(const Bytes& pixel, std::size_t times) {
    Bytes out;
    for (std::size_t k = 0; k < times; ++k) {
        out.insert(out.end(), pixel.begin(), pixel.end());
    }
    return out;
}

// One channel of w values as runs of at most 127.
Bytes runs(std::uint8_t value, std::size_t w) {
    Bytes out;
    for (; w > 0; w -= std::min<std::size_t>(w, 127)) {
        out.push_back(static_cast<std::uint8_t>(128 + std::min<std::size_t>(w, 127)));
        out.push_back(value);
    }
    return out;
}

Bytes rle_header(std::size_t w) {
    return {2, 2, static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xff)};
}

// Half floats worked out by hand from mantissa·2^(E - 128)/255, rounded to binary16.
constexpr std::uint16_t ONE = 0x3c00;      // 255 at E 128
constexpr std::uint16_t TWO = 0x4000;      // 255 at E 129
constexpr std::uint16_t P1_0039 = 0x3c04;  // 128 at E 129 = 1.00392: 4.02 ulps of 2^-10 above 1
constexpr std::uint16_t P0_0039 = 0x1c04;  // 1 at E 128 = 2^-8·1.00392
constexpr std::uint16_t P0_0078 = 0x2004;  // 2 at E 128, or 1 at E 129 = 2^-7·1.00392
constexpr std::uint16_t P0_0157 = 0x2404;  // 2 at E 129 = 2^-6·1.00392
constexpr std::uint16_t P0_9961 = 0x3bf8;  // 127 at E 129 = 0.996078: 1015.97 ulps of 2^-11 above 0.5
constexpr std::uint16_t P257 = 0x5c04;     // 1 at E 144 = 2^8·1.00392
constexpr std::uint16_t MAX = 0x7bff;      // 65,504

struct Texel {
    std::size_t index;
    std::uint16_t r, g, b;
};

struct RadianceCase {
    const char* name;
    Bytes file;
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<Texel> texels;    // spot checks; alpha is always 1
    const char* error = nullptr;  // a part of the expected error
};

const Bytes PADDING(16, 0);

std::vector<RadianceCase> cases() {
    std::vector<RadianceCase> c;
    // Width 7 is always raw, even when a scanline starts like a run-length header.
    c.push_back({"width 7 raw",
                 cat(header("-Y 1 +X 7"), {{2, 2, 1, 128}, repeat({255, 0, 1, 128}, 6)}),
                 7,
                 1,
                 {{0, P0_0078, P0_0078, P0_0039}, {6, ONE, 0, P0_0039}}});
    // Width 8: runs, literals and a zero count, one channel after another.
    c.push_back({"width 8 runs and literals",
                 cat(header("-Y 1 +X 8"), {rle_header(8),
                                           {128 + 3, 255, 0, 5, 255, 255, 255, 255,
                                            255},  // r: run of 3, nothing, 5 literals
                                           {8, 0, 0, 0, 0, 0, 0, 0, 1},  // g: 8 literals
                                           {128 + 8, 0},                 // b: one run
                                           {128 + 7, 128, 1, 129}}),     // e: 7 × 128, then 129
                 8,
                 1,
                 {{0, ONE, 0, 0}, {7, TWO, P0_0078, 0}}});
    c.push_back({"width 32767 run-length",
                 cat(header("-Y 1 +X 32767"), {rle_header(32767), runs(255, 32767), runs(0, 32767),
                                               runs(1, 32767), runs(128, 32767)}),
                 32767,
                 1,
                 {{0, ONE, 0, P0_0039}, {32766, ONE, 0, P0_0039}}});
    // Width 32,768 can't be run-length encoded: a scanline starting 2, 2 and a byte below 128
    // (which would start a run-length scanline one pixel narrower) is raw pixels. Read as runs,
    // these bytes would run out before the four channels are full.
    c.push_back({"width 32768 raw",
                 cat(header("-Y 1 +X 32768"), {repeat({2, 2, 127, 129}, 32768)}),
                 32768,
                 1,
                 {{0, P0_0157, P0_0157, P0_9961}, {32767, P0_0157, P0_0157, P0_9961}}});
    c.push_back({"exponent 0 is black",
                 cat(header("-Y 1 +X 1"), {{255, 255, 255, 0}}),
                 1,
                 1,
                 {{0, 0, 0, 0}}});
    c.push_back({"clamped to 65504, never infinity",
                 cat(header("-Y 1 +X 2"), {{255, 255, 1, 255, 255, 1, 1, 144}}),
                 2,
                 1,
                 {{0, MAX, MAX, MAX}, {1, MAX, P257, P257}}});
    c.push_back({"plus sign after another header line",
                 cat(header("#-Y 9 +X 9\n-Y +2 +X 1"), {{255, 0, 0, 128, 0, 255, 0, 128}}),
                 1,
                 2,
                 {{0, ONE, 0, 0}, {1, 0, ONE, 0}}});
    c.push_back({"a no-break space separates words",
                 cat(header("-Y\xc2\xa0"
                            "1 +X 1"),
                     {{255, 0, 0, 128}}),
                 1,
                 1,
                 {{0, ONE, 0, 0}}});
    c.push_back({"no pixels", header("-Y 0 +X 5"), 5, 0, {}});
    // Not a Radiance picture.
    const char* not_radiance = "the environment isn't a Radiance picture";
    c.push_back({"empty file", {}, 0, 0, {}, not_radiance});
    c.push_back({"+Y line", cat(header("+Y 1 +X 1"), {{255, 0, 0, 128}}), 0, 0, {}, not_radiance});
    c.push_back({"lone sign", header("-Y + +X 1"), 0, 0, {}, not_radiance});
    c.push_back({"negative height", header("-Y -1 +X 1"), 0, 0, {}, not_radiance});
    c.push_back(
        {"64-bit overflow", header("-Y 18446744073709551616 +X 1"), 0, 0, {}, not_radiance});
    // Data that ends early or overruns its scanline.
    c.push_back({"size overflowing the data",
                 header("-Y 18446744073709551615 +X 18446744073709551615"),
                 0,
                 0,
                 {},
                 "index out of range: a 18446744073709551615x18446744073709551615"});
    c.push_back({"second raw scanline cut short",
                 cat(header("-Y 2 +X 8"), {repeat({1, 1, 1, 128}, 9)}),
                 0,
                 0,
                 {},
                 "index out of range: the data ends in scanline 1"});
    c.push_back({"run past the scanline",
                 cat(header("-Y 1 +X 8"), {rle_header(8), {128 + 9, 1}, PADDING}),
                 0,
                 0,
                 {},
                 "index out of range: a run passes the end in scanline 0"});
    c.push_back({"literal past the scanline",
                 cat(header("-Y 1 +X 8"), {rle_header(8), {128 + 4, 1, 5, 1, 1, 1, 1, 1}, PADDING}),
                 0,
                 0,
                 {},
                 "index out of range: a literal passes the end in scanline 0"});
    c.push_back({"run-length data cut short",
                 cat(header("-Y 1 +X 8"),
                     {rle_header(8), {8, 1, 1, 1, 1, 1, 1, 1, 1}, {128 + 8, 1}, {128 + 8, 1}}),
                 0,
                 0,
                 {},
                 "index out of range: the data ends in scanline 0"});
    return c;
}

TEST(ReadRadiance, Cases) {
    for (const RadianceCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const korvanta::Result<RadiancePicture> picture = read_radiance(c.file);
        if (c.error) {
            ASSERT_FALSE(picture.ok());
            EXPECT_NE(picture.error().find(c.error), std::string::npos) << picture.error();
            continue;
        }
        ASSERT_TRUE(picture.ok()) << picture.error();
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        ASSERT_EQ(picture->texels.size(), c.width * c.height * 4);
        for (const Texel& t : c.texels) {
            const std::uint16_t* p = &picture->texels[t.index * 4];
            EXPECT_EQ(p[0], t.r) << "texel " << t.index;
            EXPECT_EQ(p[1], t.g) << "texel " << t.index;
            EXPECT_EQ(p[2], t.b) << "texel " << t.index;
            EXPECT_EQ(p[3], ONE) << "texel " << t.index;
        }
    }
}

}  // namespace
}  // namespace quorvanel
