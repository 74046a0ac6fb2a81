// The layout tables' reader on small hand-built GSUB and GPOS tables: both pair adjustment
// formats, single substitution in both formats, extension lookups, damaged tables, variation
// devices and item variation stores.
#include "layout_tables.h"

#include <gtest/gtest.h>

#include "wide_store.h"

namespace korvanta::layout_tables {
namespace {

using Table = std::vector<std::uint8_t>;

struct Builder {
    Table bytes;
    Builder& u16(int v) {
        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        return *this;
    }
    Builder& u32(std::uint32_t v) {
        u16(static_cast<int>(v >> 16));
        return u16(static_cast<int>(v & 0xFFFF));
    }
    Builder& append(const Table& t) {
        bytes.insert(bytes.end(), t.begin(), t.end());
        return *this;
    }
};

// A table of a fixed header followed by its children; `offsets` gets each child's offset from
// the table's start, in order, written as 16-bit words after `header`.
Table with_children(const Table& header, const std::vector<Table>& children) {
    Builder b;
    b.append(header);
    std::size_t at = header.size() + 2 * children.size();
    for (const Table& c : children) {
        b.u16(static_cast<int>(at));
        at += c.size();
    }
    for (const Table& c : children) {
        b.append(c);
    }
    return b.bytes;
}

// Header (version, script and feature lists unused) and a lookup list of `lookups`.
Table layout_table(const std::vector<Table>& lookups) {
    Builder header;
    header.u16(1).u16(0).u16(0).u16(0).u16(10);
    Table list = with_children(Builder().u16(static_cast<int>(lookups.size())).bytes, lookups);
    return header.append(list).bytes;
}

Table lookup(int type, const Table& subtable) {
    return with_children(Builder().u16(type).u16(0).u16(1).bytes, {subtable});
}

Table extension(int type, const Table& subtable) {
    return Builder().u16(1).u16(type).u32(8).append(subtable).bytes;
}

// Pair adjustment format 1: glyphs 10 and 20, value format 1 = XPlacement | XAdvance, so the
// advance is the second field of each record.
Table pair_format1() {
    const Table coverage = Builder().u16(1).u16(2).u16(10).u16(20).bytes;
    const Table set10 = Builder().u16(2).u16(11).u16(7).u16(-50).u16(15).u16(3).u16(-30).bytes;
    const Table set20 = Builder().u16(1).u16(11).u16(0).u16(25).bytes;
    // Header: format, coverage offset, value formats, set count, set offsets.
    const std::size_t header = 14;
    Builder b;
    b.u16(1).u16(static_cast<int>(header)).u16(0x0005).u16(0).u16(2);
    b.u16(static_cast<int>(header + coverage.size()));
    b.u16(static_cast<int>(header + coverage.size() + set10.size()));
    return b.append(coverage).append(set10).append(set20).bytes;
}

// Pair adjustment format 2: first glyphs 30..40 (class 1 from a format 1 class table), second
// glyphs 50..60 class 1 (format 2); only the class pair (1, 1) moves, by -80.
Table pair_format2() {
    const std::size_t header = 16 + 4 * 2;
    const Table coverage = Builder().u16(2).u16(1).u16(30).u16(40).u16(0).bytes;
    Builder class1;
    class1.u16(1).u16(30).u16(11);
    for (int i = 0; i < 11; ++i) {
        class1.u16(1);
    }
    const Table class2 = Builder().u16(2).u16(1).u16(50).u16(60).u16(1).bytes;
    Builder b;
    b.u16(2).u16(static_cast<int>(header)).u16(0x0004).u16(0);
    b.u16(static_cast<int>(header + coverage.size()));
    b.u16(static_cast<int>(header + coverage.size() + class1.bytes.size()));
    b.u16(2).u16(2);
    b.u16(0).u16(0).u16(0).u16(-80);  // class 1 × class 2 records of one advance each
    return b.append(coverage).append(class1.bytes).append(class2).bytes;
}

Table gpos() {
    return layout_table({lookup(2, pair_format1()), lookup(9, extension(2, pair_format2()))});
}

// Single substitution: glyphs 5 and 6 by delta +100; behind an extension, 7 and 8 by a list.
Table gsub() {
    const Table delta = Builder().u16(1).u16(6).u16(100).u16(1).u16(2).u16(5).u16(6).bytes;
    const Table list =
        Builder().u16(2).u16(10).u16(2).u16(70).u16(80).u16(2).u16(1).u16(7).u16(8).u16(0).bytes;
    return layout_table({lookup(1, delta), lookup(7, extension(1, list))});
}

struct PairCase {
    std::uint16_t lookup, left, right;
    std::optional<std::int32_t> adjustment;
};

TEST(PairAdjustment, ReadsBothFormatsAndExtensions) {
    const Table table = gpos();
    const PairCase cases[] = {
        {0, 10, 11, -50},
        {0, 10, 15, -30},
        {0, 20, 11, 25},
        {0, 10, 12, std::nullopt},  // not in the first glyph's set
        {0, 11, 11, std::nullopt},  // first glyph not covered
        {1, 35, 55, -80},
        {1, 30, 60, -80},
        {1, 35, 45, 0},             // class 0 of the second glyph applies, with no adjustment
        {1, 41, 55, std::nullopt},  // first glyph not covered
        {2, 10, 11, std::nullopt},  // no such lookup
    };
    for (const PairCase& k : cases) {
        EXPECT_EQ(pair_adjustment(table, k.lookup, k.left, k.right), k.adjustment)
            << k.lookup << ": " << k.left << ", " << k.right;
    }
}

TEST(SingleSubstitution, ReadsBothFormatsAndExtensions) {
    const Table table = gsub();
    EXPECT_EQ(single_substitution(table, 0, 5), 105);
    EXPECT_EQ(single_substitution(table, 0, 6), 106);
    EXPECT_EQ(single_substitution(table, 0, 7), std::nullopt);
    EXPECT_EQ(single_substitution(table, 1, 7), 70);
    EXPECT_EQ(single_substitution(table, 1, 8), 80);
    EXPECT_EQ(single_substitution(table, 1, 9), std::nullopt);
    // A pair lookup is not a substitution.
    EXPECT_EQ(single_substitution(gpos(), 0, 10), std::nullopt);
}

TEST(LayoutTables, CutTablesGiveNothingOrTheWholeAnswer) {
    const Table pos = gpos();
    const Table sub = gsub();
    for (std::size_t n = 0; n < pos.size(); ++n) {
        const Bytes cut(pos.data(), n);
        for (const auto& [lookup, left, right, full] :
             {PairCase{0, 10, 15, -30}, PairCase{1, 35, 55, -80}}) {
            const auto got = pair_adjustment(cut, lookup, left, right);
            EXPECT_TRUE(!got || got == full) << n;
        }
    }
    for (std::size_t n = 0; n < sub.size(); ++n) {
        const Bytes cut(sub.data(), n);
        const auto got = single_substitution(cut, 1, 8);
        EXPECT_TRUE(!got || got == 80) << n;
    }
}

// One axis; region 0 rises from 0 to a peak at +1, region 1 from a peak at -1 to 0. Items
// hold a 16-bit delta for region 0 and an 8-bit one for region 1: (100, -20) and (-300, 7).
Table two_region_store() {
    Builder store;
    store.u16(1).u32(12).u16(1).u32(28);
    store.u16(1).u16(2).u16(0).u16(16384).u16(16384).u16(-16384).u16(-16384).u16(0);
    store.u16(2).u16(1).u16(2).u16(0).u16(1);
    store.u16(100).bytes.push_back(static_cast<std::uint8_t>(-20));
    store.u16(-300).bytes.push_back(7);
    return store.bytes;
}

// Pair adjustment format 1 for the pair (10, 11): advance -50 with a variation device for item
// (0, 0). Its offset counts from the pair set; the same offset from the subtable's start lands
// on another device, for item (0, 1).
Table pair_format1_with_device() {
    const Table device = Builder().u16(0).u16(0).u16(0x8000).bytes;
    const Table other_device = Builder().u16(0).u16(1).u16(0x8000).bytes;
    const std::size_t coverage = 12, decoy = 18, set = 24;  // after the 12-byte header
    const std::size_t device_offset = decoy;  // from the set: the real device sits at 42
    Builder b;
    b.u16(1).u16(static_cast<int>(coverage)).u16(0x0044).u16(0).u16(1).u16(static_cast<int>(set));
    b.u16(1).u16(1).u16(10);  // coverage
    b.append(other_device);
    b.u16(1).u16(11).u16(-50).u16(static_cast<int>(device_offset));  // the set
    b.bytes.resize(set + device_offset);
    b.append(device);
    return b.bytes;
}

TEST(PairAdjustment, SetDevicesCountFromTheSet) {
    const Table table = layout_table({lookup(2, pair_format1_with_device())});
    const Table store = two_region_store();
    for (const auto& [coord, advance] :
         {std::pair{16384, 50}, std::pair{8192, 0}, std::pair{4096, -25}, std::pair{0, -50}}) {
        const int coords[] = {coord};
        EXPECT_EQ(pair_adjustment(table, 0, 10, 11, Variations(store, coords)), advance) << coord;
    }
    EXPECT_EQ(pair_adjustment(table, 0, 10, 11), -50) << "without a store";
}

TEST(ItemVariations, DeltasScaleWithTheCoordinateInTheirRegion) {
    const Table store = two_region_store();
    struct Case {
        int coord;  // 2.14
        float item0, item1;
    };
    for (const Case k :
         {Case{8192, 50, -150}, Case{-4096, -5, 1.75f}, Case{0, 0, 0}, Case{16384, 100, -300}}) {
        const int coords[] = {k.coord};
        const Variations v(store, coords);
        EXPECT_FLOAT_EQ(item_delta(v, 0, 0), k.item0) << k.coord;
        EXPECT_FLOAT_EQ(item_delta(v, 0, 1), k.item1) << k.coord;
    }
    const int coords[] = {8192};
    const Variations v(store, coords);
    EXPECT_EQ(item_delta(v, 1, 0), 0) << "no such data";
    EXPECT_EQ(item_delta(v, 0, 2), 0) << "no such item";
}

// The same regions with long words (the top bit of the word count): a 32-bit delta for region 0
// and a 16-bit one for region 1, (100000, -20000) and (-70000, 300), none of which a 16-bit and
// 8-bit reading of the rows gives.
Table long_word_store() {
    Builder store;
    store.u16(1).u32(12).u16(1).u32(28);
    store.u16(1).u16(2).u16(0).u16(16384).u16(16384).u16(-16384).u16(-16384).u16(0);
    store.u16(2).u16(0x8001).u16(2).u16(0).u16(1);
    store.u32(100000).u16(-20000);
    store.u32(static_cast<std::uint32_t>(-70000)).u16(300);
    return store.bytes;
}

TEST(ItemVariations, LongWordsAreThirtyTwoBitDeltas) {
    const Table store = long_word_store();
    struct Case {
        int coord;  // 2.14
        float item0, item1;
    };
    // Region 0's scalar is coord / 16384 above 0, region 1's -coord / 16384 below it.
    for (const Case k : {Case{8192, 50000, -35000}, Case{-4096, -5000, 75},
                         Case{16384, 100000, -70000}, Case{-16384, -20000, 300}}) {
        const int coords[] = {k.coord};
        const Variations v(store, coords);
        EXPECT_FLOAT_EQ(item_delta(v, 0, 0), k.item0) << k.coord;
        EXPECT_FLOAT_EQ(item_delta(v, 0, 1), k.item1) << k.coord;
    }
    // A row cut short gives no delta rather than a misread one.
    const Bytes cut(store.data(), store.size() - 1);
    const int coords[] = {-16384};
    EXPECT_FLOAT_EQ(item_delta(Variations(cut, coords), 0, 0), -20000);
    EXPECT_EQ(item_delta(Variations(cut, coords), 0, 1), 0);
}

TEST(ItemVariations, AWideRegionReferredToEverywhere) {
    // The largest store the counts allow: 65,535 axes, 65,535 references to its region.
    constexpr std::size_t n = 0xFFFF;
    const Table store = testing::wide_region_store(n, n);
    int sum = 0;  // of the item's deltas
    for (std::size_t k = 0; k < n; ++k) {
        sum += static_cast<int>(k % 7) - 2;
    }
    ASSERT_NE(sum, 0);
    struct Case {
        int first, last;  // the first and last axes' coordinates, 2.14
        float scalar;     // the region's: the product of the two tents
    };
    for (const Case k : {Case{8192, -4096, 0.5f * 0.25f}, Case{16384, -16384, 1}, Case{-1, 0, 0},
                         Case{4096, 0, 0}}) {
        std::vector<int> coords(n, 0);
        coords.front() = k.first;
        coords.back() = k.last;
        // Inert axes ignore their coordinates.
        coords[n / 2] = 16384;
        const Variations v(store, coords);
        EXPECT_EQ(item_delta(v, 0, 0), k.scalar * static_cast<float>(sum))
            << k.first << ", " << k.last;
    }
}

}  // namespace
}  // namespace korvanta::layout_tables
