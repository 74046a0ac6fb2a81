/*
 * Lays out a text string in one face and one span as positioned glyphs, line boxes and link
 * rectangles, and caches the layouts. layout_text decodes the UTF-8 with next_char and sends
 * spaces, newlines and glyphs to a LineBuilder. The builder gathers glyphs into words and places
 * each word after the previous one; lines end only at newlines, never by wrapping. After the
 * builder finishes, layout_text records the span's colour and link, and add_link_rects gives each
 * line of glyphs one rectangle. TextLayouts stores each distinct layout once, keyed by layout_key,
 * and hands out indices into its list.
 */
#include <korvanta/overlay/text.h>

#include <algorithm>

#include <korvanta/diag.h>
#include <korvanta/overlay/fonts.h>
#include <korvanta/overlay/siphash.h>

namespace korvanta {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
// Substitution feature applied to every glyph when style.flags[1] is non-zero.
constexpr std::uint32_t TABULAR_FIGURES = font_tag("tnum");

// Decodes one UTF-8 character at `i` and moves past it; an invalid sequence reads as U+FFFD and
// moves one byte on.
char32_t next_char(std::string_view s, std::size_t& i) {
    // Precondition: i < s.size(). The caller's loop guarantees this.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t c = 0;
    // least is the smallest code point a sequence of this length may encode, which rejects
    // overlong forms: C0 80 decodes to 0, below 0x80, and reads as U+FFFD.
    char32_t least = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, least = 0x10000;
    } else {
        ++i;
        return REPLACEMENT;
    }
    // For a sequence cut off by the end of the text, only the lead byte is consumed, so each byte
    // after it is decoded again on its own.
    if (s.size() - i < static_cast<std::size_t>(length)) {
        ++i;
        return REPLACEMENT;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        // Only the lead byte is skipped, so the byte that broke the sequence starts the next
        // decode.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return REPLACEMENT;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Surrogates and values past U+10FFFF are rejected too. For example, ED A0 80 decodes to
    // 0xD800 and becomes U+FFFD.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return REPLACEMENT;
    }
    i += static_cast<std::size_t>(length);
    return c;
}

// Unicode White_Space, except U+00A0, which keeps two words together.
bool is_space(char32_t c) {
    switch (c) {
        case 0x20:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x85:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // The range U+2000 to U+200A is handled here rather than by individual cases.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// A glyph held back until its word is placed. Its x is relative because the word's position on the
// line is not known until end_word.
struct WordGlyph {
    std::uint16_t glyph;
    float x;  // from the word's start
    float advance;
};

// Places words left to right with no wrapping. Glyphs collect in the current word, and only
// end_word gives them line positions and appends them to out_.glyphs. Calls may be any mix of
// space, glyph and line_break, with finish last; finish closes the final line, so even empty text
// yields one line.
class LineBuilder {
public:
    LineBuilder(TextLayout& out, std::uint32_t face, float baseline, float line_height,
                float space_width)
        : out_(out),
          face_(face),
          first_baseline_(baseline),
          line_height_(line_height),
          space_width_(space_width) {}

    void space() {
        end_word();
        space_before_ = true;
    }

    // The first glyph after a space, a break or the start opens a word and takes over the pending
    // space flag. Kerning is applied only between glyphs of the same word, never across a space.
    void glyph(FontFace& font, std::uint16_t glyph, float scale, float letter_spacing) {
        if (!word_open_) {
            word_open_ = true;
            word_space_before_ = space_before_;
            space_before_ = false;
            word_width_ = 0;
            word_.clear();
        }
        KORVANTA_CHECK(word_open_, "an open word");
        if (!word_.empty()) {
            word_width_ += static_cast<float>(font.kerning(word_.back().glyph, glyph)) * scale;
        }
        // For example, advance 500 units at scale 0.016 with letter spacing 1 gives 9. Letter
        // spacing is added to every glyph, including the word's last.
        const float advance = static_cast<float>(font.advance(glyph)) * scale + letter_spacing;
        word_.push_back({glyph, word_width_, advance});
        word_width_ += advance;
    }

    void line_break() {
        end_word();
        close_line();
    }

    void finish() {
        end_word();
        close_line();
    }

    // Advance of each laid-out glyph, in the layout's glyph order.
    std::vector<float> advances;

private:
    // Line n's baseline is the first baseline plus n line heights. For example, 17 + 2·24 = 65 on
    // the third line.
    float baseline() const { return first_baseline_ + static_cast<float>(line_) * line_height_; }

    void end_word() {
        if (!word_open_) {
            return;
        }
        word_open_ = false;
        // The first word on a line starts at 0, which drops any leading spaces. Later words start
        // one space_width_ after the previous word, however many spaces came between. For example,
        // a line width of 40 and a space of 4 put the word at 44.
        const float x = line_has_words_ ? line_width_ + (word_space_before_ ? space_width_ : 0) : 0;
        for (const WordGlyph& g : word_) {
            out_.glyphs.push_back(
                {.baseline = baseline(), .face = face_, .x = x + g.x, .glyph = g.glyph, .span = 0});
            // advances stays index-aligned with out_.glyphs, because this builder is the only code
            // in layout_text that appends glyphs; add_link_rects relies on this.
            advances.push_back(g.advance);
        }
        line_width_ = x + word_width_;
        line_has_words_ = true;
    }

    void close_line() {
        // top is line_·line_height_. The width ends at the last word, so trailing spaces are not
        // counted.
        out_.lines.push_back({.baseline = baseline(),
                              .top = static_cast<float>(line_) * line_height_,
                              .width = line_width_});
        ++line_;
        line_width_ = 0;
        line_has_words_ = false;
        space_before_ = false;
    }

    TextLayout& out_;
    std::uint32_t face_;
    float first_baseline_;
    float line_height_;
    float space_width_;
    std::vector<WordGlyph> word_;
    float word_width_ = 0;
    bool word_open_ = false;
    bool word_space_before_ = false;
    // Set by space() and moved into word_space_before_ when the next word opens.
    bool space_before_ = false;
    float line_width_ = 0;
    bool line_has_words_ = false;
    // The number of lines closed so far, which is also the index of the line being built.
    std::uint32_t line_ = 0;
};

// The layout has a single span, so front() is its only link; layout_text pushes that link before
// calling. Each run of consecutive glyphs sharing a baseline, which is one line, becomes one
// rectangle. It spans from the first glyph's x to the last glyph's x plus its advance, is
// ascent+descent tall and has its top at baseline − ascent. Lines without glyphs get no rectangle.
void add_link_rects(TextLayout& layout, const std::vector<float>& advances) {
    const SpanLink link = layout.span_links.front();
    if (!link.is_link) {
        return;
    }
    std::size_t i = 0;
    while (i < layout.glyphs.size()) {
        std::size_t j = i;
        // Exact float comparison works because every glyph on a line received the same computed
        // baseline() value.
        while (j + 1 < layout.glyphs.size() &&
               layout.glyphs[j + 1].baseline == layout.glyphs[i].baseline) {
            ++j;
        }
        const PositionedGlyph& first = layout.glyphs[i];
        const PositionedGlyph& last = layout.glyphs[j];
        layout.link_rects.push_back({.height = layout.ascent + layout.descent,
                                     .width = last.x + advances[j] - first.x,
                                     .x = first.x,
                                     .y = first.baseline - layout.ascent,
                                     .element = link.element,
                                     .span = 0});
        i = j + 1;
    }
}

}  // namespace

// Hashes every input that layout_text reads. Strings end in a 0xFF byte, which never occurs in
// valid UTF-8. Presence flags, variant tags and counts come before optional and array fields, so
// inputs of different shapes feed different byte streams. Equal keys share one cached layout.
std::uint64_t layout_key(const TextSpec& spec, const TextStyle& style) {
    SipHasher13 h;
    h.write(spec.text);
    h.write_u8(0xFF);
    h.write_u64(spec.link ? 1 : 0);
    if (spec.link) {
        if (const auto* address = std::get_if<std::string>(&*spec.link)) {
            h.write_u64(1);
            h.write(*address);
            h.write_u8(0xFF);
        } else {
            h.write_u64(0);
            h.write_u32(static_cast<std::uint32_t>(std::get<std::int32_t>(*spec.link)));
        }
    }
    h.write_u64(spec.face ? 1 : 0);
    if (spec.face) {
        h.write_u32(*spec.face);
    }
    h.write_u64(spec.color ? 1 : 0);
    if (spec.color) {
        h.write_u64(4);
        for (const float c : *spec.color) {
            h.write_f32(c);
        }
    }
    h.write_u32(style.face);
    h.write_u64(2);
    h.write_u8(style.flags[0]);
    h.write_u8(style.flags[1]);
    h.write_u64(3);
    h.write_f32(style.letter_spacing);
    h.write_f32(style.line_height);
    h.write_f32(style.size);
    h.write_u64(0);
    return h.finish();
}

// Precondition: the face index, which is the spec's override or else the style's face, must be
// below faces.size(). Font units scale by size/units_per_em; for example, size 16 at 2048 units
// gives 0.0078125 per unit.
TextLayout layout_text(std::span<FontFace> faces, const TextSpec& spec, const TextStyle& style) {
    const std::uint32_t face_index = spec.face.value_or(style.face);
    KORVANTA_CHECK(face_index < faces.size(), "the text's face is loaded");
    FontFace& font = faces[face_index];

    TextLayout layout;
    layout.size = style.size;
    const float scale = style.size / static_cast<float>(font.units_per_em());
    // A space's width includes letter spacing, just like any glyph advance.
    const float space_width =
        static_cast<float>(font.advance(font.glyph_of(U' '))) * scale + style.letter_spacing;
    layout.ascent = static_cast<float>(font.ascender()) * scale;
    // Negated because font descenders lie below the baseline, so descent becomes a downward
    // distance.
    layout.descent = -static_cast<float>(font.descender()) * scale;
    // The extra line height is split evenly above and below the glyphs. For example, ascent 15,
    // descent 5 and line height 24 give a half leading of 2 and a first baseline of 17.
    const float half_leading = (style.line_height - (layout.ascent + layout.descent)) * 0.5f;

    LineBuilder lines(layout, face_index, layout.ascent + half_leading, style.line_height,
                      space_width);
    const std::string_view text = spec.text;
    for (std::size_t i = 0; i < text.size();) {
        // next_char always advances i by at least one byte, so the loop ends.
        const char32_t c = next_char(text, i);
        // Only U+000A breaks a line. U+2028, U+2029 and U+000D count as spaces, so CRLF gives a
        // break followed by a trailing space that is dropped.
        if (c == U'\n') {
            lines.line_break();
        } else if (is_space(c)) {
            lines.space();
        } else {
            std::uint16_t glyph = font.glyph_of(c);
            // When the font has no substitute, the original glyph is kept.
            if (style.flags[1] != 0) {
                glyph = font.substitute(glyph, TABULAR_FIGURES).value_or(glyph);
            }
            lines.glyph(font, glyph, scale, style.letter_spacing);
        }
    }
    lines.finish();

    // One span covers the whole text, carrying the spec's colour or none.
    layout.spans.push_back(spec.color);
    SpanLink link;
    if (spec.link) {
        link.is_link = true;
        if (const auto* address = std::get_if<std::string>(&*spec.link)) {
            // An address link gets the 32-bit hash of its address as its element, and link_targets
            // maps that element back to the address. An integer link is used as given.
            link.element = static_cast<std::int32_t>(hash_str(*address));
            layout.link_targets.push_back({link.element, *address});
        } else {
            link.element = std::get<std::int32_t>(*spec.link);
        }
    }
    layout.span_links.push_back(link);
    add_link_rects(layout, lines.advances);

    for (const LineBox& line : layout.lines) {
        layout.width = std::max(layout.width, line.width);
    }
    // The height counts every line, including empty ones.
    layout.height = style.line_height * static_cast<float>(layout.lines.size());
    return layout;
}

// A matching key returns the cached index and false. Otherwise the text is laid out, appended, and
// its new index is returned with true. This method only appends, so the indices it hands out keep
// pointing at the same layouts.
TextLayouts::Lookup TextLayouts::layout(std::span<FontFace> faces, const TextSpec& spec,
                                        const TextStyle& style) {
    const std::uint64_t key = layout_key(spec, style);
    if (const auto hit = cache_.find(key); hit != cache_.end()) {
        return {hit->second, false};
    }
    // The index is taken before push_back, so it equals the new layout's position.
    const auto index = static_cast<std::uint32_t>(layouts_.size());
    layouts_.push_back(layout_text(faces, spec, style));
    cache_.emplace(key, index);
    return {index, true};
}

const TextLayout& TextLayouts::operator[](std::uint32_t index) const {
    KORVANTA_CHECK(index < layouts_.size(), "the layout index is below the number of layouts");
    return layouts_[index];
}

}  // namespace korvanta
