// The face check that runs before the font reader sees the data: the font reader accepts almost
// anything and gives an empty face, so the reasons a font is refused are found here.
#include <korvanta/overlay/fonts.h>

#include "font_bytes.h"

namespace korvanta {

namespace {

using font_bytes::u16;
using font_bytes::u32;

// The tags a face can start with: three single-face kinds, and the header of a collection that
// holds one offset per face.
constexpr std::uint32_t MAGIC_TRUETYPE = 0x00010000;
constexpr std::uint32_t MAGIC_OPENTYPE = font_tag("OTTO");
constexpr std::uint32_t MAGIC_APPLE = font_tag("true");
constexpr std::uint32_t MAGIC_COLLECTION = font_tag("ttcf");

// These views point at string literals, so the ones font_header_error returns stay valid after it
// returns.
constexpr std::string_view UNKNOWN_MAGIC = "unknown magic";
constexpr std::string_view FACE_OUT_OF_BOUNDS = "face index is out of bounds";
constexpr std::string_view BAD_HEAD = "the head table is missing or malformed";
constexpr std::string_view BAD_HHEA = "the hhea table is missing or malformed";
constexpr std::string_view BAD_MAXP = "the maxp table is missing or malformed";
constexpr std::string_view MALFORMED = "malformed font";

bool single_face_magic(std::uint32_t magic) {
    return magic == MAGIC_TRUETYPE || magic == MAGIC_OPENTYPE || magic == MAGIC_APPLE;
}

// The table `tag` of the face whose directory starts at `face`, or empty when absent or when
// its record points outside the data.
Bytes find_table(Bytes data, std::size_t face, std::uint16_t count, std::uint32_t tag) {
    for (std::size_t i = 0; i < count; ++i) {
        // Each table record is 16 bytes (tag, checksum, offset, length) after the 12-byte
        // directory header. A tag read that runs past the end compares unequal and is skipped.
        const std::size_t record = face + 12 + 16 * i;
        if (u32(data, record) != tag) {
            continue;
        }
        // The caller has checked that every record lies inside the data, so these reads succeed.
        // The 64-bit sum keeps offset + length from wrapping; for example, offset 0xFFFFFFF0 with
        // length 0x20.
        const std::uint64_t offset = *u32(data, record + 8);
        const std::uint64_t length = *u32(data, record + 12);
        if (offset + length > data.size()) {
            return {};
        }
        return data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }
    return {};
}

bool head_ok(Bytes head) {
    // 54 bytes is the full head table: major version 1 at offset 0, unitsPerEm at 18 and
    // indexToLocFormat at 50.
    if (head.size() < 54 || u16(head, 0) != 1) {
        return false;
    }
    const std::uint16_t units_per_em = *u16(head, 18);
    const std::uint16_t loca_format = *u16(head, 50);
    // indexToLocFormat must be 0 (short loca offsets) or 1 (long).
    return units_per_em >= 16 && units_per_em <= 16384 && loca_format <= 1;
}

bool hhea_ok(Bytes hhea) {
    // A 36-byte hhea with major version 1.
    return hhea.size() >= 36 && u16(hhea, 0) == 1;
}

// Version 0.5 holds only the glyph count in 6 bytes, and version 1.0 needs 32 bytes. Either way,
// numGlyphs at 4 must be at least 1.
bool maxp_ok(Bytes maxp) {
    const auto version = u32(maxp, 0);
    if (!version || !((*version == 0x00005000 && maxp.size() >= 6) ||
                      (*version == 0x00010000 && maxp.size() >= 32))) {
        return false;
    }
    return *u16(maxp, 4) >= 1;
}

}  // namespace

// Gives the reason the face at face_index is refused, or none. The checks run in order (magic,
// face index, directory, then head, hhea, maxp) and the first failure is the answer.
std::optional<std::string_view> font_header_error(Bytes data, std::uint32_t face_index) {
    const auto magic = u32(data, 0);
    if (!magic) {
        return UNKNOWN_MAGIC;
    }
    std::size_t face = 0;
    if (*magic == MAGIC_COLLECTION) {
        const auto count = u32(data, 8);
        if (!count) {
            return MALFORMED;
        }
        // The read at 8 succeeded, so data holds at least 12 bytes and this subtraction can't
        // wrap. The check keeps every face offset read in bounds; for example, 3 faces need 12
        // bytes after the header.
        if (static_cast<std::uint64_t>(*count) * 4 > data.size() - 12) {
            return MALFORMED;
        }
        if (face_index >= *count) {
            return FACE_OUT_OF_BOUNDS;
        }
        // The offset points at the face's own directory. A collection nested in a collection fails
        // the magic check below.
        face = *u32(data, 12 + 4 * static_cast<std::size_t>(face_index));
        const auto inner = u32(data, face);
        if (!inner || !single_face_magic(*inner)) {
            return UNKNOWN_MAGIC;
        }
    } else if (!single_face_magic(*magic)) {
        return UNKNOWN_MAGIC;
    } else if (face_index != 0) {
        return FACE_OUT_OF_BOUNDS;
    }

    // numTables sits at face + 4. The whole directory must fit, so that find_table can dereference
    // its reads.
    const auto tables = u16(data, face + 4);
    if (!tables ||
        static_cast<std::uint64_t>(face) + 12 + 16 * std::uint64_t{*tables} > data.size()) {
        return MALFORMED;
    }
    if (!head_ok(find_table(data, face, *tables, font_tag("head")))) {
        return BAD_HEAD;
    }
    if (!hhea_ok(find_table(data, face, *tables, font_tag("hhea")))) {
        return BAD_HHEA;
    }
    if (!maxp_ok(find_table(data, face, *tables, font_tag("maxp")))) {
        return BAD_MAXP;
    }
    return std::nullopt;
}

}  // namespace korvanta
