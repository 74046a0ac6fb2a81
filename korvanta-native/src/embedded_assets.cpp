/*
 * Looks up embedded assets by path in the asset table; embedded_asset treats a missing path as
 * fatal, naming the caller's location.
 */
#include <korvanta/assets.h>

#include <korvanta/diag.h>

namespace korvanta {

std::optional<Bytes> find_asset(std::string_view path) { return find_asset_in(asset_table(), path); }

Bytes embedded_asset(std::string_view path, std::source_location where) {
    if (auto found = find_asset(path)) {
        return *found;
    }
    fatal(format("the asset {} isn't embedded: is it in assets/?", path), where);
}

}  // namespace korvanta
