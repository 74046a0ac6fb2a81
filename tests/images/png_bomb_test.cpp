// A PNG names its chunk lengths itself; a file that claims more than it holds must not make the
// decoder allocate what it claims. This binary replaces malloc to see the largest request of any
// library: requests above a limit are refused (and recorded), so a failure costs no memory.
#include <korvanta/images.h>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "encoders.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::size_t> g_largest{0};
constexpr std::size_t REFUSED_ABOVE = std::size_t{256} << 20;

bool admit(std::size_t size) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
    return size <= REFUSED_ABOVE;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) { return admit(size) ? __libc_malloc(size) : nullptr; }
void* calloc(std::size_t n, std::size_t size) {
    const std::size_t total = size != 0 && n > SIZE_MAX / size ? SIZE_MAX : n * size;
    return admit(total) ? __libc_calloc(n, size) : nullptr;
}
void* realloc(void* p, std::size_t size) { return admit(size) ? __libc_realloc(p, size) : nullptr; }
void free(void* p) { __libc_free(p); }
}

namespace korvanta {
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// A whole chunk: length, type, data and the CRC of type and data.
std::vector<std::uint8_t> chunk(const char* type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    put_u32(out, static_cast<std::uint32_t>(crc));
    return out;
}

// Signature and a valid IHDR of 1 x 1 RGBA: 33 bytes.
std::vector<std::uint8_t> png_head() {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_u32(ihdr, 1);
    put_u32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    const auto c = chunk("IHDR", ihdr);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

TEST(PngChunkLengths, AClaimedLengthBeyondTheFileAllocatesNothingOfIt) {
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "eXIf", "vpAg"}) {
        SCOPED_TRACE(type);
        // The head, then a chunk header that claims 2^31 - 1 bytes and ends the file: 41 bytes.
        std::vector<std::uint8_t> file = png_head();
        put_u32(file, 0x7FFFFFFF);
        file.insert(file.end(), type, type + 4);
        ASSERT_EQ(file.size(), 41u);

        g_largest = 0;
        const Result<Rgba8Image> image = decode_image(file);
        const std::size_t largest = g_largest.load();
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().rfind("PNG: ", 0), 0u) << image.error();
        EXPECT_LT(largest, std::size_t{1} << 20) << "the largest allocation was " << largest;
    }
}

// The chunks skipped unread don't change the picture.
TEST(PngChunkLengths, TextAndUnknownChunksBeforeThePixelsAreSkipped) {
    const std::vector<std::uint8_t> rgba = {10, 20, 30, 40, 50, 60, 70, 80};
    const std::vector<std::uint8_t> plain =
        korvanta::testing::encode_png({.colour_type = PNG_COLOR_TYPE_RGB_ALPHA}, 2, 1, rgba);
    // After the signature and IHDR (8 + 25 bytes).
    std::vector<std::uint8_t> file(plain.begin(), plain.begin() + 33);
    const std::string text("Comment\0made by a test", 22);  // keyword, NUL, text
    for (const auto& c : {chunk("tEXt", {text.begin(), text.end()}), chunk("vpAg", {1, 2, 3}),
                          chunk("sPLT", {'p', 0, 8})}) {
        file.insert(file.end(), c.begin(), c.end());
    }
    file.insert(file.end(), plain.begin() + 33, plain.end());

    const Result<Rgba8Image> image = decode_image(file);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 1u);
    EXPECT_EQ(image->pixels, rgba);
}

}  // namespace
}  // namespace korvanta
