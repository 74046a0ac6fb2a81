/*
 * Checks that font_header_error and FontFace::load reject the same damaged fonts for the same
 * reason, and that both accept the intact ones. Each DAMAGE case builds its bytes from the
 * installed font (or from scratch) with small edits of the table directory or of a table, and
 * names a face index and the expected reason. A null reason means the font must load and map 'a'
 * to a glyph; otherwise load must fail with the reason behind a fixed prefix. The parameterised
 * suite runs every case once, with a test name made from the case name.
 */
#include <korvanta/overlay/fonts.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "font_file.h"

namespace korvanta {
namespace {

using namespace korvanta::testing;
using Font = std::vector<std::uint8_t>;

// Only the last letter of the tag in the directory record changes (e.g. "head" becomes "heaX"), so
// a lookup by the original tag finds nothing while the table's bytes stay in place.
void rename_table(Font& f, std::string_view tag) {
    f[*table_record(f, tag) + 3] = 'X';
}

// A collection of `count` faces, each offset pointing at one copy of the font placed after
// the header.
Font collection(std::uint32_t count, const Font& face) {
    // The collection header: the tag, four version bytes, the face count at byte 8 and one 4-byte
    // offset per face from byte 12.
    Font f{'t', 't', 'c', 'f', 0, 1, 0, 0};
    // After this resize f.size() is 12 + 4 * count, so every face offset written below is that
    // same size: for one face, 16, the first byte after the header.
    f.resize(12 + 4 * count);
    write_u32(f, 8, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        write_u32(f, 12 + 4 * i, static_cast<std::uint32_t>(f.size()));
    }
    // A face inside a collection keeps its table offsets from the file's start: move them.
    Font inner = face;
    // The shift is the header size. Each 16-byte directory record starts at 12 and holds its table
    // offset at +8; adding the shift keeps it pointing at the same table, e.g. a table at 400 in
    // the face sits at 416 in a one-face collection.
    const std::uint32_t shift = static_cast<std::uint32_t>(f.size());
    for (std::size_t i = 0; i < read_u16(inner, 4); ++i) {
        write_u32(inner, 12 + 16 * i + 8, read_u32(inner, 12 + 16 * i + 8) + shift);
    }
    f.insert(f.end(), inner.begin(), inner.end());
    return f;
}

struct DamageCase {
    // Used for the parameterised test's name.
    const char* name;
    // A maker rather than stored bytes, so each test run builds its own copy and the installed
    // font is read only when a case needs it.
    std::function<Font()> make;
    std::uint32_t face_index;
    const char* reason;  // nullptr: the font loads
};

const DamageCase DAMAGE[] = {
    {"intact", [] { return inter_font(); }, 0, nullptr},
    {"empty", [] { return Font{}; }, 0, "unknown magic"},
    {"three bytes",
     [] {
         // Too short to hold the four bytes of a magic number.
         return Font{0, 1, 0};
     },
     0, "unknown magic"},
    {"woff signature",
     [] {
         Font f = inter_font();
         // Only the signature changes; the rest is still a valid font, so the magic check alone
         // must reject it.
         f[0] = 'w';
         f[1] = 'O';
         f[2] = 'F';
         f[3] = 'F';
         return f;
     },
     0, "unknown magic"},
    {"directory cut short", [] { return Font(inter_font().begin(), inter_font().begin() + 40); }, 0,
     "malformed font"},
    {"no table count",
     [] {
         // A recognised magic, but the table count needs bytes 4 and 5 and only byte 4 is present.
         return Font{0, 1, 0, 0, 0};
     },
     0, "malformed font"},
    {"second face of a single font", [] { return inter_font(); }, 1, "face index is out of bounds"},
    {"no head",
     [] {
         Font f = inter_font();
         rename_table(f, "head");
         return f;
     },
     0, "the head table is missing or malformed"},
    {"head past the end",
     [] {
         Font f = inter_font();
         // The offset field of the head record, moved far beyond the file's end.
         write_u32(f, *table_record(f, "head") + 8, 0xFFFFFF00u);
         return f;
     },
     0, "the head table is missing or malformed"},
    {"head too short",
     [] {
         Font f = inter_font();
         // The length field of the head record, at +12, set to 20 bytes.
         write_u32(f, *table_record(f, "head") + 12, 20);
         return f;
     },
     0, "the head table is missing or malformed"},
    {"head version 2",
     [] {
         Font f = inter_font();
         // The first 16-bit field of the head table, its major version.
         write_u16(f, table_offset(f, "head"), 2);
         return f;
     },
     0, "the head table is missing or malformed"},
    {"zero units per em",
     [] {
         Font f = inter_font();
         // Per the OpenType head layout, offset 18 holds the units per em; zero would make every
         // scale by it divide by zero.
         write_u16(f, table_offset(f, "head") + 18, 0);
         return f;
     },
     0, "the head table is missing or malformed"},
    {"unknown location format",
     [] {
         Font f = inter_font();
         // Offset 50 of head holds the location format, which the standard defines only as 0 or 1.
         write_u16(f, table_offset(f, "head") + 50, 7);
         return f;
     },
     0, "the head table is missing or malformed"},
    {"no hhea",
     [] {
         Font f = inter_font();
         rename_table(f, "hhea");
         return f;
     },
     0, "the hhea table is missing or malformed"},
    {"hhea too short",
     [] {
         Font f = inter_font();
         write_u32(f, *table_record(f, "hhea") + 12, 10);
         return f;
     },
     0, "the hhea table is missing or malformed"},
    {"no maxp",
     [] {
         Font f = inter_font();
         rename_table(f, "maxp");
         return f;
     },
     0, "the maxp table is missing or malformed"},
    {"maxp without glyphs",
     [] {
         Font f = inter_font();
         // Offset 4 of maxp holds the glyph count.
         write_u16(f, table_offset(f, "maxp") + 4, 0);
         return f;
     },
     0, "the maxp table is missing or malformed"},
    {"maxp unknown version",
     [] {
         Font f = inter_font();
         // The maxp version field, set to a value the reader does not accept.
         write_u32(f, table_offset(f, "maxp"), 0x00020000);
         return f;
     },
     0, "the maxp table is missing or malformed"},
    {"collection, first face", [] { return collection(1, inter_font()); }, 0, nullptr},
    {"collection, face beyond it", [] { return collection(1, inter_font()); }, 1,
     "face index is out of bounds"},
    {"collection with its offsets cut",
     [] {
         Font f = collection(1, inter_font());
         // Keeps the 12-byte header and half of the first offset, then claims 1000 faces, whose
         // offsets would need 4000 bytes.
         f.resize(14);
         write_u32(f, 8, 1000);
         return f;
     },
     0, "malformed font"},
    {"collection of a collection",
     [] {
         Font f = collection(1, inter_font());
         // With one face its offset is 16, so these bytes are the start of the face itself: the
         // face now carries the collection tag, and a collection inside a collection is not
         // followed.
         f[16] = 't';
         f[17] = 't';
         f[18] = 'c';
         f[19] = 'f';
         return f;
     },
     0, "unknown magic"},
};

class DamagedFonts : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFonts, GiveTheReaderReason) {
    const DamageCase& k = GetParam();
    const Font font = k.make();
    const auto reason = font_header_error(font, k.face_index);
    // Both entry points run on every case, so a check done by one but not the other fails a case.
    const auto face = FontFace::load(font, k.face_index);
    if (k.reason == nullptr) {
        EXPECT_EQ(reason, std::nullopt);
        ASSERT_TRUE(face.ok()) << face.error();
        // Glyph 0 is the font's missing-glyph, so a non-zero glyph shows the character map was
        // read.
        EXPECT_GT(face->glyph_of(U'a'), 0u);
    } else {
        EXPECT_EQ(reason, std::optional<std::string_view>(k.reason));
        ASSERT_FALSE(face.ok());
        // The loader reports the same reason string as font_header_error, behind this prefix.
        EXPECT_EQ(face.error(), std::string("the font doesn't parse: ") + k.reason);
    }
}

// GoogleTest accepts only letters, digits and underscores in test names: "collection, first face"
// becomes "collection__first_face".
INSTANTIATE_TEST_SUITE_P(Fonts, DamagedFonts, ::testing::ValuesIn(DAMAGE), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
});

}  // namespace
}  // namespace korvanta
