// Text layout for the overlay: a string in one face and style becomes positioned glyphs, line
// boxes and link rectangles in logical units from the text's top-left corner. Layouts are made
// once per distinct cache key and kept by index. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <korvanta/config.h>

namespace korvanta {

class FontFace;

// A link: an address to open, or an element id of the caller's.
using TextLink = std::variant<std::string, std::int32_t>;

struct TextSpec {
    std::optional<TextLink> link;
    std::optional<std::uint32_t> face;  // overrides the style's face
    std::string text;                   // UTF-8; invalid bytes read as U+FFFD
    std::optional<Color> color;         // straight alpha
};

struct TextStyle {
    std::uint32_t face = 0;
    float letter_spacing = 0;  // logical units added after every glyph
    float line_height = 0;
    float size = 0;  // em size, logical units
    // [0] is only part of the cache key; [1] non-zero turns on tabular figures.
    std::array<std::uint8_t, 2> flags{0, 0};
};

struct PositionedGlyph {
    float baseline = 0;
    std::uint32_t face = 0;
    float x = 0;  // pen position
    std::uint16_t glyph = 0;
    std::uint16_t span = 0;
};

struct LineBox {
    float baseline = 0;
    float top = 0;
    float width = 0;
};

struct LinkRect {
    float height = 0;
    float width = 0;
    float x = 0;
    float y = 0;
    std::int32_t element = 0;
    std::uint16_t span = 0;
};

struct SpanLink {
    bool is_link = false;
    std::int32_t element = 0;
};

struct LinkTarget {
    std::int32_t element = 0;
    std::string address;
};

struct TextLayout {
    std::vector<std::optional<Color>> spans;  // colour override per span
    std::vector<PositionedGlyph> glyphs;
    std::vector<LineBox> lines;
    std::vector<LinkRect> link_rects;
    std::vector<SpanLink> span_links;
    std::vector<LinkTarget> link_targets;
    float ascent = 0;   // baseline to the top of the line's glyph area
    float descent = 0;  // baseline to its bottom, positive
    float height = 0;
    float size = 0;
    float width = 0;
};

// The layout cache key: SipHash-1-3 (zero key) over the text, link, overrides and style.
std::uint64_t layout_key(const TextSpec& spec, const TextStyle& style);

// Lays out `spec` in `style`: white space collapses to one space, words are kerned inside only,
// lines break only at U+000A. A face index beyond `faces` is a broken contract.
TextLayout layout_text(std::span<FontFace> faces, const TextSpec& spec, const TextStyle& style);

// The overlay's layouts and their cache.
class TextLayouts {
public:
    struct Lookup {
        std::uint32_t index;
        bool inserted;  // laid out now: the caller records the layout's link targets
    };

    // The index of the layout for (spec, style), laid out on the first request.
    Lookup layout(std::span<FontFace> faces, const TextSpec& spec, const TextStyle& style);

    const TextLayout& operator[](std::uint32_t index) const;
    std::size_t size() const { return layouts_.size(); }

private:
    std::vector<TextLayout> layouts_;
    std::unordered_map<std::uint64_t, std::uint32_t> cache_;
};

}  // namespace korvanta
