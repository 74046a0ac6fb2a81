/*
 * Checks the embedded asset table and its lookup. The real table from asset_table must be strictly
 * ascending by byte_less and hold exactly the files of the assets folder, minus README.md, plus
 * the font. Through find_asset it must hand back the very bytes each record holds. Synthetic
 * builds tables of one-byte payloads so that find_asset_in can be tried on every size from 0 to 33
 * records, on the program's 167 paths, and on prefix and high-byte orderings. The record found is
 * identified by the address of its payload byte.
 */
#include <korvanta/assets.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvanta {
namespace {

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Plain byte order: memcmp compares unsigned bytes, and on a common prefix the shorter string
// comes first, so "a" < "a-b" < "a/b". The n == 0 case keeps the data of an empty view away from
// memcmp.
bool byte_less(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return c < 0 || (c == 0 && a.size() < b.size());
}

TEST(EmbeddedAssets, TableIsSortedInByteOrderWithUniquePaths) {
    const auto table = asset_table();
    ASSERT_FALSE(table.empty());
    // A strict less-than between every pair of neighbours proves both the order and that no path
    // appears twice.
    for (std::size_t i = 1; i < table.size(); ++i) {
        EXPECT_TRUE(byte_less(table[i - 1].path, table[i].path))
            << table[i - 1].path << " before " << table[i].path;
    }
}

TEST(EmbeddedAssets, EveryRecordIsFoundIncludingBothEnds) {
    for (const AssetEntry& e : asset_table()) {
        auto found = find_asset(e.path);
        ASSERT_TRUE(found) << e.path;
        // Comparing pointers rather than contents shows the result views the table's own bytes.
        EXPECT_EQ(found->data(), e.data.data()) << e.path;
        EXPECT_EQ(found->size(), e.data.size()) << e.path;
    }
}

TEST(EmbeddedAssets, TableHoldsExactlyTheFilesOfTheAssetsFolderAndTheFont) {
    std::vector<std::string> expected = {"fonts/Inter.ttf"};
    const std::filesystem::path root = KORVANTA_ASSETS_DIR;
    // When the assets folder doesn't exist, only the font is expected.
    if (std::filesystem::exists(root)) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            if (e.is_regular_file() && e.path().filename() != "README.md") {
                // generic_string gives '/' separators, the form of the table's paths such as
                // fonts/Inter.ttf.
                expected.push_back(std::filesystem::relative(e.path(), root).generic_string());
            }
        }
    }
    // Sorted by the same byte order the table keeps, so the two vectors can be compared element by
    // element.
    std::sort(expected.begin(), expected.end(), byte_less);
    std::vector<std::string> got;
    for (const AssetEntry& e : asset_table()) {
        got.emplace_back(e.path);
    }
    EXPECT_EQ(got, expected);
}

TEST(EmbeddedAssets, FontIsTheInstalledFileByteForByte) {
    const auto want = read_file(KORVANTA_FONT_PATH);
    ASSERT_FALSE(want.empty());
    // Leading slashes are dropped before the search, so one or two of them still find the font.
    for (const char* path : {"fonts/Inter.ttf", "/fonts/Inter.ttf", "//fonts/Inter.ttf"}) {
        auto got = find_asset(path);
        ASSERT_TRUE(got) << path;
        ASSERT_EQ(got->size(), want.size()) << path;
        EXPECT_EQ(std::memcmp(got->data(), want.data(), want.size()), 0) << path;
    }
}

TEST(EmbeddedAssets, NearMissesAreAbsent) {
    // Matching is exact and case-sensitive: no ./ or trailing-slash normalisation, no trimming of
    // a newline, and the empty path or slashes alone find nothing.
    for (const char* path : {"", "/", "//", "fonts", "fonts/", "Fonts/Inter.ttf", "./fonts/Inter.ttf",
                             "fonts/Inter.ttf/", "fonts/inter.ttf", "fonts/Inter.tt",
                             "fonts/Inter.ttf\n"}) {
        EXPECT_FALSE(find_asset(path)) << '"' << path << '"';
    }
}

TEST(EmbeddedAssetsDeathTest, MissingPathIsFatalAndShownAsPassed) {
    // The message keeps the leading slash as it was passed, even though the lookup ignores it.
    EXPECT_DEATH(embedded_asset("/scene/nothing.json"),
                 "thread 'main' failed at .*: the asset /scene/nothing\\.json isn't embedded: is it "
                 "in assets/\\?");
}

// Synthetic tables: the search must work for any size, and the byte order must be the table's.
struct Synthetic {
    std::vector<std::string> paths;
    std::vector<AssetEntry> table;
    std::vector<std::uint8_t> payload;

    // Paths are sorted first, so record i is the i-th path in byte order. Payload is fully sized
    // before any entry takes the address of one of its bytes, and nothing grows it afterwards, so
    // those addresses stay valid.
    explicit Synthetic(std::vector<std::string> p) : paths(std::move(p)) {
        std::sort(paths.begin(), paths.end(), byte_less);
        payload.resize(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            payload[i] = static_cast<std::uint8_t>(i);
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            table.push_back({paths[i], Bytes(&payload[i], 1)});
        }
    }

    // The index of the record found, or -1.
    int lookup(std::string_view key) const {
        auto got = find_asset_in(table, key);
        // Byte i of payload belongs to record i, so its offset from payload.data() is the record's
        // index.
        return got ? static_cast<int>(got->data() - payload.data()) : -1;
    }
};

// The 167 paths of the finished program, built the way the program names them.
std::vector<std::string> program_paths() {
    std::vector<std::string> p = {"data/luts.bin",          "environments/studio_small_09.hdr",
                                  "fonts/Inter.ttf",        "scene/geometry.bin",
                                  "scene/scene.json",       "scene/textures/clamp.png",
                                  "scene/textures/cloud.png", "scene/textures/smudges.png",
                                  "textures/concrete-diffuse.jpg", "textures/concrete-normal.jpg",
                                  "textures/concrete-roughness.jpg"};
    // 11 fixed paths, plus 24 x 6 texture paths, plus 12 videos make 167.
    for (int n = 0; n < 24; ++n) {
        const std::string i = std::to_string(n);
        for (const char* kind : {"color", "normal", "surface"}) {
            p.push_back("scene/textures/print-" + i + "-" + kind + ".png");
        }
        for (const char* kind : {"ink", "normal", "surface"}) {
            p.push_back("scene/textures/shutter-" + i + "-" + kind + ".png");
        }
    }
    for (int n = 0; n < 12; ++n) {
        p.push_back("videos/project-" + std::to_string(n) + ".mp4");
    }
    return p;
}

TEST(AssetSearch, FullSizeTableFindsEveryPathAndTheDecimalOrderingTrap) {
    const Synthetic s(program_paths());
    ASSERT_EQ(s.table.size(), 167u);
    for (std::size_t i = 0; i < s.paths.size(); ++i) {
        EXPECT_EQ(s.lookup(s.paths[i]), static_cast<int>(i)) << s.paths[i];
    }
    // Byte order puts prints 10 to 19 before print 2.
    const auto pos = [&](std::string_view p) {
        return std::find(s.paths.begin(), s.paths.end(), p) - s.paths.begin();
    };
    EXPECT_LT(pos("scene/textures/print-19-surface.png"), pos("scene/textures/print-2-color.png"));
    EXPECT_EQ(s.paths.front(), "data/luts.bin");
    EXPECT_GE(s.lookup("scene/textures/print-2-color.png"), 0);
    // Prints run from 0 to 23, so print-24 is absent even though it sorts between existing keys,
    // after print-23 and before print-3.
    EXPECT_EQ(s.lookup("scene/textures/print-24-color.png"), -1);
    EXPECT_EQ(s.lookup("videos/project-99.mp4"), -1);
    // One key sorts past the last record and one before data/luts.bin, the first.
    EXPECT_EQ(s.lookup("zzz"), -1);
    EXPECT_EQ(s.lookup("a"), -1);
}

TEST(AssetSearch, EverySizeFromEmptyToThirtyThree) {
    for (std::size_t n = 0; n <= 33; ++n) {
        std::vector<std::string> paths;
        // With n = 33 the last key is 'A' + 64, byte 0x81. memcmp compares it as unsigned, so it
        // still sorts after the smaller keys.
        for (std::size_t i = 0; i < n; ++i) {
            // Gaps between the keys so that absent keys fall on every side of every record.
            paths.push_back(std::string{'k', static_cast<char>('A' + 2 * i)});
        }
        const Synthetic s(paths);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(s.lookup(s.paths[i]), static_cast<int>(i)) << n << " " << s.paths[i];
            // A key with one extra byte sorts just after its record and before the next, so it
            // probes the gap after each record.
            const std::string after = s.paths[i] + "x";
            EXPECT_EQ(s.lookup(after), -1) << n;
            const std::string between{'k', static_cast<char>('A' + 2 * i + 1)};
            EXPECT_EQ(s.lookup(between), -1) << n;
        }
        // Both keys sort before every record, covering the case below the first one; with n = 0
        // they probe the empty table.
        EXPECT_EQ(s.lookup("k"), -1) << n;
        EXPECT_EQ(s.lookup(""), -1) << n;
    }
}

TEST(AssetSearch, PrefixesAndHighBytesFollowByteOrder) {
    const Synthetic s({"a", "a/b", "a-b", "ab", "\xC3\xA9t\xC3\xA9", "b", "z"});
    // '-' (0x2D) < '/' (0x2F) < 'b'; bytes above 0x7F sort after ASCII.
    EXPECT_EQ(s.paths, (std::vector<std::string>{"a", "a-b", "a/b", "ab", "b", "z",
                                                 "\xC3\xA9t\xC3\xA9"}));
    for (std::size_t i = 0; i < s.paths.size(); ++i) {
        EXPECT_EQ(s.lookup(s.paths[i]), static_cast<int>(i));
        // find_asset_in ignores any number of leading slashes as well.
        EXPECT_EQ(s.lookup("///" + s.paths[i]), static_cast<int>(i));
    }
}

}  // namespace
}  // namespace korvanta
