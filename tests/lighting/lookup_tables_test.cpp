#include <luts.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace quorvanel {
namespace {

// The byte ranges the renderer uploads: dfg 0 … 1,023, ltc matrix 1,024 … 33,791, ltc amplitude
// 33,792 … 66,559, with 64, 512 and 512 bytes per row.
TEST(LookupTableLayout, MatchesTheFile) {
    EXPECT_EQ(DFG_TABLE.byte_offset(), 0u);
    EXPECT_EQ(DFG_TABLE.value_count() * 2, 1024u);
    EXPECT_EQ(DFG_TABLE.bytes_per_row, 64u);
    EXPECT_EQ(LTC_MATRIX_TABLE.byte_offset(), 1024u);
    EXPECT_EQ(LTC_MATRIX_TABLE.value_count() * 2, 32768u);
    EXPECT_EQ(LTC_MATRIX_TABLE.bytes_per_row, 512u);
    EXPECT_EQ(LTC_AMPLITUDE_TABLE.byte_offset(), 33792u);
    EXPECT_EQ(LTC_AMPLITUDE_TABLE.bytes_per_row, 512u);
    EXPECT_EQ(LOOKUP_TABLE_VALUES * 2, 66560u);
}

TEST(ReadLookupTables, ReadsLittleEndianHalvesAndIgnoresAnOddByte) {
    std::vector<std::uint8_t> file(66561, 0);
    file[0] = 0x00;  // 1.0 at the first dfg value
    file[1] = 0x3c;
    file[33792] = 0x01;  // 0xbc01 at the first amplitude value
    file[33793] = 0xbc;
    file[66558] = 0x55;  // the last value, then the ignored odd byte
    file[66559] = 0x35;
    file[66560] = 0xff;
    const LookupTables tables = read_lookup_tables(file);
    ASSERT_EQ(tables.values.size(), LOOKUP_TABLE_VALUES);
    EXPECT_EQ(tables.table(DFG_TABLE)[0], 0x3c00);
    EXPECT_EQ(tables.table(LTC_AMPLITUDE_TABLE)[0], 0xbc01);
    EXPECT_EQ(tables.table(LTC_AMPLITUDE_TABLE).back(), 0x3555);
    EXPECT_EQ(tables.table(LTC_MATRIX_TABLE).size(), 16384u);
}

TEST(ReadLookupTablesDeathTest, AShortFileIsFatal) {
    const std::vector<std::uint8_t> file(66558, 0);
    EXPECT_DEATH(read_lookup_tables(file),
                 "the lookup tables hold the DFG and both LTC tables: 33279 half floats, "
                 "expected 33280");
}

}  // namespace
}  // namespace quorvanel
