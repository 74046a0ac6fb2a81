/*
 * Chooses a band count for one axis by trying every count from 1 to MAX_BANDS and measuring each
 * count's fullest band, then lists the chosen bands' texels sorted by total_order_key. The
 * measuring pass and the listing pass both use band_of and belongs, so they agree on which curves
 * each band holds.
 */
#include <glyphs/bands.h>

#include <algorithm>
#include <bit>

namespace glyphs {

namespace {

struct Band {
    float low;
    float high;
};

// Band k of n equal slices, widened by BAND_WIDENING on both sides, so a curve ending exactly on a
// slice edge lands in both neighbouring bands.
Band band_of(float low, float high, int k, int n) {
    const float step = (high - low) / static_cast<float>(n);
    return {low + static_cast<float>(k) * step - BAND_WIDENING,
            low + static_cast<float>(k + 1) * step + BAND_WIDENING};
}

// Closed-interval overlap test; a skipped curve belongs to no band at all.
bool belongs(const BandItem& item, Band band) {
    return item.skip == 0 && band.low <= item.high && band.high >= item.low;
}

// IEEE total order as a signed integer: negative values flip their magnitude bits.
std::int32_t total_order_key(float v) {
    auto bits = std::bit_cast<std::int32_t>(v);
    // bits >> 31 is 0 or all ones; shifted as unsigned it becomes 0 or 0x7FFFFFFF, so only a
    // negative value has its magnitude bits inverted and a larger negative gets a lower key.
    bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
    return bits;
}

}  // namespace

std::vector<std::vector<std::uint32_t>> build_bands(std::span<const BandItem> items, float low,
                                                    float high) {
    if (items.empty()) {
        return {{}};
    }
    int chosen = 1;
    std::size_t chosen_fullest = 0;
    for (int n = 1; n <= MAX_BANDS; ++n) {
        std::size_t fullest = 0;
        for (int k = 0; k < n; ++k) {
            const Band band = band_of(low, high, k, n);
            const auto count = static_cast<std::size_t>(
                std::count_if(items.begin(), items.end(),
                              [band](const BandItem& item) { return belongs(item, band); }));
            fullest = std::max(fullest, count);
        }
        // Only a strictly smaller fullest band replaces the choice: if every curve spans the whole
        // range, each count gives fullest = items.size() and one band stays chosen.
        if (n == 1 || fullest < chosen_fullest) {
            chosen = n;
            chosen_fullest = fullest;
        }
    }

    std::vector<std::vector<std::uint32_t>> bands(static_cast<std::size_t>(chosen));
    std::vector<const BandItem*> members;
    members.reserve(items.size());
    for (int k = 0; k < chosen; ++k) {
        const Band band = band_of(low, high, k, chosen);
        members.clear();
        for (const BandItem& item : items) {
            if (belongs(item, band)) {
                members.push_back(&item);
            }
        }
        // The stable sort keeps curves with equal other_high in their input order.
        std::stable_sort(members.begin(), members.end(), [](const BandItem* a, const BandItem* b) {
            return total_order_key(a->other_high) > total_order_key(b->other_high);
        });
        auto& list = bands[static_cast<std::size_t>(k)];
        list.reserve(members.size());
        for (const BandItem* item : members) {
            list.push_back(item->texel);
        }
    }
    return bands;
}

}  // namespace glyphs
