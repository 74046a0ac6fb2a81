// The colour description of a clip, read from its first sequence parameter set, and the bit reader
// that walks it. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvanta {

struct VideoColour {
    std::uint8_t full_range = 0;  // 0 limited (video) range, 1 full range
    std::uint8_t matrix = 2;      // 0 BT.601, 1 BT.709, 2 unspecified
    friend bool operator==(const VideoColour&, const VideoColour&) = default;
};

// Reads an RBSP most significant bit first. A read past the end fails; the bits consumed before
// the failure stay consumed, and callers stop at the first failure.
class BitReader {
public:
    explicit BitReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // One unsigned Exp-Golomb code ue(v); at most 31 leading zeros.
    std::optional<std::uint32_t> read_ue();
    // Consumes one Exp-Golomb code; serves se(v) fields too, which have the same length.
    bool skip_ue();
    // The next n bits, 1 <= n <= 32, first bit most significant.
    std::optional<std::uint32_t> read_bits(unsigned n);
    // Skips one scaling_list() of n entries (16 or 64).
    bool skip_scaling_list(unsigned n);

    std::uint64_t position() const { return position_; }  // bits consumed

private:
    std::optional<std::uint32_t> read_bit();

    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

// The payload of a NAL unit (its header byte already dropped) with every emulation prevention
// byte (a 0x03 after two 0x00) removed.
std::vector<std::uint8_t> unescape_rbsp(std::span<const std::uint8_t> payload);

// (full_range, matrix) from an SPS NAL unit (header byte first), or (0, 2) when there is none or
// it is short, damaged or has no colour description. Never fails.
VideoColour read_video_colour(std::optional<std::span<const std::uint8_t>> sps);

}  // namespace korvanta
