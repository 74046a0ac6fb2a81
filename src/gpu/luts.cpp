/*
 * Turns the embedded lookup-table bytes into half-float values: it checks the count against the
 * expected total, then joins each little-endian byte pair.
 */
#include "luts.h"

#include <korvanta/diag.h>
#include <korvanta/format.h>

namespace quorvanel {

LookupTables read_lookup_tables(korvanta::Bytes file) {
    const std::size_t count = file.size() / 2;
    KORVANTA_CHECK(count == LOOKUP_TABLE_VALUES,
                   korvanta::format("the lookup tables hold the DFG and both LTC tables: {} half "
                                    "floats, expected {}",
                                    count, LOOKUP_TABLE_VALUES));
    LookupTables tables;
    tables.values.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The low byte comes first, so the bytes 0x00, 0x3C give the value 0x3C00.
        tables.values[i] = static_cast<std::uint16_t>(file[2 * i] | (file[2 * i + 1] << 8));
    }
    return tables;
}

}  // namespace quorvanel
