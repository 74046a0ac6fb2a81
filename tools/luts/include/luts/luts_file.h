// Assembles "data/luts.bin" in the layout the renderer reads (see the lookup-table layouts).
#pragma once

#include <cstdint>
#include <vector>

#include <luts/ltc_fit.h>

namespace luts {

// `dfg` from `dfg_table(16)`, `ltc` from `fit_ltc_table(64)`. Every value must be finite and
// within the half-float range; anything else is a broken fit and fatal.
std::vector<std::uint8_t> encode_lookup_tables(const std::vector<float>& dfg, const LtcTable& ltc);

}  // namespace luts
