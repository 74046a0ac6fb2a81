// The bench report's lines and JSON document, the PNG writer, the resampler and the comparison.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <korvanta/bench_report.h>
#include <korvanta/capture.h>
#include <korvanta/images.h>

#include "../images/encoders.h"

namespace korvanta {
namespace {

namespace fs = std::filesystem;

// Clears any leftover directory for this test under the build's output folder but does not create
// it. Tests either create it themselves or let save_png make it.
fs::path scratch_dir(const std::string& name) {
    const fs::path dir = fs::path(KORVANTA_TEST_OUT) / name;
    fs::remove_all(dir);
    return dir;
}

// Reads the whole file as raw bytes.
std::vector<std::uint8_t> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two measured frames over 40 ms of wall time give 20 ms a frame, or 50 frames a second. One GPU
// pass, "chrome", has busy equal to span.
BenchFigures figures_with_chrome() {
    BenchFigures f;
    f.frames = 2;
    f.warmup = 5;
    f.total_ms = 40;
    f.cpu = {.mean = 2, .count = 2, .max = 3, .p50 = 1, .p95 = 3, .p99 = 3};
    f.gpu.busy = {.mean = 0.5, .count = 2, .max = 0.75, .p50 = 0.25, .p95 = 0.75, .p99 = 0.75};
    f.gpu.span = f.gpu.busy;
    f.gpu.passes = {{"chrome", f.gpu.busy}};
    f.width = 1440;
    f.height = 900;
    f.scale = 1;
    return f;
}

// Every summary prints avg, p50, p95, p99 and max with three decimals. Each pass gets its own
// indented line under the gpu lines.
TEST(BenchReport, LinesWithOneTimedPass) {
    const auto lines = bench_lines(figures_with_chrome());
    const std::vector<std::string> want = {
        "[bench] 2 frames measured after 5 warm-up frames",
        "[bench] cpu (update + encode + submit): avg 2.000 ms, p50 1.000, p95 3.000, p99 3.000, "
        "max 3.000",
        "[bench] gpu busy (union of timed passes): avg 0.500 ms, p50 0.250, p95 0.750, p99 0.750, "
        "max 0.750",
        "[bench] gpu span (first pass start to last pass end): avg 0.500 ms, p50 0.250, p95 "
        "0.750, p99 0.750, max 0.750",
        "[bench]   chrome: avg 0.500 ms, p50 0.250, p95 0.750, p99 0.750, max 0.750",
        "[bench] throughput: 20.000 ms a frame (50 frames a second, 2 frames in flight)",
    };
    EXPECT_EQ(lines, want);
}

// With no pass summaries, the gpu lines shrink to one notice, leaving four lines. 1000 ms over 120
// frames gives 8.333 ms a frame and 120 a second. With zero frames the line reads inf ms and 0 a
// second instead of failing.
TEST(BenchReport, ThroughputAndMissingTimestamps) {
    BenchFigures f;
    f.frames = 120;
    f.total_ms = 1000;
    const auto lines = bench_lines(f);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "[bench] gpu: no timestamps (the adapter lacks TIMESTAMP_QUERY or no pass "
                        "asked for one)");
    EXPECT_EQ(lines[3],
              "[bench] throughput: 8.333 ms a frame (120 frames a second, 2 frames in flight)");
    f.frames = 0;
    EXPECT_EQ(bench_lines(f)[3],
              "[bench] throughput: inf ms a frame (0 frames a second, 2 frames in flight)");
}

// The JSON has a fixed key order, four decimals and two-space indentation. The allocation
// summaries are zero because the figures never set them. Throughput is milliseconds a frame (40 /
// 2 = 20), and passes is an object keyed by pass name.
TEST(BenchReport, JsonDocumentLineByLine) {
    const std::string zeros =
        "{\"average\": 0.0000, \"maximum\": 0.0000, \"p50\": 0.0000, \"p95\": 0.0000, \"p99\": "
        "0.0000}";
    const std::string gpu =
        "{\"average\": 0.5000, \"maximum\": 0.7500, \"p50\": 0.2500, \"p95\": 0.7500, \"p99\": "
        "0.7500}";
    const std::string want =
        "{\n"
        "  \"frames\": 2,\n"
        "  \"width\": 1440,\n"
        "  \"height\": 900,\n"
        "  \"scale\": 1,\n"
        "  \"cpu\": {\"average\": 2.0000, \"maximum\": 3.0000, \"p50\": 1.0000, \"p95\": 3.0000, "
        "\"p99\": 3.0000},\n"
        "  \"gpu\": " + gpu + ",\n"
        "  \"span\": " + gpu + ",\n"
        "  \"allocations\": " + zeros + ",\n"
        "  \"update_allocations\": " + zeros + ",\n"
        "  \"render_allocations\": " + zeros + ",\n"
        "  \"throughput\": 20.0000,\n"
        "  \"passes\": {\n"
        "    \"chrome\": " + gpu + "\n"
        "  }\n"
        "}\n";
    EXPECT_EQ(bench_json(figures_with_chrome()), want);
}

// With zero frames, throughput becomes null instead of an infinite value. A pass name holding a
// quote and a backslash must be escaped, so that the document parses and the name comes back
// unchanged as a key. All twelve top-level keys stay present.
TEST(BenchReport, JsonStaysValidWithoutFramesAndWithOddNames) {
    BenchFigures f = figures_with_chrome();
    f.frames = 0;
    f.scale = 1.5f;
    f.gpu.passes.push_back({"say \"hi\"\\", f.gpu.busy});
    const nlohmann::json doc = nlohmann::json::parse(bench_json(f));
    EXPECT_TRUE(doc["throughput"].is_null()) << "no time a frame";
    EXPECT_EQ(doc["scale"].get<double>(), 1.5);
    EXPECT_EQ(doc["passes"].size(), 2u);
    EXPECT_TRUE(doc["passes"].contains("say \"hi\"\\"));
    for (const char* key : {"frames", "width", "height", "scale", "cpu", "gpu", "span",
                            "allocations", "update_allocations", "render_allocations",
                            "throughput", "passes"}) {
        EXPECT_TRUE(doc.contains(key)) << key;
    }
}

// JSON has no infinity or NaN: such a size, scale or statistic is null, the rest stays as it is.
TEST(BenchReport, JsonNumbersThatArentFiniteAreNull) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each non-finite value is tried on its own. The frames count and throughput are finite and
    // must survive unchanged beside the nulls.
    for (const float v : {inf, -inf, nan}) {
        SCOPED_TRACE(v);
        BenchFigures f = figures_with_chrome();
        f.width = v;
        f.height = v;
        f.scale = v;
        f.cpu.p99 = v;
        f.gpu.passes[0].second.max = v;
        const nlohmann::json doc = nlohmann::json::parse(bench_json(f));  // throws on inf, NaN
        for (const char* key : {"width", "height", "scale"}) {
            EXPECT_TRUE(doc[key].is_null()) << key;
        }
        EXPECT_TRUE(doc["cpu"]["p99"].is_null());
        EXPECT_TRUE(doc["passes"]["chrome"]["maximum"].is_null());
        EXPECT_EQ(doc["frames"].get<int>(), 2);
        EXPECT_EQ(doc["throughput"].get<double>(), 20.0);
    }
}

// A JSON path in a folder that does not exist: the lines still reach stdout, and the save failure
// becomes one stderr line ending in the system's error text. The call returns normally.
TEST(BenchReport, UnwritableJsonIsReportedOnly) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    bench_report(figures_with_chrome(), std::string("/nonexistent-dir/r.json"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[bench] throughput:"), std::string::npos);
    EXPECT_EQ(err, "[korvanta-native] the bench report didn't save: No such file or directory\n");
}

// The chunk types of a PNG file in order.
std::vector<std::string> chunk_types(const std::vector<std::uint8_t>& file) {
    // Starts after the 8-byte PNG signature. Each chunk is a 4-byte big-endian length, a 4-byte
    // type, the data and a 4-byte CRC, so the next chunk starts 12 + n bytes on. The loop stops
    // once fewer than 8 bytes remain for a header.
    std::vector<std::string> types;
    std::size_t i = 8;
    while (i + 8 <= file.size()) {
        // Only the first byte is widened to uint32, so that its shift by 24 cannot overflow int.
        // The other bytes are promoted to int, and their shifts fit.
        const std::uint32_t n = (std::uint32_t{file[i]} << 24) | (file[i + 1] << 16) |
                                (file[i + 2] << 8) | file[i + 3];
        types.emplace_back(reinterpret_cast<const char*>(file.data() + i + 4), 4);
        // The sRGB chunk must hold one data byte, its rendering intent.
        if (types.back() == "sRGB") {
            EXPECT_EQ(n, 1u);
            EXPECT_EQ(file[i + 8], 0) << "perceptual intent";
        }
        i += 12 + n;
    }
    return types;
}

TEST(SavePng, RoundTripWithOneSrgbChunkAndNewFolders) {
    const fs::path dir = scratch_dir("save_png");
    const std::string path = (dir / "a/b/shot.png").string();
    // 70 x 50 pixels of a pattern, large enough that the file passes the 8 KiB buffer.
    const std::uint32_t w = 70, h = 50;
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        // A multiplicative hash makes neighbouring bytes differ, so compression cannot shrink the
        // file below the size the test needs.
        rgba[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    // nullopt means success. The missing folders a/b are created on the way.
    ASSERT_EQ(save_png(path, w, h, rgba), std::nullopt);
    const auto file = read_all(path);
    const auto types = chunk_types(file);
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types[1], "sRGB");
    EXPECT_EQ(types.back(), "IEND");
    for (std::size_t i = 2; i + 1 < types.size(); ++i) {
        EXPECT_EQ(types[i], "IDAT") << "no other ancillary chunk";
    }
    // IHDR data begins at byte 16, after the signature, length and type. Width and height take
    // bytes 16 to 23, so byte 24 is the bit depth and byte 25 the colour type, where 6 is RGBA.
    EXPECT_EQ(file[24], 8) << "bit depth";
    EXPECT_EQ(file[25], 6) << "RGBA";
    auto decoded = decode_png(file);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, w);
    EXPECT_EQ(decoded->height, h);
    EXPECT_EQ(decoded->pixels, rgba);
    // The folders get the usual permissions, less the creation mask.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat((dir / "a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
    // Writing again empties the file first.
    const std::vector<std::uint8_t> one = {1, 2, 3, 4};
    ASSERT_EQ(save_png(path, 1, 1, one), std::nullopt);
    EXPECT_EQ(decode_png(read_all(path))->pixels, one);
}

// Each failure comes back as a message instead of a crash. The failing cases are a parent that is
// a regular file, a zero width, a zero height, a folder that cannot be made under /proc/version,
// and /dev/full, which opens but fails every write.
TEST(SavePng, Failures) {
    const fs::path dir = scratch_dir("save_png_fail");
    fs::create_directories(dir);
    std::ofstream(dir / "file") << "x";
    const std::vector<std::uint8_t> px(16, 0);
    EXPECT_TRUE(save_png((dir / "file/sub/x.png").string(), 2, 2, px)) << "a file as folder";
    EXPECT_TRUE(save_png((dir / "zero.png").string(), 0, 2, px));
    EXPECT_TRUE(save_png((dir / "zero.png").string(), 2, 0, px));
    EXPECT_TRUE(save_png("/proc/version/x.png", 2, 2, px));
    EXPECT_TRUE(save_png("/dev/full", 2, 2, px)) << "a write that fails";
}

TEST(Capture, UnpadsRowsAndSwizzlesBgra) {
    // 300 pixels a row are copied as 1280 bytes; 1200 are kept.
    EXPECT_EQ(padded_row_bytes(300), 1280u);
    EXPECT_EQ(padded_row_bytes(64), 256u);
    EXPECT_EQ(padded_row_bytes(1), 256u);
    // The padding is filled with 99, which must never reach the output.
    std::vector<std::uint8_t> padded(1280 * 2, 99);
    const std::uint8_t first[] = {10, 20, 30, 40};
    std::copy(std::begin(first), std::end(first), padded.begin());
    // Marks the first pixel of row 0 and the last pixel of row 1 (offset 1280 + 299 × 4), so that
    // both ends of the unpadding are checked.
    std::copy(std::begin(first), std::end(first), padded.begin() + 1280 + 299 * 4);
    const auto bgra = unpad_capture(padded, 300, 2, WGPUTextureFormat_BGRA8Unorm);
    ASSERT_EQ(bgra.size(), 300u * 2 * 4);
    // BGRA input bytes 10, 20, 30 come out as R 30, G 20, B 10. Alpha is forced to 255 whatever
    // the source held.
    EXPECT_EQ(std::vector<std::uint8_t>(bgra.begin(), bgra.begin() + 4),
              (std::vector<std::uint8_t>{30, 20, 10, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(bgra.end() - 4, bgra.end()),
              (std::vector<std::uint8_t>{30, 20, 10, 255}));
    EXPECT_EQ(unpad_capture(padded, 300, 2, WGPUTextureFormat_BGRA8UnormSrgb)[0], 30);
    // RGBA keeps the channel order. Only alpha is replaced.
    const auto rgba = unpad_capture(padded, 300, 2, WGPUTextureFormat_RGBA8Unorm);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 4),
              (std::vector<std::uint8_t>{10, 20, 30, 255}));
}

// The last extension of the file name is replaced by .diff.png, or .diff.png is appended when
// there is none. A dot in a folder name, as in "a.b/c", does not count as an extension.
TEST(Capture, DifferencePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"shots/frame.png", "shots/frame.diff.png"},
        {"out/capture", "out/capture.diff.png"},
        {"a.b/c", "a.b/c.diff.png"},
        {"x.tar.gz", "x.tar.diff.png"},
        {"frame.png", "frame.diff.png"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(diff_path_for(in), want) << in;
    }
}

// Builds a one-row image of opaque grey pixels, one per value.
Rgba8Image grey_row(std::vector<std::uint8_t> values) {
    Rgba8Image img{.width = static_cast<std::uint32_t>(values.size()), .height = 1, .pixels = {}};
    for (std::uint8_t v : values) {
        img.pixels.insert(img.pixels.end(), {v, v, v, 255});
    }
    return img;
}

TEST(Resample, KnownImages) {
    // Same size: the tent touches only the pixel itself.
    const Rgba8Image ramp = grey_row({0, 40, 80, 200, 255});
    EXPECT_EQ(resample_triangle(ramp, 5, 1).pixels, ramp.pixels);
    // Doubling interpolates linearly between pixel centres, clamped at the edges.
    EXPECT_EQ(resample_triangle(grey_row({0, 200}), 4, 1).pixels,
              grey_row({0, 50, 150, 200}).pixels);
    // A flat picture stays flat at any size.
    Rgba8Image flat{.width = 7, .height = 5, .pixels = {}};
    for (int i = 0; i < 35; ++i) {
        flat.pixels.insert(flat.pixels.end(), {200, 100, 50, 255});
    }
    for (auto [w, h] : {std::pair{3u, 2u}, {16u, 9u}, {1u, 1u}}) {
        const Rgba8Image out = resample_triangle(flat, w, h);
        ASSERT_EQ(out.pixels.size(), std::size_t{w} * h * 4);
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
            EXPECT_EQ(out.pixels[i], 200);
            EXPECT_EQ(out.pixels[i + 1], 100);
            EXPECT_EQ(out.pixels[i + 2], 50);
            EXPECT_EQ(out.pixels[i + 3], 255);
        }
    }
    // Halving a two-level picture: each output averages its own half and a little of the other.
    const Rgba8Image halves = resample_triangle(grey_row({0, 0, 0, 0, 240, 240, 240, 240}), 2, 1);
    EXPECT_LT(halves.pixels[0], 60);
    EXPECT_GT(halves.pixels[4], 180);
    EXPECT_EQ(int(halves.pixels[0]) + int(halves.pixels[4]), 240) << "symmetric";
}

// The mean is taken over the RGB channels only: 100 pixels give 300 channels, so one channel off
// by 5 gives 5/300. Percent counts the pixels whose largest channel difference exceeds the
// tolerance: 1 of 100 is 1%.
TEST(Compare, Pixels) {
    std::vector<std::uint8_t> a(100 * 4, 128);
    std::vector<std::uint8_t> b = a;
    const Comparison same = compare_pixels(a, b, 2);
    EXPECT_EQ(same.mean, 0);
    EXPECT_EQ(same.max, 0u);
    EXPECT_EQ(same.percent, 0);
    for (std::size_t i = 0; i < same.difference.size(); i += 4) {
        ASSERT_EQ(same.difference[i], 0);
        ASSERT_EQ(same.difference[i + 3], 255);
    }
    b[4 * 17] += 5;
    b[4 * 17 + 3] = 0;  // alpha is ignored
    const Comparison one = compare_pixels(a, b, 2);
    EXPECT_NEAR(one.mean, 5.0 / 300, 1e-12);
    EXPECT_EQ(one.max, 5u);
    EXPECT_DOUBLE_EQ(one.percent, 1.0);
    // The difference image writes the pixel's value to every RGB channel, so red alone differing
    // also lights green. A difference of 5 is expected to show as 40.
    EXPECT_EQ(one.difference[4 * 17], 40);
    EXPECT_EQ(one.difference[4 * 17 + 1], 40);
    EXPECT_EQ(one.difference[4 * 16], 0);
    // A difference of exactly the tolerance is not over it.
    EXPECT_EQ(compare_pixels(a, b, 5).percent, 0);
    // 32 or more is white; the mean adds every channel.
    b[4 * 3 + 1] = 128 - 40;
    b[4 * 3 + 2] = 128 + 31;
    const Comparison big = compare_pixels(a, b, 2);
    EXPECT_EQ(big.difference[4 * 3], 255);
    EXPECT_EQ(big.max, 40u);
    EXPECT_NEAR(big.mean, (5.0 + 40 + 31) / 300, 1e-12);
    // Lengths differ: the shorter decides.
    EXPECT_EQ(compare_pixels(a, std::vector<std::uint8_t>(8, 128), 2).difference.size(), 8u);
    // Empty input gives a mean of 0, not 0/0.
    EXPECT_EQ(compare_pixels({}, {}, 2).mean, 0);
}

// Each test gets a flat 16x8 capture of (200, 100, 50, 255) and its own folder.
class CompareFiles : public ::testing::Test {
protected:
    // A folder per case: the cases run in parallel processes.
    fs::path dir = scratch_dir(std::string("compare-") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::uint32_t w = 16, h = 8;
    std::vector<std::uint8_t> capture;

    void SetUp() override {
        fs::create_directories(dir);
        for (std::uint32_t i = 0; i < w * h; ++i) {
            capture.insert(capture.end(), {200, 100, 50, 255});
        }
    }

    // Runs the comparison; gives (result, stdout, stderr).
    std::tuple<bool, std::string, std::string> run(const fs::path& reference, double tolerance,
                                                   const std::string& capture_name = "cap.png") {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The capture path only names the difference image, as in cap.png to cap.diff.png. The
        // pixels come from memory.
        const bool ok = compare_with_reference((dir / capture_name).string(), reference.string(),
                                               tolerance, w, h, capture);
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        return {ok, out, err};
    }

    // Writes raw bytes, for references in other formats and for junk files.
    void write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(CompareFiles, IdenticalPngWritesABlackDifference) {
    ASSERT_EQ(save_png((dir / "ref.png").string(), w, h, capture), std::nullopt);
    auto [ok, out, err] = run(dir / "ref.png", 2.5);
    EXPECT_TRUE(ok);
    // The tolerance prints as given, here 2.5. The line ends with the path of the difference
    // image.
    EXPECT_EQ(out, "[compare] mean 0.000 / 255, max 0, 0.000% of pixels differ by more than 2.5 "
                   "| diff: " + (dir / "cap.diff.png").string() + "\n");
    EXPECT_EQ(err, "");
    auto diff = decode_png(read_all(dir / "cap.diff.png"));
    ASSERT_TRUE(diff);
    ASSERT_EQ(diff->pixels.size(), std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < diff->pixels.size(); i += 4) {
        ASSERT_EQ(diff->pixels[i], 0);
        ASSERT_EQ(diff->pixels[i + 3], 255);
    }
}

// JPEG is lossy, so only the opening words and the 0% share are checked. The lossless WebP must
// match exactly. A capture name without an extension, "cap2", still gets cap2.diff.png.
TEST_F(CompareFiles, JpegAndWebpReferences) {
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t i = 0; i < w * h; ++i) {
        rgb.insert(rgb.end(), {200, 100, 50});
    }
    write(dir / "ref.jpg", testing::encode_jpeg(w, h, 3, rgb));
    write(dir / "ref.webp", testing::encode_webp_lossless(w, h, capture));
    auto [jok, jout, jerr] = run(dir / "ref.jpg", 2);
    EXPECT_TRUE(jok);
    EXPECT_EQ(jout.rfind("[compare] mean ", 0), 0u) << jout;
    EXPECT_NE(jout.find(", 0.000% of pixels differ by more than 2 |"), std::string::npos) << jout;
    auto [wok, wout, werr] = run(dir / "ref.webp", 2, "cap2");
    EXPECT_TRUE(wok);
    EXPECT_EQ(wout, "[compare] mean 0.000 / 255, max 0, 0.000% of pixels differ by more than 2 | "
                    "diff: " + (dir / "cap2.diff.png").string() + "\n");
    EXPECT_TRUE(fs::exists(dir / "cap2.diff.png"));
}

TEST_F(CompareFiles, AReferenceOfAnotherSizeIsResized) {
    std::vector<std::uint8_t> big;
    for (std::uint32_t i = 0; i < 32 * 16; ++i) {
        big.insert(big.end(), {200, 100, 50, 255});
    }
    ASSERT_EQ(save_png((dir / "big.png").string(), 32, 16, big), std::nullopt);
    auto [ok, out, err] = run(dir / "big.png", 2);
    EXPECT_TRUE(ok);
    // A reference of another size is resized to the capture's size, with a notice on stderr. The
    // flat colour survives, so the comparison stays at zero.
    EXPECT_EQ(err, "[compare] the reference is (32, 16), the capture 16x8: resizing the "
                   "reference\n");
    EXPECT_EQ(out.rfind("[compare] mean 0.000 / 255, max 0,", 0), 0u) << out;
}

TEST_F(CompareFiles, AReferenceThatDoesNotOpen) {
    write(dir / "junk.png", {1, 2, 3, 4, 5});
    // A named pipe with no writer would block its opening for ever.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A folder, and a device or a pipe that would never end, don't open either.
    for (const fs::path& p :
         {dir / "missing.png", dir / "junk.png", dir, fs::path("/dev/zero"), dir / "pipe"}) {
        // Every such reference gives false, nothing on stdout and one stderr line, and no
        // difference image is written.
        auto [ok, out, err] = run(p, 2);
        EXPECT_FALSE(ok) << p;
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "[compare] " + p.string() + " doesn't open\n");
    }
    EXPECT_FALSE(fs::exists(dir / "cap.diff.png"));
}

TEST_F(CompareFiles, DifferencesBeyondTheTolerance) {
    std::vector<std::uint8_t> ref = capture;
    for (std::size_t i = 0; i < ref.size(); i += 8) {
        // A stride of 8 bytes touches every other pixel. 64 of 128 pixels differ by 200 in red:
        // 200 / 3 channels × half the pixels gives a mean of 33.333, a max of 200 and 50%.
        ref[i] = 0;  // every other pixel differs by 200 in red
    }
    ASSERT_EQ(save_png((dir / "ref.png").string(), w, h, ref), std::nullopt);
    // The capture name sits in a folder that does not exist yet, and the difference image is
    // written into it.
    auto [ok, out, err] = run(dir / "ref.png", 2, "sub/shot.png");
    EXPECT_TRUE(ok);
    EXPECT_EQ(out, "[compare] mean 33.333 / 255, max 200, 50.000% of pixels differ by more than 2 "
                   "| diff: " + (dir / "sub/shot.diff.png").string() + "\n");
    auto diff = decode_png(read_all(dir / "sub/shot.diff.png"));
    ASSERT_TRUE(diff);
    // Pixel 0 differs by 200, which saturates to white. Pixel 1 matches and stays black.
    EXPECT_EQ(diff->pixels[0], 255);
    EXPECT_EQ(diff->pixels[4], 0);
}

}  // namespace
}  // namespace korvanta
