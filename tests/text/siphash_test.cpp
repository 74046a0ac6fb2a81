/*
 * Checks the SipHash implementation against published vectors on messages of counting bytes, in
 * both the 1-3 and the 2-4 round forms. It also checks that a message fed in pieces of mixed kinds
 * hashes the same as the whole message.
 */
#include <korvanta/overlay/siphash.h>

#include <vector>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

// Byte i holds i modulo 256, because the cast wraps; every vector length used here is below 256.
std::vector<std::uint8_t> counting_bytes(std::size_t n) {
    std::vector<std::uint8_t> m(n);
    for (std::size_t i = 0; i < n; ++i) {
        m[i] = static_cast<std::uint8_t>(i);
    }
    return m;
}

struct Vector {
    std::size_t length;  // the message is the bytes 0, 1, ..., length - 1
    std::uint64_t hash;
};

// SipHash-1-3 with both keys zero, as published with the reference implementation.
constexpr Vector SIP13_ZERO_KEY[] = {
    {0, 0xd1fba762150c532cull},  {1, 0x68a914128e01e473ull},  {2, 0x010bac45c41e3669ull},
    {7, 0x2f098ab0c751325aull},  {8, 0xead411e67ebe2eeaull},  {9, 0x75927f9d95124362ull},
    {15, 0xf30eb725bb91c9eaull}, {16, 0x8972188433a5c5b7ull}, {31, 0x169739443111d49bull},
    {63, 0x385d3e39e5f37359ull},
};

TEST(SipHash13, MatchesPublishedVectorsWithTheZeroKey) {
    for (const Vector& v : SIP13_ZERO_KEY) {
        SipHasher13 h;
        h.write(counting_bytes(v.length));
        EXPECT_EQ(h.finish(), v.hash) << "length " << v.length;
    }
}

TEST(SipHash24, MatchesThePaperVectorsWithItsKey) {
    // The same rounds with the paper's parameters: key 00 01 .. 0f.
    constexpr Vector SIP24[] = {{0, 0x726fdb47dd0e0e31ull},
                                {8, 0x93f5f5799a932462ull},
                                {15, 0xa129ca6149be45e5ull},
                                {63, 0x958a324ceb064572ull}};
    for (const Vector& v : SIP24) {
        // The key bytes 00 01 .. 0f, read as two little-endian words, give 0x0706050403020100 for
        // bytes 0..7 and 0x0f0e0d0c0b0a0908 for bytes 8..15.
        SipHasher<2, 4> h(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
        h.write(counting_bytes(v.length));
        EXPECT_EQ(h.finish(), v.hash) << "length " << v.length;
    }
}

// The pieces are 3, 4, 1, 8 and 15 bytes long, 31 in all, and they cross the 8-byte block
// boundaries at awkward places. The result must equal the length-31 entry of the zero-key table.
TEST(SipHash13, AStreamCutAnywhereHashesAlike) {
    const auto m = counting_bytes(31);
    SipHasher13 pieces;
    pieces.write(std::span(m).first(3));
    pieces.write_u32(0x06050403u);  // bytes 3, 4, 5, 6 in little-endian order
    pieces.write(std::span(m).subspan(7, 1));
    pieces.write_u64(0x0f0e0d0c0b0a0908ull);  // bytes 8 .. 15
    pieces.write(std::span(m).subspan(16));
    EXPECT_EQ(pieces.finish(), 0x169739443111d49bull);
}

}  // namespace
}  // namespace korvanta
