// Test helpers that write H.264 bit strings: an RBSP bit writer, the emulation prevention that
// turns an RBSP into a NAL payload, and a sequence parameter set built from chosen fields.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace korvanta::test {

class BitWriter {
public:
    void bits(std::uint32_t value, unsigned n);  // most significant first
    void bit(bool b) { bits(b ? 1 : 0, 1); }
    void ue(std::uint32_t value);
    void se(std::int32_t value);
    // The rbsp_stop_one_bit and zero bits to the byte's end.
    void trailing();
    std::uint64_t size_bits() const { return size_bits_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t size_bits_ = 0;
};

// Inserts 0x03 after every two 0x00 bytes that a byte of 0 to 3 follows.
std::vector<std::uint8_t> escape_rbsp(const std::vector<std::uint8_t>& rbsp);

struct SpsFields {
    std::uint32_t profile = 66;
    std::uint32_t chroma_format = 1;  // high profiles only
    // Per scaling list (high profiles): none when absent, else its se(v) deltas in order.
    std::vector<std::optional<std::vector<std::int32_t>>> scaling_lists;
    std::uint32_t poc_type = 0;
    std::uint32_t poc_cycle = 0;  // poc type 1: offsets in the cycle
    bool frame_mbs_only = true;
    bool cropping = false;
    bool vui = true;
    std::optional<std::uint32_t> aspect_idc;  // 255 writes an explicit sample aspect
    std::uint32_t sar_width = 1;
    std::uint32_t sar_height = 1;
    std::optional<bool> overscan;
    bool signal_type = true;
    bool full_range = false;
    bool colour_description = true;
    std::uint32_t matrix = 1;  // matrix_coefficients
};

struct Sps {
    std::vector<std::uint8_t> nal;  // header byte 0x67, then the escaped RBSP
    // RBSP bits written up to the end of matrix_coefficients (or of the last field written).
    std::uint64_t last_field_end_bits = 0;
};

Sps build_sps(const SpsFields& f);

}  // namespace korvanta::test
