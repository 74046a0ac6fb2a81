#include <korvanta/assets.h>

#include <algorithm>
#include <cstring>


namespace korvanta {
namespace {

// Byte order: memcmp over the common length, then the shorter first.
bool not_greater(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return c < 0 || (c == 0 && a.size() <= b.size());
}

}  // namespace

std::optional<Bytes> find_asset_in(std::span<const AssetEntry> table, std::string_view path) {
    const std::size_t skip = path.find_first_not_of('/');
    const std::string_view key = skip == std::string_view::npos ? std::string_view() : path.substr(skip);
    if (table.empty()) {
        return std::nullopt;
    }
    // A fixed number of steps and no early exit, so every lookup costs the same.
    std::size_t base = 0;
    std::size_t size = table.size();
    while (size > 1) {
        const std::size_t half = size / 2;
        const std::size_t mid = base + half;
        if (not_greater(table[mid].path, key)) {
            base = mid;
        }
        size -= half;
    }
    if (table[base].path == key) {
        return table[base].data;
    }
    return std::nullopt;
}

}  // namespace korvanta
