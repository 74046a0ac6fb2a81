/*
 * Reads a byte buffer bit by bit, most significant bit first, and decodes unsigned Exp-Golomb
 * codes. It can also step over scaling lists, whose entries are signed codes. Every read returns
 * nothing, or false, once it would run past the data, and the position has by then advanced over
 * the bits already read.
 */
#include <korvanta/video/colour.h>

namespace korvanta {

std::optional<std::uint32_t> BitReader::read_bit() {
    const std::uint64_t byte = position_ / 8;
    if (byte >= bytes_.size()) {
        return std::nullopt;
    }
    // Bit 0 of the stream is the top bit of the first byte.
    const unsigned shift = 7 - static_cast<unsigned>(position_ % 8);
    ++position_;
    return (bytes_[byte] >> shift) & 1u;
}

std::optional<std::uint32_t> BitReader::read_bits(unsigned n) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < n; ++i) {
        const auto bit = read_bit();
        if (!bit) {
            return std::nullopt;
        }
        // n must stay at most 32, or earlier bits are shifted out of the 32-bit value.
        value = (value << 1) | *bit;
    }
    return value;
}

std::optional<std::uint32_t> BitReader::read_ue() {
    unsigned zeros = 0;
    for (;;) {
        const auto bit = read_bit();
        if (!bit) {
            return std::nullopt;
        }
        if (*bit == 1) {
            break;
        }
        // 31 leading zeros still fit: 2^31 - 1 + (up to 2^31 - 1) < 2^32.
        if (++zeros > 31) {
            return std::nullopt;
        }
    }
    if (zeros == 0) {
        return 0u;
    }
    const auto rest = read_bits(zeros);
    if (!rest) {
        return std::nullopt;
    }
    // For bits 00101: zeros = 2, rest = 01, so the value is 3 + 1 = 4.
    return ((1u << zeros) - 1u) + *rest;
}

bool BitReader::skip_ue() { return read_ue().has_value(); }

bool BitReader::skip_scaling_list(unsigned n) {
    int last = 8;
    int next = 8;
    for (unsigned i = 0; i < n; ++i) {
        if (next != 0) {
            const auto k = read_ue();
            if (!k) {
                return false;
            }
            // se(v): odd codes are positive, even ones negative.
            const std::int64_t code = *k;
            const std::int64_t delta = (code % 2 == 1) ? (code + 1) / 2 : -(code / 2);
            // The next scale is (last + delta) mod 256, kept non-negative. Since (last + delta) %
            // 256 lies in [-255, 255], adding 512 before the final modulo keeps it positive.
            next = static_cast<int>(((last + delta) % 256 + 256 + 256) % 256);
        }
        // A zero scale ends the reads, and later entries repeat the last non-zero scale.
        if (next != 0) {
            last = next;
        }
    }
    return true;
}

}  // namespace korvanta
