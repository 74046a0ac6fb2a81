/*
 * Hashes text to 32 bits: its bytes, then a 0xFF byte, low half of the 64-bit hash kept.
 */
#include <korvanta/overlay/siphash.h>

namespace korvanta {

std::uint32_t hash_str(std::string_view text) {
    SipHasher13 h;
    h.write(text);
    h.write_u8(0xFF);
    return static_cast<std::uint32_t>(h.finish());
}

}  // namespace korvanta
