// One loaded font face for the overlay's text: the font reader's parsed face with the configured
// weight applied, and what the layout and the glyph encoding ask of it (character mapping,
// advances, vertical metrics, tabular-figure substitution, pair kerning, outlines). The face
// borrows the font bytes, which must outlive it (the chrome's font is compiled in).
// Main thread only: the lookup caches are not shared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <korvanta/assets.h>
#include <korvanta/result.h>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace glyphs {
class OutlineCollector;
}

namespace korvanta::layout_tables {
class Variations;
}

namespace korvanta {

struct HbRelease {
    void operator()(hb_blob_t* blob) const noexcept;
    void operator()(hb_face_t* face) const noexcept;
    void operator()(hb_font_t* font) const noexcept;
};

// An OpenType tag from four characters, as the font tables store it.
constexpr std::uint32_t font_tag(const char (&t)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}

// The font header check: none when the face at `face_index` has a table directory and usable
// head, hhea and maxp tables, else the reason ("unknown magic", "face index is out of bounds",
// "the head table is missing or malformed", "the hhea table is missing or malformed",
// "the maxp table is missing or malformed" or "malformed font").
std::optional<std::string_view> font_header_error(Bytes data, std::uint32_t face_index);

class FontFace {
public:
    // Parses face `face_index` of `data` and sets the "wght" axis to `weight` when given. The
    // error is the whole message: "the font doesn't parse: {reason}".
    static Result<FontFace> load(Bytes data, std::uint32_t face_index = 0,
                                 std::optional<float> weight = std::nullopt);

    FontFace(FontFace&&) noexcept;
    FontFace& operator=(FontFace&&) noexcept;
    ~FontFace();

    // Never 0.
    std::uint32_t units_per_em() const { return units_per_em_; }
    // The glyph of `c`, or 0 when the face has none.
    std::uint16_t glyph_of(char32_t c) const;
    // Horizontal advance in font units, with the face's variations.
    std::int32_t advance(std::uint16_t glyph) const;
    // Ascender (up, positive) and descender (down, negative) in font units: the typographic
    // ones when the face asks for them, else the horizontal header's, with metric variations.
    std::int32_t ascender() const { return ascender_; }
    std::int32_t descender() const { return descender_; }

    // The single substitution that the GSUB feature `feature` gives for `glyph`, if any. Cached.
    std::optional<std::uint16_t> substitute(std::uint16_t glyph, std::uint32_t feature);
    // The horizontal adjustment, font units, that the "kern" GPOS lookups give for the pair
    // (0 when none covers it), with its variation at the face's weight. Cached.
    std::int32_t kerning(std::uint16_t left, std::uint16_t right);
    // The GPOS lookups of every "kern" feature, sorted and unique.
    const std::vector<std::uint16_t>& kern_lookups() const { return kern_lookups_; }

    // Draws the glyph's outline, font units, into `out`; false when the reader cannot.
    bool outline(std::uint16_t glyph, glyphs::OutlineCollector& out) const;

    hb_font_t* hb_font() const { return font_.get(); }

private:
    FontFace() = default;

    std::unique_ptr<hb_blob_t, HbRelease> gsub_;
    std::unique_ptr<hb_blob_t, HbRelease> gpos_;
    std::unique_ptr<hb_blob_t, HbRelease> gdef_;
    std::unique_ptr<hb_face_t, HbRelease> face_;
    std::unique_ptr<hb_font_t, HbRelease> font_;
    std::uint32_t units_per_em_ = 1;
    std::int32_t ascender_ = 0;
    std::int32_t descender_ = 0;
    std::vector<std::uint16_t> kern_lookups_;
    // The GDEF variation store at the face's coordinates, for the kerning's deltas.
    std::unique_ptr<const layout_tables::Variations> variations_;
    std::unordered_map<std::uint32_t, std::vector<std::uint16_t>> gsub_lookups_;  // by feature
    std::unordered_map<std::uint32_t, std::int32_t> kerning_cache_;  // left << 16 | right
    std::unordered_map<std::uint64_t, std::optional<std::uint16_t>> substitution_cache_;
};

}  // namespace korvanta
