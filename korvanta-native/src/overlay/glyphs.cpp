// Text drawing: glyph instances from the laid-out texts, with their link regions and underlines.
#include <korvanta/overlay/overlay.h>

#include <cstring>

#include <korvanta/diag.h>

namespace korvanta {

void Overlay::load_fonts(const ChromeConfig&) {}

std::vector<std::array<std::uint32_t, 2>> Overlay::layout_labels(const ChromeConfig&) {
    return {};
}

void Overlay::draw_text(std::uint32_t, const Color&, float, float) {
    fatal("no text layouts are loaded");
}

float Overlay::text_width(std::uint32_t) const { fatal("no text layouts are loaded"); }

namespace {

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipHash13 {
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    void block(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

}  // namespace

std::uint32_t hash_str(std::string_view text) {
    // The text's bytes followed by 0xFF, hashed with both keys zero.
    SipHash13 h;
    const std::size_t total = text.size() + 1;
    auto byte_at = [&](std::size_t i) -> std::uint64_t {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0xFFu;
    };
    std::size_t i = 0;
    for (; i + 8 <= total; i += 8) {
        std::uint64_t m = 0;
        for (int k = 0; k < 8; ++k) {
            m |= byte_at(i + k) << (8 * k);
        }
        h.block(m);
    }
    std::uint64_t last = static_cast<std::uint64_t>(total & 0xFF) << 56;
    for (std::size_t k = 0; i + k < total; ++k) {
        last |= byte_at(i + k) << (8 * k);
    }
    h.block(last);
    h.v2 ^= 0xFF;
    h.round();
    h.round();
    h.round();
    return static_cast<std::uint32_t>(h.v0 ^ h.v1 ^ h.v2 ^ h.v3);
}

}  // namespace korvanta
