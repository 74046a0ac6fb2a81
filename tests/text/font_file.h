// The embedded font read from the installed file, and small edits of its table directory for
// the damaged-font cases.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace korvanta::testing {

inline const std::vector<std::uint8_t>& inter_font() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(KORVANTA_FONT_PATH, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

inline std::uint32_t read_u32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
           (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}
inline std::uint16_t read_u16(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}
inline void write_u16(std::vector<std::uint8_t>& d, std::size_t at, std::uint16_t v) {
    d[at] = static_cast<std::uint8_t>(v >> 8);
    d[at + 1] = static_cast<std::uint8_t>(v);
}
inline void write_u32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
    write_u16(d, at, static_cast<std::uint16_t>(v >> 16));
    write_u16(d, at + 2, static_cast<std::uint16_t>(v));
}

// The byte position of the directory record of `tag` in a single-face font, or none.
inline std::optional<std::size_t> table_record(const std::vector<std::uint8_t>& d,
                                               std::string_view tag) {
    const std::uint16_t count = read_u16(d, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (std::string_view(reinterpret_cast<const char*>(&d[record]), 4) == tag) {
            return record;
        }
    }
    return std::nullopt;
}

// The byte position of the table `tag` itself.
inline std::size_t table_offset(const std::vector<std::uint8_t>& d, std::string_view tag) {
    return read_u32(d, *table_record(d, tag) + 8);
}

}  // namespace korvanta::testing
