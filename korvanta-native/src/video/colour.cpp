/*
 * Extracts the colour range and matrix from an H.264 SPS NAL unit. It drops the NAL header byte,
 * removes emulation-prevention bytes, and walks the SPS fields with BitReader up to
 * matrix_coefficients. Matrix codes are 0 for BT.601, 1 for BT.709 and 2 otherwise. A missing SPS,
 * a failed read, or an SPS without VUI or a video signal type gives FALLBACK: limited range with
 * matrix 2.
 */
#include <korvanta/video/colour.h>

#include <algorithm>
#include <array>

namespace korvanta {
namespace {

// The profiles whose SPS carries chroma format, bit depths and scaling matrices.
constexpr std::array<std::uint32_t, 13> HIGH_PROFILES = {100, 110, 122, 244, 44, 83, 86,
                                                         118, 128, 138, 139, 134, 135};

// Limited range with the matrix code also used for unrecognised coefficients.
constexpr VideoColour FALLBACK{.full_range = 0, .matrix = 2};

// matrix_coefficients 1 is BT.709; 5 (BT.470BG) and 6 (SMPTE 170M) are the two BT.601 variants.
std::uint8_t matrix_from_coefficients(std::uint32_t coefficients) {
    switch (coefficients) {
    case 1:
        return 1;
    case 5:
    case 6:
        return 0;
    default:
        return 2;
    }
}

// Walks seq_parameter_set_data() and vui_parameters() as far as matrix_coefficients; none when a
// read fails or the SPS has no video signal description.
std::optional<VideoColour> walk_sps(BitReader& r) {
    const auto profile = r.read_bits(8);
    if (!profile || !r.read_bits(16) || !r.skip_ue()) {  // constraint flags, level, sps id
        return std::nullopt;
    }
    if (std::find(HIGH_PROFILES.begin(), HIGH_PROFILES.end(), *profile) != HIGH_PROFILES.end()) {
        const auto chroma_format = r.read_ue();
        if (!chroma_format) {
            return std::nullopt;
        }
        // 4:4:4 chroma adds separate_colour_plane_flag.
        if (*chroma_format == 3 && !r.read_bits(1)) {
            return std::nullopt;
        }
        if (!r.skip_ue() || !r.skip_ue() || !r.read_bits(1)) {  // bit depths, bypass flag
            return std::nullopt;
        }
        const auto scaling_matrix = r.read_bits(1);
        if (!scaling_matrix) {
            return std::nullopt;
        }
        if (*scaling_matrix == 1) {
            // Six 4x4 lists of 16 entries come first, then two 8x8 lists of 64 entries, or six for
            // 4:4:4.
            const unsigned lists = *chroma_format == 3 ? 12 : 8;
            for (unsigned i = 0; i < lists; ++i) {
                const auto present = r.read_bits(1);
                if (!present) {
                    return std::nullopt;
                }
                if (*present == 1 && !r.skip_scaling_list(i < 6 ? 16 : 64)) {
                    return std::nullopt;
                }
            }
        }
    }
    if (!r.skip_ue()) {  // log2_max_frame_num_minus4
        return std::nullopt;
    }
    const auto poc_type = r.read_ue();
    if (!poc_type) {
        return std::nullopt;
    }
    // Type 0 carries log2_max_pic_order_cnt_lsb; type 1 carries a flag, two signed offsets and a
    // cycle of signed offsets. Signed codes have the same bit layout as unsigned ones, so skip_ue
    // steps over them.
    if (*poc_type == 0) {
        if (!r.skip_ue()) {
            return std::nullopt;
        }
    } else if (*poc_type == 1) {
        if (!r.read_bits(1) || !r.skip_ue() || !r.skip_ue()) {
            return std::nullopt;
        }
        const auto cycle = r.read_ue();
        if (!cycle) {
            return std::nullopt;
        }
        // Each skipped code consumes at least one bit, so a huge count ends at the data's end.
        for (std::uint32_t i = 0; i < *cycle; ++i) {
            if (!r.skip_ue()) {
                return std::nullopt;
            }
        }
    }
    // max_num_ref_frames, gaps flag, width and height in macroblocks.
    if (!r.skip_ue() || !r.read_bits(1) || !r.skip_ue() || !r.skip_ue()) {
        return std::nullopt;
    }
    const auto frame_mbs_only = r.read_bits(1);
    // When frames may be fields, mb_adaptive_frame_field_flag follows; direct_8x8_inference_flag
    // comes after.
    if (!frame_mbs_only || (*frame_mbs_only == 0 && !r.read_bits(1)) || !r.read_bits(1)) {
        return std::nullopt;
    }
    const auto cropping = r.read_bits(1);
    if (!cropping) {
        return std::nullopt;
    }
    if (*cropping == 1) {
        for (int i = 0; i < 4; ++i) {
            // Four crop offsets: left, right, top, bottom.
            if (!r.skip_ue()) {
                return std::nullopt;
            }
        }
    }
    const auto vui = r.read_bits(1);
    // Without VUI there is no colour information, so the fallback is used.
    if (!vui || *vui == 0) {
        return std::nullopt;
    }
    const auto aspect = r.read_bits(1);
    if (!aspect) {
        return std::nullopt;
    }
    if (*aspect == 1) {
        const auto idc = r.read_bits(8);
        if (!idc || (*idc == 255 && !r.read_bits(32))) {  // 255: explicit sample aspect
            return std::nullopt;
        }
    }
    const auto overscan = r.read_bits(1);
    // overscan_appropriate_flag follows only when overscan info is present.
    if (!overscan || (*overscan == 1 && !r.read_bits(1))) {
        return std::nullopt;
    }
    const auto signal_type = r.read_bits(1);
    if (!signal_type || *signal_type == 0 || !r.read_bits(3)) {  // video_format
        return std::nullopt;
    }
    const auto full_range = r.read_bits(1);
    const auto description = r.read_bits(1);
    if (!full_range || !description) {
        return std::nullopt;
    }
    // Without a colour description the range read above is kept and the matrix stays at 2.
    VideoColour colour{.full_range = static_cast<std::uint8_t>(*full_range), .matrix = 2};
    if (*description == 1) {
        if (!r.read_bits(16)) {  // colour primaries, transfer characteristics
            return std::nullopt;
        }
        const auto coefficients = r.read_bits(8);
        if (!coefficients) {
            return std::nullopt;
        }
        colour.matrix = matrix_from_coefficients(*coefficients);
    }
    return colour;
}

}  // namespace

std::vector<std::uint8_t> unescape_rbsp(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(payload.size());
    unsigned zeros = 0;
    for (std::uint8_t b : payload) {
        // The 0x03 in 00 00 03 is dropped, so 00 00 03 01 becomes 00 00 01. zeros resets
        // afterwards, which keeps the second 03 in 00 00 03 03.
        if (b == 0x03 && zeros >= 2) {
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

VideoColour read_video_colour(std::optional<std::span<const std::uint8_t>> sps) {
    if (!sps || sps->empty()) {
        return FALLBACK;
    }
    // The first byte is the NAL unit header.
    std::vector<std::uint8_t> rbsp = unescape_rbsp(sps->subspan(1));
    // Profile, constraint flags and level take three bytes, and the SPS id needs at least one more
    // bit.
    if (rbsp.size() < 4) {
        return FALLBACK;
    }
    BitReader reader(std::move(rbsp));
    return walk_sps(reader).value_or(FALLBACK);
}

}  // namespace korvanta
