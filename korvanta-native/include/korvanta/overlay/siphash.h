// SipHash over a byte stream written piece by piece: the text layout's cache keys and link ids.
// Integers are written as their little-endian bytes, so a key is the hash of one contiguous
// stream however it was cut. Any thread; one hasher per use.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvanta {

template <int C, int D>
class SipHasher {
public:
    explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
        : v0_(k0 ^ 0x736f6d6570736575ull),
          v1_(k1 ^ 0x646f72616e646f6dull),
          v2_(k0 ^ 0x6c7967656e657261ull),
          v3_(k1 ^ 0x7465646279746573ull) {}

    void write(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t b : bytes) {
            tail_ |= std::uint64_t{b} << (8 * (length_ & 7));
            ++length_;
            if ((length_ & 7) == 0) {
                compress(tail_);
                tail_ = 0;
            }
        }
    }
    void write(std::string_view s) {
        write({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    }
    void write_u8(std::uint8_t v) { write(std::span<const std::uint8_t>(&v, 1)); }
    void write_u32(std::uint32_t v) { write_le(v, 4); }
    void write_u64(std::uint64_t v) { write_le(v, 8); }
    void write_f32(float v) { write_u32(std::bit_cast<std::uint32_t>(v)); }

    std::uint64_t finish() const {
        SipHasher s = *this;
        const std::uint64_t last = s.tail_ | (std::uint64_t{s.length_ & 0xFF} << 56);
        s.compress(last);
        s.v2_ ^= 0xFF;
        for (int i = 0; i < D; ++i) {
            s.round();
        }
        return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
    }

private:
    void write_le(std::uint64_t v, int bytes) {
        std::uint8_t b[8];
        for (int i = 0; i < bytes; ++i) {
            b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
        write(std::span<const std::uint8_t>(b, static_cast<std::size_t>(bytes)));
    }

    void compress(std::uint64_t m) {
        v3_ ^= m;
        for (int i = 0; i < C; ++i) {
            round();
        }
        v0_ ^= m;
    }

    void round() {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = std::rotl(v2_, 32);
    }

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    std::uint64_t length_ = 0;
};

// The layout cache's hash: one compression round, three finalisation rounds.
using SipHasher13 = SipHasher<1, 3>;

// The low 32 bits of SipHash-1-3 (zero key) of the text's bytes followed by 0xFF: the element id
// of a link given by its address.
std::uint32_t hash_str(std::string_view text);

}  // namespace korvanta
