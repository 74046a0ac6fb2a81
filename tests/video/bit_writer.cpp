/*
 * Writes H.264 syntax for tests. BitWriter packs bits most significant first into a growing byte
 * vector, and ue, se and trailing all go through bits. build_sps writes a sequence parameter set
 * RBSP from SpsFields and records the bit length up to its last colour field. It then adds the
 * stop bit, escapes the bytes with escape_rbsp and prefixes the header byte.
 */
#include "bit_writer.h"

#include <bit>

namespace korvanta::test {

void BitWriter::bits(std::uint32_t value, unsigned n) {
    // Counts i from n - 1 down to 0, so n = 0 writes nothing and only the low n bits of value
    // count; a zero byte is appended at each byte boundary before the bit is ORed in.
    for (unsigned i = n; i-- > 0;) {
        if (size_bits_ % 8 == 0) {
            bytes_.push_back(0);
        }
        if ((value >> i) & 1u) {
            bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (size_bits_ % 8));
        }
        ++size_bits_;
    }
}

void BitWriter::ue(std::uint32_t value) {
    // value + 1 written in binary behind as many zeros as it has bits after the leading one.
    const std::uint64_t code = std::uint64_t{value} + 1;
    // code is at least 1, so length runs from 1 to 33: value 3 gives code 100 and the output
    // 00100, and the 64-bit sum keeps 0xFFFFFFFF from wrapping to 0.
    const unsigned length = 64 - static_cast<unsigned>(std::countl_zero(code));
    bits(0, length - 1);
    for (unsigned i = length; i-- > 0;) {
        bits(static_cast<std::uint32_t>((code >> i) & 1u), 1);
    }
}

void BitWriter::se(std::int32_t value) {
    // Positive v maps to 2v - 1 and the rest to -2v: 3 becomes 5, -8 becomes 16, 0 stays 0.
    ue(value > 0 ? static_cast<std::uint32_t>(2 * value - 1)
                 : static_cast<std::uint32_t>(-2 * static_cast<std::int64_t>(value)));
}

void BitWriter::trailing() {
    bits(1, 1);
    while (size_bits_ % 8 != 0) {
        bits(0, 1);
    }
}

std::vector<std::uint8_t> escape_rbsp(const std::vector<std::uint8_t>& rbsp) {
    std::vector<std::uint8_t> out;
    unsigned zeros = 0;
    for (std::uint8_t b : rbsp) {
        // zeros counts 0x00 bytes in a row as written and restarts at each inserted 3, so {0, 0,
        // 0, 0} becomes {0, 0, 3, 0, 0}.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

Sps build_sps(const SpsFields& f) {
    BitWriter w;
    w.bits(f.profile, 8);
    w.bits(0xC0, 8);  // constraint flags
    w.bits(31, 8);    // level
    w.ue(0);          // sps id
    const bool high = f.profile == 100 || f.profile == 244 || f.profile == 110;
    if (high) {
        w.ue(f.chroma_format);
        if (f.chroma_format == 3) {
            w.bit(false);  // separate colour planes
        }
        w.ue(0);  // bit depth luma - 8
        w.ue(0);  // bit depth chroma - 8
        w.bit(false);
        // One presence flag follows per entry given, so the caller supplies the 8 or 12 lists a
        // reader expects; deltas go out as given, with no stop where next reaches 0.
        w.bit(!f.scaling_lists.empty());
        for (const auto& list : f.scaling_lists) {
            w.bit(list.has_value());
            if (list) {
                for (std::int32_t delta : *list) {
                    w.se(delta);
                }
            }
        }
    }
    w.ue(0);  // log2_max_frame_num - 4
    w.ue(f.poc_type);
    if (f.poc_type == 0) {
        w.ue(2);
    } else if (f.poc_type == 1) {
        w.bit(false);
        w.se(-3);
        w.se(7);
        w.ue(f.poc_cycle);
        for (std::uint32_t i = 0; i < f.poc_cycle; ++i) {
            w.se(static_cast<std::int32_t>(i) - 1);
        }
    }
    w.ue(1);       // reference frames
    w.bit(false);  // gaps
    w.ue(47);      // width in macroblocks - 1
    w.ue(26);      // height in map units - 1
    w.bit(f.frame_mbs_only);
    if (!f.frame_mbs_only) {
        w.bit(false);  // adaptive frame/field
    }
    w.bit(true);  // direct 8x8 inference
    w.bit(f.cropping);
    if (f.cropping) {
        w.ue(0);
        w.ue(3);
        w.ue(0);
        w.ue(4);
    }
    w.bit(f.vui);
    if (f.vui) {
        w.bit(f.aspect_idc.has_value());
        if (f.aspect_idc) {
            w.bits(*f.aspect_idc, 8);
            if (*f.aspect_idc == 255) {
                w.bits(f.sar_width, 16);
                w.bits(f.sar_height, 16);
            }
        }
        w.bit(f.overscan.has_value());
        if (f.overscan) {
            w.bit(*f.overscan);
        }
        w.bit(f.signal_type);
        if (f.signal_type) {
            w.bits(5, 3);  // video format: unspecified
            w.bit(f.full_range);
            w.bit(f.colour_description);
            if (f.colour_description) {
                w.bits(1, 8);
                w.bits(1, 8);
                w.bits(f.matrix, 8);
            }
        }
    }
    Sps sps;
    // Taken before the closing VUI flags, so it ends at the last colour field written, or at
    // vui_parameters_present_flag when there is no VUI.
    sps.last_field_end_bits = w.size_bits();
    if (f.vui) {
        // The rest of the VUI: no chroma location, timing, HRD, pic_struct or restriction.
        w.bits(0, 6);
    }
    w.trailing();
    // NAL unit type 7 with nal_ref_idc 3; the header byte goes in unescaped, ahead of the escaped
    // payload.
    sps.nal.push_back(0x67);
    const auto escaped = escape_rbsp(w.bytes());
    sps.nal.insert(sps.nal.end(), escaped.begin(), escaped.end());
    return sps;
}

}  // namespace korvanta::test
