// The two lookups the text layout reads from the font's layout tables: single substitution
// (GSUB type 1) and pair adjustment (GPOS type 2, formats 1 and 2), each also behind an
// extension lookup. Reads are bounds-checked: a damaged table gives no result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <korvanta/assets.h>

namespace korvanta::layout_tables {

// The glyph that lookup `lookup` of the GSUB table `gsub` puts in place of `glyph`, if any.
std::optional<std::uint16_t> single_substitution(Bytes gsub, std::uint16_t lookup,
                                                 std::uint16_t glyph);

// What a variable font's adjustments vary with: the item variation store of its GDEF table and
// each of its regions' scalars at the face's normalised axis coordinates (2.14 fixed point, as
// the font reader gives them). The scalars are worked out once, here: a store may have regions
// of thousands of axes that thousands of deltas refer to.
class Variations {
public:
    Variations() = default;
    Variations(Bytes store, std::span<const int> coords);

    Bytes store() const { return store_; }
    // The scalar of region `region`, or none when the store has no such region or its axes
    // cannot be read.
    std::optional<float> region_scalar(std::size_t region) const;

private:
    Bytes store_;
    std::vector<float> scalars_;  // by region; NaN where the region list is cut short
};

// The first glyph's horizontal advance adjustment, font units, that lookup `lookup` of the
// GPOS table `gpos` gives for the pair, or none when no subtable of it applies. The advance's
// variation delta is added (rounded) when the record has one and `variations` has a store.
std::optional<std::int32_t> pair_adjustment(Bytes gpos, std::uint16_t lookup, std::uint16_t left,
                                            std::uint16_t right, const Variations& variations = {});

// The item variation store of a GDEF table, or empty when it has none.
Bytes variation_store(Bytes gdef);

// The delta of item (outer, inner) of an item variation store at `coords`.
float item_delta(const Variations& variations, std::uint16_t outer, std::uint16_t inner);

}  // namespace korvanta::layout_tables
