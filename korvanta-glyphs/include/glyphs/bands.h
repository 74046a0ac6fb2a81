// Sorting a glyph's curves into bands along one axis, so that the shader reads only the curves
// near the pixel it shades.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace glyphs {

// One curve as seen by the bands of one axis.
struct BandItem {
    float low = 0;  // extent along the band axis
    float high = 0;
    float other_low = 0;   // extent along the other axis
    float other_high = 0;  // the sort key: far ends first, so the shader can stop early
    std::uint32_t texel = 0;
    std::uint8_t skip = 0;  // flat along the band axis: no ray of this axis crosses it
};

inline constexpr int MAX_BANDS = 16;
// Each band reaches this far, em units, past its share of [low, high].
inline constexpr float BAND_WIDENING = 1.0f / 1024.0f;

// Splits [low, high] into 1 to 16 equal bands, choosing the count whose fullest band holds the
// fewest curves (the smaller count on a tie). Each band lists its curves' texel numbers by
// descending `other_high`; with no items the result is one empty band.
std::vector<std::vector<std::uint32_t>> build_bands(std::span<const BandItem> items, float low,
                                                    float high);

}  // namespace glyphs
