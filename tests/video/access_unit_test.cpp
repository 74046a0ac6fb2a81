// The conversion of length-prefixed samples to Annex-B access units.
#include <korvanta/video/software.h>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The header is every SPS and then every PPS, each behind a four-byte 00 00 00 01 start code.
TEST(AccessUnit, HeadersGoInFrontOfSyncSamplesOnly) {
    VideoTrack track;
    track.sps = {{0x67, 1}, {0x67, 2}};
    track.pps = {{0x68, 3}};
    const Bytes header = annex_b_header(track);
    EXPECT_EQ(header, (Bytes{0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x67, 2, 0, 0, 0, 1, 0x68, 3}));

    // With 2-byte lengths, {0, 2} is the length and 0x65 0x09 is the unit.
    VideoSample sample{.bytes = {0, 2, 0x65, 9}, .sync = 1};
    // Stale content proves that build_access_unit replaces out instead of appending.
    Bytes out = {0xEE};  // emptied first
    build_access_unit(header, sample, 2, out);
    Bytes expected = header;
    expected.insert(expected.end(), {0, 0, 0, 1, 0x65, 9});
    EXPECT_EQ(out, expected);

    sample.sync = 0;
    // A non-sync sample gets only its units, without the header.
    build_access_unit(header, sample, 2, out);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 1, 0x65, 9}));
}

TEST(AccessUnit, OnlyWholeUnitsAreCopied) {
    struct Case {
        Bytes sample;
        unsigned length_size;
        Bytes expected;
    };
    // Each unit needs its length prefix plus that many bytes. For example, 4 + 6 = 10 fits in ten
    // bytes, while a length of 7 would need 11. Leftover bytes too short for a length or a unit
    // are dropped, as the trailing 9 (a 1-byte length with no data) shows. A zero length still
    // emits a start code.
    const Case cases[] = {
        // Ten bytes, 4-byte lengths: 6 fits exactly, 7 does not.
        {{0, 0, 0, 6, 1, 2, 3, 4, 5, 6}, 4, {0, 0, 0, 1, 1, 2, 3, 4, 5, 6}},
        {{0, 0, 0, 7, 1, 2, 3, 4, 5, 6}, 4, {}},
        {{0, 0, 1}, 4, {}},                                        // shorter than a length
        {{0, 0, 0, 0, 0, 0, 0, 1, 0xAA}, 4, {0, 0, 0, 1, 0, 0, 0, 1, 0xAA}},  // empty unit
        {{1, 0x41, 2, 0x42, 0x43, 9}, 1, {0, 0, 0, 1, 0x41, 0, 0, 0, 1, 0x42, 0x43}},
        {{0, 0, 1, 0x41, 0, 0}, 3, {0, 0, 0, 1, 0x41}},            // trailing partial length
    };
    for (const Case& c : cases) {
        Bytes out;
        build_access_unit({}, VideoSample{.bytes = c.sample}, c.length_size, out);
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
}  // namespace korvanta
