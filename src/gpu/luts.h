// The embedded lighting lookup tables ("data/luts.bin"): little-endian half floats, three tables
// back to back, rows top to bottom. The renderer uploads each table from its byte range; the
// asset tool writes the file with the same layout. Any thread may call these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <korvanta/assets.h>

namespace quorvanel {

struct LookupTableLayout {
    std::string_view label;   // the texture's label
    std::uint32_t size;       // width = height, in texels
    std::uint32_t channels;   // half floats per texel: 2 (Rg16Float) or 4 (Rgba16Float)
    std::size_t first_value;  // index of the table's first half float in the file
    std::uint32_t bytes_per_row;

    constexpr std::size_t value_count() const { return std::size_t{size} * size * channels; }
    constexpr std::size_t byte_offset() const { return first_value * 2; }
};

// Split-sum (scale, bias), texel (i, j) at roughness i/15 and n·v = j/15.
inline constexpr LookupTableLayout DFG_TABLE{"dfg", 16, 2, 0, 64};
// Inverse LTC matrix entries (a, b, c, d), texel (i, j) at roughness i/63 and sqrt(1 - n·v) = j/63.
inline constexpr LookupTableLayout LTC_MATRIX_TABLE{"ltc matrix", 64, 4, 512, 512};
// LTC lobe amplitude (total, Fresnel-weighted part, 0, 0), indexed like the matrix table.
inline constexpr LookupTableLayout LTC_AMPLITUDE_TABLE{"ltc amplitude", 64, 4, 512 + 16384, 512};

inline constexpr std::array<LookupTableLayout, 3> LOOKUP_TABLES{DFG_TABLE, LTC_MATRIX_TABLE,
                                                                LTC_AMPLITUDE_TABLE};
inline constexpr std::size_t LOOKUP_TABLE_VALUES = 33280;
static_assert(LTC_AMPLITUDE_TABLE.first_value + LTC_AMPLITUDE_TABLE.value_count() ==
              LOOKUP_TABLE_VALUES);
static_assert(DFG_TABLE.bytes_per_row == DFG_TABLE.size * DFG_TABLE.channels * 2);
static_assert(LTC_MATRIX_TABLE.bytes_per_row ==
              LTC_MATRIX_TABLE.size * LTC_MATRIX_TABLE.channels * 2);

// The file's half floats, copied into aligned storage.
struct LookupTables {
    std::vector<std::uint16_t> values;  // LOOKUP_TABLE_VALUES half floats

    std::span<const std::uint16_t> table(const LookupTableLayout& layout) const {
        return std::span(values).subspan(layout.first_value, layout.value_count());
    }
};

// Reads ⌊length / 2⌋ half floats (a trailing odd byte is ignored); any other count than
// LOOKUP_TABLE_VALUES is a broken build and fatal.
LookupTables read_lookup_tables(korvanta::Bytes file);

}  // namespace quorvanel
