// The two lookups the text layout reads from the font's layout tables: single substitution
// (GSUB type 1) and pair adjustment (GPOS type 2, formats 1 and 2), each also behind an
// extension lookup. Reads are bounds-checked: a damaged table gives no result.
#pragma once

#include <cstdint>
#include <optional>

#include <korvanta/assets.h>

namespace korvanta::layout_tables {

// The glyph that lookup `lookup` of the GSUB table `gsub` puts in place of `glyph`, if any.
std::optional<std::uint16_t> single_substitution(Bytes gsub, std::uint16_t lookup,
                                                 std::uint16_t glyph);

// The first glyph's horizontal advance adjustment, font units, that lookup `lookup` of the
// GPOS table `gpos` gives for the pair, or none when no subtable of it applies.
std::optional<std::int32_t> pair_adjustment(Bytes gpos, std::uint16_t lookup, std::uint16_t left,
                                            std::uint16_t right);

}  // namespace korvanta::layout_tables
