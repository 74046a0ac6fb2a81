// The files embedded in the executable, looked up by path. The table is built with the program,
// sorted in plain byte order, and its data live in read-only memory for the life of the process.
// Any thread may call these; nothing here allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <string_view>

namespace korvanta {

using Bytes = std::span<const std::uint8_t>;

struct AssetEntry {
    std::string_view path;  // relative to assets/, "/" between folders, no leading "/"
    Bytes data;             // byte alignment only
};

// The program's table, sorted by path in byte order.
std::span<const AssetEntry> asset_table();

// The data of `path` (every leading "/" skipped) in `table`, or none. `table` must be sorted by
// path in byte order with unique paths.
std::optional<Bytes> find_asset_in(std::span<const AssetEntry> table, std::string_view path);

std::optional<Bytes> find_asset(std::string_view path);

// Like `find_asset`; a missing path is fatal.
Bytes embedded_asset(std::string_view path,
                     std::source_location where = std::source_location::current());

}  // namespace korvanta
