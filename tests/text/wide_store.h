// A synthetic item variation store as large as its 16-bit counts allow: one region over
// `axes` axes, referred to `refs` times by a single item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvanta::testing {

// The region's axes are all inert (start, peak and end 0) except the first, a tent rising from
// 0 to its peak at +1, and the last, falling from its peak at -1 to 0. Item (0, 0) has one 8-bit
// delta per reference: k % 7 - 2 for reference k.
inline std::vector<std::uint8_t> wide_region_store(std::size_t axes, std::size_t refs) {
    std::vector<std::uint8_t> b;
    const auto u16 = [&b](std::size_t v) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    };
    const auto u32 = [&u16](std::size_t v) {
        u16((v >> 16) & 0xFFFF);
        u16(v & 0xFFFF);
    };
    const std::size_t header = 12;
    u16(1);       // format
    u32(header);  // the region list
    u16(1);
    u32(header + 4 + 6 * axes);  // the one item data
    u16(axes);
    u16(1);  // regions
    for (std::size_t a = 0; a < axes; ++a) {
        const bool first = a == 0, last = a + 1 == axes;
        u16(last ? 0xC000 : 0);  // start, peak, end
        u16(first ? 0x4000 : last ? 0xC000 : 0);
        u16(first ? 0x4000 : 0);
    }
    u16(1);  // items
    u16(0);  // 16-bit deltas
    u16(refs);
    for (std::size_t k = 0; k < refs; ++k) {
        u16(0);
    }
    for (std::size_t k = 0; k < refs; ++k) {
        b.push_back(static_cast<std::uint8_t>(static_cast<int>(k % 7) - 2));
    }
    return b;
}

}  // namespace korvanta::testing
