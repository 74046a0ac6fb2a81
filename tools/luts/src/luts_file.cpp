/*
 * Packs the DFG table and the LTC tables into one byte buffer of little-endian half-floats.
 * encode_lookup_tables checks both inputs against the sizes the quorvanel table descriptions give.
 * It writes the DFG scale and bias pairs first, then every LTC texel's matrix entries, then four
 * values per texel. Each value goes through to_half, which rejects values it cannot hold, and
 * put_bits, which writes the low byte first.
 */
#include <luts/luts_file.h>

#include <cmath>

#include <korvanta/diag.h>
#include <korvanta/format.h>

#include <half.h>
#include <luts.h>

namespace luts {
namespace {

// The range check runs on the value already narrowed to float, so NaN, infinities and magnitudes
// above HALF_MAX stop here rather than reaching the conversion.
std::uint16_t to_half(double value) {
    const auto f = static_cast<float>(value);
    KORVANTA_CHECK(std::isfinite(f) && std::abs(f) <= quorvanel::HALF_MAX,
                   korvanta::format("a lookup-table value {} is outside the half-float range", f));
    return quorvanel::half_from_float(f);
}

// Low byte first: bits 0x3C00 become the bytes 0x00, 0x3C.
void put_bits(std::vector<std::uint8_t>& out, std::uint16_t bits) {
    out.push_back(static_cast<std::uint8_t>(bits & 0xff));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

void put(std::vector<std::uint8_t>& out, double value) {
    put_bits(out, to_half(value));
}

}  // namespace

std::vector<std::uint8_t> encode_lookup_tables(const std::vector<float>& dfg, const LtcTable& ltc) {
    using quorvanel::DFG_TABLE;
    using quorvanel::LTC_MATRIX_TABLE;
    KORVANTA_CHECK(dfg.size() == DFG_TABLE.value_count(), "the DFG table is 16 x 16 (scale, bias)");
    KORVANTA_CHECK(ltc.size == static_cast<int>(LTC_MATRIX_TABLE.size),
                   "the LTC tables are 64 x 64");
    std::vector<std::uint8_t> out;
    out.reserve(quorvanel::LOOKUP_TABLE_VALUES * 2);
    // dfg interleaves scale and bias, so each step reads one pair.
    for (std::size_t k = 0; k < dfg.size(); k += 2) {
        // Rounding scale and bias each to the nearest half can lift their sum, the directional
        // albedo, just past 1, which the energy compensation must never see: round scale down then.
        std::uint16_t scale = to_half(dfg[k]);
        const std::uint16_t bias = to_half(dfg[k + 1]);
        // The check runs on the float inputs before rounding and allows 1e-5 of slack in their
        // sum; the loop below then makes the rounded halves sum to at most 1.
        KORVANTA_CHECK(dfg[k] >= 0 && dfg[k + 1] >= 0 && dfg[k] + dfg[k + 1] <= 1.0f + 1e-5f,
                       "the split-sum scale and bias are an albedo split in two");
        // Only scale is lowered, one half-float step per pass, until the pair sums to 1 or less;
        // bias is written exactly as rounded.
        while (quorvanel::half_to_float(scale) + quorvanel::half_to_float(bias) > 1.0f) {
            --scale;  // positive halves order like their bits
        }
        put_bits(out, scale);
        put_bits(out, bias);
    }
    // First block: every texel's matrix entries, texel after texel.
    for (const LtcTexel& texel : ltc.texels) {
        for (const double e : texel.entries) {
            put(out, e);
        }
    }
    // Second block: four values per texel, the last two zero.
    for (const LtcTexel& texel : ltc.texels) {
        put(out, texel.total);
        put(out, texel.fresnel);
        put(out, 0.0);
        put(out, 0.0);
    }
    // The three blocks must fill LOOKUP_TABLE_VALUES exactly, two bytes each.
    KORVANTA_CHECK(out.size() == quorvanel::LOOKUP_TABLE_VALUES * 2, "the lookup tables' size");
    return out;
}

}  // namespace luts
