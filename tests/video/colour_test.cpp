// The colour description walk over sequence parameter sets written field by field, and the bit
// reader under it.
#include <korvanta/video/colour.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bit_writer.h"

namespace korvanta {
namespace {

using test::build_sps;
using test::SpsFields;

// What read_video_colour gives when no colour can be read: limited range with matrix 2, the value
// every unrecognised matrix_coefficients also maps to.
constexpr VideoColour FALLBACK{.full_range = 0, .matrix = 2};
constexpr VideoColour BT709{.full_range = 0, .matrix = 1};

VideoColour colour_of(const std::vector<std::uint8_t>& nal) {
    return read_video_colour(std::span<const std::uint8_t>(nal));
}

struct SpsCase {
    std::string name;
    SpsFields fields;
    VideoColour expected;
};

// Starts from the defaults (profile 66, a VUI describing matrix 1, limited range) and applies
// change, so each case names only what it alters.
SpsFields with(auto change) {
    SpsFields f;
    change(f);
    return f;
}

// n deltas of -1, +1, ... : next swings between 7 and 8 and never reaches 0.
std::vector<std::int32_t> alternating(std::size_t n) {
    std::vector<std::int32_t> deltas(n);
    for (std::size_t i = 0; i < n; ++i) {
        deltas[i] = i % 2 == 0 ? -1 : 1;
    }
    return deltas;
}

std::vector<SpsCase> sps_cases() {
    return {
        {"baseline_bt709", {}, BT709},
        {"full_range", with([](SpsFields& f) { f.full_range = true; }), {1, 1}},
        {"high_without_scaling", with([](SpsFields& f) { f.profile = 100; }), BT709},
        // 8 lists; a delta that makes next 0 ends the deltas of its list early (list 1: 8 - 8).
        {"high_with_scaling_lists", with([](SpsFields& f) {
             f.profile = 100;
             // List 0 reads all 16 deltas since next climbs from 9 to 24; list 6 is an 8x8 list,
             // so the reader must take 64 entries there or misplace every later field; matrix 6
             // maps to 0.
             f.scaling_lists = {std::vector<std::int32_t>(16, 1), std::vector<std::int32_t>{-8},
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                alternating(64), std::nullopt};
             f.matrix = 6;
         }), {0, 0}},
        // 4:4:4 carries the separate-plane flag and 12 lists.
        {"high_444_twelve_lists", with([](SpsFields& f) {
             f.profile = 244;
             f.chroma_format = 3;
             // Only the last of the 12 lists is present, so the matrix comes out right only if the
             // reader counts 12 lists for chroma format 3.
             f.scaling_lists.assign(12, std::nullopt);
             f.scaling_lists[11] = std::vector<std::int32_t>{-8};
             f.full_range = true;
         }), {1, 1}},
        {"poc_type_1", with([](SpsFields& f) {
             f.poc_type = 1;
             // Three offsets, -1, 0 and 1, follow the cycle count and must each be skipped as
             // se(v).
             f.poc_cycle = 3;
         }), BT709},
        {"poc_type_2", with([](SpsFields& f) { f.poc_type = 2; }), BT709},
        {"field_coding", with([](SpsFields& f) { f.frame_mbs_only = false; }), BT709},
        {"cropping", with([](SpsFields& f) { f.cropping = true; }), BT709},
        {"aspect_idc", with([](SpsFields& f) { f.aspect_idc = 1; }), BT709},
        {"aspect_explicit", with([](SpsFields& f) {
             f.aspect_idc = 255;
             f.sar_width = 4;
             f.sar_height = 3;
         }), BT709},
        {"overscan", with([](SpsFields& f) { f.overscan = true; }), BT709},
        {"no_vui", with([](SpsFields& f) { f.vui = false; }), FALLBACK},
        {"no_signal_type", with([](SpsFields& f) { f.signal_type = false; }), FALLBACK},
        {"no_colour_description", with([](SpsFields& f) {
             f.colour_description = false;
             f.full_range = true;
         }), {1, 2}},
    };
}

TEST(VideoColour, WalksTheSequenceParameterSet) {
    for (const SpsCase& c : sps_cases()) {
        EXPECT_EQ(colour_of(build_sps(c.fields).nal), c.expected) << c.name;
    }
}

TEST(VideoColour, MapsMatrixCoefficients) {
    // 1 is BT.709; 5 and 6 are BT.601; everything else is unspecified.
    const std::pair<std::uint32_t, std::uint8_t> cases[] = {
        {0, 2}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 0}, {6, 0}, {7, 2}, {255, 2}};
    for (auto [coefficients, matrix] : cases) {
        const auto sps = build_sps(with([&](SpsFields& f) { f.matrix = coefficients; }));
        EXPECT_EQ(colour_of(sps.nal), (VideoColour{0, matrix})) << coefficients;
    }
}

TEST(VideoColour, EveryTruncationBeforeTheMatrixFallsBack) {
    for (const SpsCase& c : sps_cases()) {
        const auto sps = build_sps(c.fields);
        // Escaping must change nothing, so the NAL bytes after the header match the RBSP bytes one
        // for one and the byte counts below hold.
        ASSERT_EQ(test::escape_rbsp(std::vector<std::uint8_t>(sps.nal.begin() + 1, sps.nal.end())),
                  std::vector<std::uint8_t>(sps.nal.begin() + 1, sps.nal.end()))
            << c.name << ": this test needs an SPS without emulation prevention bytes";
        // The header byte plus the RBSP bytes that hold the last field read.
        const std::size_t needed = 1 + (sps.last_field_end_bits + 7) / 8;
        // If the last field ended at bit 75, needed would be 1 + 82 / 8 = 11, so cuts of 0 to 10
        // bytes must all fall back.
        for (std::size_t n = 0; n < needed; ++n) {
            const std::vector<std::uint8_t> cut(sps.nal.begin(), sps.nal.begin() + n);
            EXPECT_EQ(colour_of(cut), FALLBACK) << c.name << " cut to " << n << " bytes";
        }
        // Stops at the byte holding the last field read, so the reader needs neither the closing
        // VUI flags nor the stop bit.
        const std::vector<std::uint8_t> whole(sps.nal.begin(), sps.nal.begin() + needed);
        EXPECT_EQ(colour_of(whole), c.expected) << c.name;
    }
}

TEST(VideoColour, RemovesEmulationPrevention) {
    // A 0 x 0 explicit aspect ratio writes 32 zero bits, which need 0x03 bytes in the NAL.
    const auto sps = build_sps(with([](SpsFields& f) {
        f.aspect_idc = 255;
        f.sar_width = 0;
        f.sar_height = 0;
        f.full_range = true;
    }));
    const std::vector<std::uint8_t> payload(sps.nal.begin() + 1, sps.nal.end());
    const std::uint8_t escape[] = {0, 0, 3};
    // The NAL must really carry an escape; {1, 1} then comes out only if the 0x03 is removed
    // before the fields after the aspect ratio are read.
    ASSERT_NE(std::search(payload.begin(), payload.end(), std::begin(escape), std::end(escape)),
              payload.end());
    EXPECT_EQ(colour_of(sps.nal), (VideoColour{1, 1}));
}

TEST(VideoColour, NoSpsFallsBack) {
    EXPECT_EQ(read_video_colour(std::nullopt), FALLBACK);
    EXPECT_EQ(colour_of({}), FALLBACK);
    // Header, profile and constraint flags only: cut before the level byte.
    EXPECT_EQ(colour_of({0x67, 66, 0xC0}), FALLBACK);
}

TEST(Rbsp, DropsEachThreeAfterTwoZeros) {
    using Bytes = std::vector<std::uint8_t>;
    // Case two drops a 3 at the very end, case three keeps 3s after a single zero, and in case
    // four the zero count restarts at the dropped byte.
    const std::pair<Bytes, Bytes> cases[] = {
        {{0, 0, 3, 1}, {0, 0, 1}},
        {{0, 0, 3, 0, 0, 3}, {0, 0, 0, 0}},
        {{0, 3, 0, 3}, {0, 3, 0, 3}},
        {{0, 0, 0, 3, 3}, {0, 0, 0, 3}},  // the second 3 follows a dropped one
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(unescape_rbsp(in), out);
    }
}

TEST(BitReader, ReadsExpGolombCodesUpTo31LeadingZeros) {
    test::BitWriter w;
    w.bits(0, 31);
    w.bits(1, 1);
    w.bits(0x7FFFFFFF, 31);  // the largest value: 2^31 - 1 + 2^31 - 1
    w.ue(0);
    w.ue(6);
    BitReader r(w.bytes());
    // After the 63-bit code the reader sits right on the one-bit code of 0 and then the five bits
    // 00111 of 6.
    EXPECT_EQ(r.read_ue(), std::optional<std::uint32_t>(0xFFFFFFFEu));
    EXPECT_EQ(r.read_ue(), std::optional<std::uint32_t>(0));
    EXPECT_EQ(r.read_ue(), std::optional<std::uint32_t>(6));

    test::BitWriter z;
    z.bits(0, 32);
    z.bits(1, 1);
    z.bits(0, 32);
    BitReader too_long(z.bytes());
    // Rejected for its 32 leading zeros although, with an all-zero suffix, the value 2^32 - 1
    // would fit in 32 bits: the limit is on the prefix length.
    EXPECT_FALSE(too_long.read_ue());
}

TEST(BitReader, AFailedReadKeepsTheBitsItConsumed) {
    BitReader r({0xA5});
    EXPECT_EQ(r.read_bits(3), std::optional<std::uint32_t>(0b101));
    // 0xA5 is 10100101: after 3 bits only 5 remain, so the 6-bit read fails yet moves to the end,
    // and every later read fails.
    EXPECT_FALSE(r.read_bits(6));
    EXPECT_EQ(r.position(), 8u);
    EXPECT_FALSE(r.read_bits(1));

    BitReader whole({0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(whole.read_bits(32), std::optional<std::uint32_t>(0x12345678u));
}

TEST(BitReader, SkipsScalingListsUntilNextIsZero) {
    // Deltas -8: next = 0 after the first entry, so the list holds one code.
    test::BitWriter w;
    w.se(-8);
    w.ue(5);
    BitReader r(w.bytes());
    // The ue read after it returning 5 shows the skip consumed exactly one code.
    ASSERT_TRUE(r.skip_scaling_list(16));
    EXPECT_EQ(r.read_ue(), std::optional<std::uint32_t>(5));

    // Sixteen codes when no delta brings next to 0; cut short, the skip fails.
    test::BitWriter full;
    for (int i = 0; i < 16; ++i) {
        full.se(3);
    }
    // next climbs 11, 14, up to 56 and never reaches 0, so all 16 codes are read; a list of 64
    // runs past the data.
    EXPECT_TRUE(BitReader(full.bytes()).skip_scaling_list(16));
    EXPECT_FALSE(BitReader(full.bytes()).skip_scaling_list(64));
}

}  // namespace
}  // namespace korvanta
