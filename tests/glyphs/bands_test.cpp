#include <glyphs/bands.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace glyphs {
namespace {

using Bands = std::vector<std::vector<std::uint32_t>>;

BandItem item(float low, float high, float key, std::uint32_t texel, bool skip = false) {
    return {.low = low,
            .high = high,
            .other_low = 0,
            .other_high = key,
            .texel = texel,
            .skip = static_cast<std::uint8_t>(skip)};
}

TEST(BuildBands, NoItemsGiveOneEmptyBand) {
    EXPECT_EQ(build_bands({}, 0, 1), (Bands{{}}));
}

TEST(BuildBands, ItemsSpanningEverythingKeepOneBand) {
    // Every count puts all three in its fullest band; the tie keeps the smallest count.
    const std::vector<BandItem> items{item(0, 1, 0.5f, 7), item(0, 1, 0.9f, 8),
                                      item(0, 1, 0.1f, 9)};
    EXPECT_EQ(build_bands(items, 0, 1), (Bands{{8, 7, 9}}));
}

TEST(BuildBands, SpreadItemsGetABandEach) {
    // Counts 2 and 3 leave two items in some band (the widened edges reach the neighbours at
    // 0.3 and 0.6 for three bands); four bands hold one each, and more cannot do better.
    const std::vector<BandItem> items{item(0.0f, 0.1f, 0, 0), item(0.3f, 0.4f, 0, 1),
                                      item(0.6f, 0.7f, 0, 2), item(0.9f, 1.0f, 0, 3)};
    EXPECT_EQ(build_bands(items, 0, 1), (Bands{{0}, {1}, {2}, {3}}));
}

TEST(BuildBands, WideningReachesItemsJustPastABandEdge) {
    // Two bands split [0, 2] at 1; an item ending 1/2048 below the split still belongs to the
    // upper band, which reaches 1/1024 below it.
    const std::vector<BandItem> items{item(0.0f, 0.5f, 0, 0), item(0.0f, 1.0f - 1.0f / 2048, 0, 1),
                                      item(1.5f, 2.0f, 0, 2), item(1.5f, 2.0f, 0, 3),
                                      item(1.5f, 2.0f, 0, 4)};
    // One band: 5 items; two bands: {0, 1} and {1, 2, 3, 4}: 4; three bands split at 2/3 and
    // 4/3: {0, 1}, {1}, {2, 3, 4}: 3, and no count does better than the three equal items.
    EXPECT_EQ(build_bands(items, 0, 2), (Bands{{0, 1}, {1}, {2, 3, 4}}));
}

TEST(BuildBands, SkippedItemsBelongNowhere) {
    const std::vector<BandItem> items{item(0, 1, 0, 0, true), item(0, 1, 0, 1)};
    EXPECT_EQ(build_bands(items, 0, 1), (Bands{{1}}));
}

TEST(BuildBands, ListsRunByDescendingKeyInTotalOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Total order: +NaN above everything, +0 above -0; equal keys keep their input order.
    const std::vector<BandItem> items{item(0, 1, -0.0f, 0), item(0, 1, 0.0f, 1),
                                      item(0, 1, 2.0f, 2),  item(0, 1, nan, 3),
                                      item(0, 1, -1.0f, 4), item(0, 1, 2.0f, 5)};
    EXPECT_EQ(build_bands(items, 0, 1), (Bands{{3, 2, 5, 1, 0, 4}}));
}

}  // namespace
}  // namespace glyphs
