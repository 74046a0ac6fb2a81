// Bounds-checked big-endian reads from font data: every read past the end gives none, so a
// damaged table ends a lookup instead of reading beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <korvanta/assets.h>

namespace korvanta::font_bytes {

inline std::optional<std::uint16_t> u16(Bytes d, std::size_t at) {
    if (at > d.size() || d.size() - at < 2) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

inline std::optional<std::int16_t> i16(Bytes d, std::size_t at) {
    const auto v = u16(d, at);
    if (!v) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(*v);
}

inline std::optional<std::uint32_t> u32(Bytes d, std::size_t at) {
    if (at > d.size() || d.size() - at < 4) {
        return std::nullopt;
    }
    return (static_cast<std::uint32_t>(d[at]) << 24) |
           (static_cast<std::uint32_t>(d[at + 1]) << 16) |
           (static_cast<std::uint32_t>(d[at + 2]) << 8) | static_cast<std::uint32_t>(d[at + 3]);
}

// The part of `d` from `at` on; empty when `at` lies beyond it.
inline Bytes from(Bytes d, std::size_t at) {
    return at > d.size() ? Bytes{} : d.subspan(at);
}

}  // namespace korvanta::font_bytes
