// The committed pictures: names, sizes, formats and the invariants the shaders rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "decode.h"

namespace texture_tests {
namespace {

// The asset root comes from a build definition; every path below is relative to it.
const std::string ASSETS = TEXTURES_ASSETS_DIR;
// Disc numbers run from 0 to 23; with six kinds per disc this gives 144 files.
constexpr int DISCS = 24;

struct Kind {
    std::string name;  // "print-{}-color" style, {} the disc
    int width;
    int height;
    int channels;
    bool srgb;
};

// Each disc has a colour or ink map at full size and normal and surface maps at half size (for
// example 648×612 against 324×306). The colour-bearing maps are the ones expected to carry an sRGB
// chunk.
const std::vector<Kind> PER_DISC = {
    {"print-{}-color", 648, 612, 4, true},     {"print-{}-normal", 324, 306, 3, false},
    {"print-{}-surface", 324, 306, 3, false},  {"shutter-{}-ink", 458, 314, 4, true},
    {"shutter-{}-normal", 229, 157, 3, false}, {"shutter-{}-surface", 229, 157, 3, false},
};

// Replaces the first "{}" with the disc number, so ("print-{}-color", 7) becomes
// "scene/textures/print-7-color.png". The pattern must contain "{}", or replace throws
// std::out_of_range.
std::string disc_name(const std::string& pattern, int disc) {
    std::string out = pattern;
    out.replace(out.find("{}"), 2, std::to_string(disc));
    return "scene/textures/" + out + ".png";
}

// Decoded once for the whole suite: every test reads the same pictures.
class CommittedTextures : public ::testing::Test {
protected:
    // The function-local static map survives across tests, and references into a std::map stay
    // valid as more entries are added. A file that is missing or cannot be decoded is cached as a
    // default Decoded with width 0, so size assertions catch it. The decoder is chosen by the
    // ".jpg" suffix alone.
    static const Decoded& get(const std::string& path) {
        static std::map<std::string, Decoded> cache;
        auto it = cache.find(path);
        if (it == cache.end()) {
            auto bytes = read_bytes(ASSETS + "/" + path);
            std::optional<Decoded> d;
            if (bytes) {
                d = path.ends_with(".jpg") ? decode_jpeg(*bytes) : decode_png(*bytes);
            }
            it = cache.emplace(path, d ? *d : Decoded{}).first;
        }
        return it->second;
    }
};

// Mean absolute difference across the wrap (last column to first, last row to first) over
// the mean difference of neighbouring pixels inside: about 1 for a seamless tile.
double seam_ratio(const Decoded& d, int channel) {
    // Each pixel adds two differences, one to its right neighbour and one to the pixel below.
    // Pairs leaving the last column or row wrap to index 0 and are counted as wrap. A 2048×2048
    // map has 4096 wrap pairs.
    double wrap = 0, inside = 0;
    long wrap_n = 0, inside_n = 0;
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const int here = d.at(x, y)[channel];
            const int right = d.at((x + 1) % d.width, y)[channel];
            const int below = d.at(x, (y + 1) % d.height)[channel];
            const bool edge_x = x == d.width - 1, edge_y = y == d.height - 1;
            (edge_x ? wrap : inside) += std::abs(here - right);
            (edge_y ? wrap : inside) += std::abs(here - below);
            (edge_x ? wrap_n : inside_n) += 1;
            (edge_y ? wrap_n : inside_n) += 1;
        }
    }
    // The 1e-9 floor keeps a perfectly flat image from dividing by zero.
    return (wrap / wrap_n) / std::max(inside / inside_n, 1e-9);
}

// Builds the full list of 150 expected paths (144 per-disc pictures, three scene pictures and
// three concrete JPEGs) and compares it as a set with what the two folders hold. Any extra file or
// missing file fails the test.
TEST_F(CommittedTextures, TheFolderHoldsExactlyTheNamedPictures) {
    std::set<std::string> expected;
    for (int disc = 0; disc < DISCS; ++disc) {
        for (const Kind& k : PER_DISC) {
            expected.insert(disc_name(k.name, disc));
        }
    }
    for (const char* name : {"clamp", "cloud", "smudges"}) {
        expected.insert(std::string("scene/textures/") + name + ".png");
    }
    for (const char* name : {"diffuse", "normal", "roughness"}) {
        expected.insert(std::string("textures/concrete-") + name + ".jpg");
    }
    ASSERT_EQ(expected.size(), 150u);
    std::set<std::string> found;
    for (const char* folder : {"scene/textures", "textures"}) {
        // The listing is not recursive, and README.md files are the only entries ignored.
        for (const auto& entry : std::filesystem::directory_iterator(ASSETS + "/" + folder)) {
            const std::string name = entry.path().filename().string();
            if (name != "README.md") {
                found.insert(std::string(folder) + "/" + name);
            }
        }
    }
    EXPECT_EQ(found, expected);
}

// The per-disc kinds and three fixed scene pictures are each checked for size, channel count,
// 8-bit depth, sRGB chunk presence, and the absence of tIME and tEXt chunks.
TEST_F(CommittedTextures, EveryPngHasItsSizeTypeAndColourSpaceAndNoVolatileChunks) {
    std::vector<std::pair<std::string, Kind>> all;
    for (int disc = 0; disc < DISCS; ++disc) {
        for (const Kind& k : PER_DISC) {
            all.emplace_back(disc_name(k.name, disc), k);
        }
    }
    all.emplace_back("scene/textures/clamp.png", Kind{"", 1024, 1024, 3, true});
    all.emplace_back("scene/textures/smudges.png", Kind{"", 1024, 1024, 3, false});
    all.emplace_back("scene/textures/cloud.png", Kind{"", 256, 256, 3, false});
    for (const auto& [path, k] : all) {
        SCOPED_TRACE(path);
        const Decoded& d = get(path);
        // An ASSERT returns from the whole test, so the first picture with a wrong width stops the
        // checks for every entry after it.
        ASSERT_EQ(d.width, k.width);
        EXPECT_EQ(d.height, k.height);
        EXPECT_EQ(d.channels, k.channels);
        EXPECT_EQ(d.bit_depth, 8);
        EXPECT_EQ(d.srgb_chunk, k.srgb);
        EXPECT_FALSE(d.time_chunk);
        EXPECT_EQ(d.text_chunks, 0);
    }
}

TEST_F(CommittedTextures, ConcreteMapsAreSquareJpegsThatTileWithoutASeam) {
    for (const char* name : {"diffuse", "normal", "roughness"}) {
        SCOPED_TRACE(name);
        const Decoded& d = get(std::string("textures/concrete-") + name + ".jpg");
        ASSERT_EQ(d.width, 2048);
        ASSERT_EQ(d.height, 2048);
        for (int c = 0; c < 3; ++c) {
            // Wrap steps may be at most 1.6 times the average neighbouring step in each channel.
            // For smudges, only the first channel is checked.
            EXPECT_LT(seam_ratio(d, c), 1.6) << "channel " << c;
        }
    }
    EXPECT_LT(seam_ratio(get("scene/textures/smudges.png"), 0), 1.6);
}

// Checks the concrete JPEG and all 48 per-disc normal PNGs.
TEST_F(CommittedTextures, NormalMapsHoldUnitNormalsFacingOut) {
    std::vector<std::string> maps = {"textures/concrete-normal.jpg"};
    for (int disc = 0; disc < DISCS; ++disc) {
        maps.push_back(disc_name("print-{}-normal", disc));
        maps.push_back(disc_name("shutter-{}-normal", disc));
    }
    for (const std::string& path : maps) {
        SCOPED_TRACE(path);
        const Decoded& d = get(path);
        ASSERT_FALSE(d.pixels.empty());
        // JPEG blocks bend a few texels where the relief is sharpest (the floor shader uses only
        // x and y); the PNGs must all be unit length to their 8-bit steps.
        const bool jpeg = path.ends_with(".jpg");
        const double tolerance = jpeg ? 0.12 : 0.06;
        double z_sum = 0;
        int worst_bad = 0;
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                const std::uint8_t* p = d.at(x, y);
                // Bytes map to -1..1 by v / 127.5 - 1, so 0 becomes -1, 255 becomes 1 and 128
                // becomes about 0.004. A texel counts as bad if its length is off by more than the
                // tolerance or if it points inward (z <= 0).
                const double nx = p[0] / 127.5 - 1, ny = p[1] / 127.5 - 1, nz = p[2] / 127.5 - 1;
                const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
                if (std::abs(len - 1) > tolerance || nz <= 0) {
                    ++worst_bad;
                }
                z_sum += nz;
            }
        }
        const double count = static_cast<double>(d.width) * d.height;
        // The JPEG may have 0.1% bad texels (about 4194 of 2048²); the PNGs may have none.
        EXPECT_LE(worst_bad, jpeg ? count * 0.001 : 0);
        EXPECT_GT(z_sum / count, 0.9) << "mostly flat, z up";
    }
}

// Checks every print colour map for alpha coverage and sampled transparent and opaque points, and
// checks that discs d and d + 12 share their alpha.
TEST_F(CommittedTextures, LabelsClearTheReadWindowTheRibsAndTheCornersAndEditionsShareTheirCut) {
    for (int disc = 0; disc < DISCS; ++disc) {
        SCOPED_TRACE(disc);
        const Decoded& d = get(disc_name("print-{}-color", disc));
        ASSERT_EQ(d.channels, 4);
        long covered = 0;
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                covered += d.at(x, y)[3] > 0;
            }
        }
        // Any nonzero alpha counts as covered, and between 40% and 85% of the sheet must be
        // covered.
        const double coverage = static_cast<double>(covered) / (d.width * d.height);
        EXPECT_GT(coverage, 0.4);
        EXPECT_LT(coverage, 0.85);
        // The read window through the plate (under the shutter), a grip rib, the shell's
        // rounded corners: no paper over any of them.
        for (auto [u, v] : {std::pair{0.78, 0.45}, {0.70, 0.80}, {0.003, 0.003}, {0.997, 0.997}}) {
            // The positions are fractions of the size truncated to pixels. On 648×612, (0.78,
            // 0.45) is (505, 275) and (0.003, 0.003) is (1, 1).
            EXPECT_EQ(d.at(static_cast<int>(u * d.width), static_cast<int>(v * d.height))[3], 0)
                << u << ", " << v;
        }
        // The left panel and the band are opaque paper.
        EXPECT_EQ(d.at(d.width / 4, d.height * 3 / 4)[3], 255);
        EXPECT_EQ(d.at(d.width * 3 / 4, d.height / 8)[3], 255);
        // Only discs 0..11 run the comparison, each against the disc twelve higher. The maps are
        // compared byte for byte at the same offsets: all alpha bytes must match, and the first
        // colour channel must differ somewhere.
        if (disc + 12 < DISCS) {
            const Decoded& sibling = get(disc_name("print-{}-color", disc + 12));
            bool same_alpha = true, same_colour = true;
            for (std::size_t i = 0; i < d.pixels.size(); i += 4) {
                same_alpha = same_alpha && d.pixels[i + 3] == sibling.pixels[i + 3];
                same_colour = same_colour && d.pixels[i] == sibling.pixels[i];
            }
            EXPECT_TRUE(same_alpha) << "one cut for both editions";
            EXPECT_FALSE(same_colour) << "two colourways";
        }
    }
}

// For each disc, ink with alpha above 127 must cover 10% to 60% of the shutter. The surface blue
// channel must be the inverse of ink alpha at half resolution.
TEST_F(CommittedTextures, ShutterInkLeavesBareMetalAndSurfaceMarksIt) {
    for (int disc = 0; disc < DISCS; ++disc) {
        SCOPED_TRACE(disc);
        const Decoded& ink = get(disc_name("shutter-{}-ink", disc));
        const Decoded& surface = get(disc_name("shutter-{}-surface", disc));
        long inked = 0;
        for (int y = 0; y < ink.height; ++y) {
            for (int x = 0; x < ink.width; ++x) {
                inked += ink.at(x, y)[3] > 127;
            }
        }
        const double coverage = static_cast<double>(inked) / (ink.width * ink.height);
        EXPECT_GT(coverage, 0.1);
        EXPECT_LT(coverage, 0.6);
        // Surface blue is bare metal = 1 - ink, at half size: compare block averages.
        double worst = 0;
        for (int y = 0; y < surface.height; ++y) {
            for (int x = 0; x < surface.width; ++x) {
                double a = 0;
                for (int k = 0; k < 4; ++k) {
                    // The 2×2 block of ink pixels under surface texel (x, y) starts at (2x, 2y).
                    // For example, ink 458×314 maps onto surface 229×157.
                    a += ink.at(2 * x + (k & 1), 2 * y + (k >> 1))[3];
                }
                worst = std::max(worst, std::abs((255 - a / 4) - surface.at(x, y)[2]));
                EXPECT_GT(surface.at(x, y)[1], 60) << "a roughness factor, never near zero";
            }
        }
        // A difference of one level allows for rounding in the half-size average.
        EXPECT_LE(worst, 1.0);
    }
}

// Blue above 127 is counted as metal. On 324×306 = 99144 texels, the share bounds allow about 99
// to 1983 metal texels.
TEST_F(CommittedTextures, PrintSurfaceIsPaperWithFoilAsTheOnlyMetal) {
    for (int disc = 0; disc < DISCS; ++disc) {
        SCOPED_TRACE(disc);
        const Decoded& s = get(disc_name("print-{}-surface", disc));
        long metal = 0;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const std::uint8_t* p = s.at(x, y);
                metal += p[2] > 127;
                ASSERT_GE(p[1], 40);   // roughness: foil 0.22 at the least
                ASSERT_LE(p[1], 200);  // paper 0.72 at the most
            }
        }
        const double share = static_cast<double>(metal) / (s.width * s.height);
        EXPECT_GT(share, 0.001);
        EXPECT_LT(share, 0.02);
    }
}

// Every edge pixel's first channel must be at most 2, while the centre must be above 64.
TEST_F(CommittedTextures, CloudFadesToNothingAtItsBorder) {
    const Decoded& d = get("scene/textures/cloud.png");
    ASSERT_EQ(d.width, 256);
    int border_max = 0;
    for (int i = 0; i < 256; ++i) {
        border_max = std::max({border_max, int(d.at(i, 0)[0]), int(d.at(i, 255)[0]),
                               int(d.at(0, i)[0]), int(d.at(255, i)[0])});
    }
    EXPECT_LE(border_max, 2);
    EXPECT_GT(d.at(128, 128)[0], 64);
}

}  // namespace
}  // namespace texture_tests
