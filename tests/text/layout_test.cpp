/*
 * Checks text layout against HarfBuzz shaping of the same embedded font. It covers kerning
 * (including the weight axis's variation deltas), advances, tracking, tabular figures, white-space
 * collapsing, line breaks, vertical metrics and link rectangles. Layout runs at a size equal to
 * units per em, so its positions are font units and compare exactly with the shaper's integer
 * advances. The FontFace list is loaded once and shared by all tests, while each comparison shapes
 * through a Shaper that owns its own HarfBuzz font and buffer. The last test covers TextLayouts,
 * which stores one layout per layout_key.
 */
#include <korvanta/overlay/text.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <hb.h>

#include <korvanta/overlay/fonts.h>
#include <korvanta/overlay/siphash.h>

#include "font_file.h"

namespace korvanta {
namespace {

using namespace korvanta::testing;

// Faces 0 and 1: the embedded font at weights 400 and 700.
std::vector<FontFace>& faces() {
    // Built on the first call and kept for the whole process, so every test sees the same two
    // faces at fixed indices.
    static std::vector<FontFace> f = [] {
        std::vector<FontFace> v;
        v.push_back(std::move(FontFace::load(inter_font(), 0, 400.0f).value()));
        v.push_back(std::move(FontFace::load(inter_font(), 0, 700.0f).value()));
        return v;
    }();
    return f;
}

// At the size of one em per font unit, layout positions are font units.
float units_per_em() {
    return static_cast<float>(faces()[0].units_per_em());
}

TextStyle style(std::uint32_t face = 0, float spacing = 0) {
    // Because size equals units per em, the line height of 4000 is in font units too; the line
    // tests count in multiples of it.
    return {.face = face, .letter_spacing = spacing, .line_height = 4000, .size = units_per_em()};
}

TextLayout lay(std::string text, TextStyle s = style()) {
    return layout_text(faces(), TextSpec{.text = std::move(text)}, s);
}

std::vector<float> pen_xs(const TextLayout& l) {
    // Pen x of each emitted glyph, in order. Spaces emit no glyph, so they show only as gaps
    // between entries.
    std::vector<float> xs;
    for (const auto& g : l.glyphs) {
        xs.push_back(g.x);
    }
    return xs;
}

// The shaper's answer, from a font of its own: glyphs and advances in font units.
struct Shaped {
    std::vector<std::uint32_t> glyphs;
    std::vector<int> advances;
};

// The embedded font in the shaper at one weight, for many texts.
class Shaper {
public:
    explicit Shaper(float weight) {
        // The blob reads the font bytes in place. HarfBuzz counts references, so the face and blob
        // can be released once the font holds them.
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(inter_font().data()),
                                         static_cast<unsigned>(inter_font().size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        // A new font's scale defaults to the face's units per em, so positions come back in font
        // units.
        font_ = hb_font_create(face);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        // Sets the wght axis to the same weight FontFace::load gets, so both read the same
        // instance.
        const hb_variation_t wght{HB_TAG('w', 'g', 'h', 't'), weight};
        hb_font_set_variations(font_, &wght, 1);
        buffer_ = hb_buffer_create();
    }
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;
    ~Shaper() {
        hb_buffer_destroy(buffer_);
        hb_font_destroy(font_);
    }

    Shaped shape(const std::string& text, const char* features) {
        // Clearing keeps the one buffer's allocations across the many texts of the kerning sweep.
        hb_buffer_clear_contents(buffer_);
        hb_buffer_add_utf8(buffer_, text.data(), static_cast<int>(text.size()), 0, -1);
        // Direction, script and language must be set before hb_shape; here they are derived from
        // the text.
        hb_buffer_guess_segment_properties(buffer_);
        std::vector<hb_feature_t> list;
        const std::string all = features;
        // Splits the comma-separated feature list. A piece hb_feature_from_string rejects is
        // dropped, and a leading "-" turns a feature off.
        for (std::size_t start = 0; start < all.size();) {
            std::size_t end = all.find(',', start);
            end = end == std::string::npos ? all.size() : end;
            hb_feature_t f;
            if (hb_feature_from_string(all.data() + start, static_cast<int>(end - start), &f)) {
                list.push_back(f);
            }
            start = end + 1;
        }
        hb_shape(font_, buffer_, list.data(), static_cast<unsigned>(list.size()));
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &n);
        // Infos and positions share the count n. x_advance includes whatever kerning the enabled
        // features apply.
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &n);
        Shaped out;
        for (unsigned i = 0; i < n; ++i) {
            out.glyphs.push_back(info[i].codepoint);
            out.advances.push_back(pos[i].x_advance);
        }
        return out;
    }

private:
    hb_font_t* font_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;
};

Shaped shape(const std::string& text, const char* features, float weight = 400) {
    // Builds and frees a shaper per call, which suits single texts but not sweeps.
    return Shaper(weight).shape(text, features);
}

// Without contextual forms or ligatures the shaper keeps one glyph per character.
constexpr const char* PLAIN = "-liga,-calt,-clig,-dlig,-rlig";
// The same list as PLAIN plus -kern, so shaping with each differs only in kerning. The first
// glyph's advance difference is then the pair's kern.
constexpr const char* UNKERNED = "-liga,-calt,-clig,-dlig,-rlig,-kern";

class KerningPairs : public ::testing::TestWithParam<const char*> {};

// The pair must shape to two glyphs, the same ones with and without kerning. The change in the
// first advance is the font's kern, which FontFace::kerning must reproduce exactly.
TEST_P(KerningPairs, MatchTheShaper) {
    const std::string pair = GetParam();
    const Shaped kerned = shape(pair, PLAIN);
    const Shaped plain = shape(pair, UNKERNED);
    ASSERT_EQ(kerned.glyphs.size(), 2u);
    ASSERT_EQ(kerned.glyphs, plain.glyphs);
    FontFace& f = faces()[0];
    const auto left = static_cast<std::uint16_t>(kerned.glyphs[0]);
    const auto right = static_cast<std::uint16_t>(kerned.glyphs[1]);
    EXPECT_EQ(f.kerning(left, right), kerned.advances[0] - plain.advances[0]);
}

// Classic kerned pairs, the pairs of the chrome's label and an unkerned one.
INSTANTIATE_TEST_SUITE_P(Pairs, KerningPairs,
                         ::testing::Values("AV", "To", "Ty", "LT", "Yo", "P.", "ma", "ai", "il",
                                           "l@", "@k", "ko", "or", "rv", "va", "a.", ".i", "io",
                                           "HH"));

// Every pair of letters, digits and common punctuation at weights across the axis: away from
// the default weight most of the font's kerning comes from variation deltas.
TEST(Kerning, MatchesTheShaperAtEveryWeight) {
    const std::string characters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,-:;!?'\"()@&/";
    for (const float weight : {100.0f, 250.0f, 400.0f, 700.0f, 900.0f}) {
        // Each weight gets its own shaper and face, so both sides read the same variation
        // instance.
        Shaper shaper(weight);
        FontFace face = std::move(FontFace::load(inter_font(), 0, weight).value());
        int compared = 0, kerned = 0, mismatched = 0;
        for (const char a : characters) {
            for (const char b : characters) {
                const std::string pair{a, b};
                const Shaped with = shaper.shape(pair, PLAIN);
                const Shaped without = shaper.shape(pair, UNKERNED);
                // The unsigned char cast keeps each byte a non-negative code point.
                const auto left = face.glyph_of(static_cast<unsigned char>(a));
                const auto right = face.glyph_of(static_cast<unsigned char>(b));
                // Pairs that the shaper maps to other glyphs are no plain pair.
                if (with.glyphs != std::vector<std::uint32_t>{left, right} ||
                    without.glyphs != with.glyphs) {
                    continue;
                }
                ++compared;
                const int want = with.advances[0] - without.advances[0];
                kerned += want != 0;
                const int got = face.kerning(left, right);
                // Every mismatch is counted, but only the first five are reported.
                if (got != want && ++mismatched <= 5) {
                    ADD_FAILURE() << weight << " \"" << pair << "\": " << got << ", the shaper "
                                  << want;
                }
            }
        }
        EXPECT_EQ(mismatched, 0) << "at weight " << weight;
        // These floors keep the sweep meaningful: more than 5000 plain pairs and more than 100
        // kerned ones at each weight.
        EXPECT_GT(compared, 5000) << weight;
        EXPECT_GT(kerned, 100) << weight;
    }
}

TEST(TextLayout, KernsInsideWordsOnly) {
    const Shaped kerned = shape("AV", PLAIN);
    // Shaped unkerned, "A V" gives A's and the space's plain advances. The kerned "AV" gives A's
    // kerned advance.
    const Shaped plain = shape("A V", UNKERNED);
    ASSERT_NE(kerned.advances[0], plain.advances[0]) << "the pair is kerned";
    EXPECT_EQ(pen_xs(lay("AV")), (std::vector<float>{0, static_cast<float>(kerned.advances[0])}));
    // Across a space no pair is kerned: the space is one space advance.
    EXPECT_EQ(pen_xs(lay("A V")),
              (std::vector<float>{0, static_cast<float>(plain.advances[0] + plain.advances[1])}));
}

TEST(TextLayout, WordWidthIsTheShapedWidthAtTheFaceWeight) {
    // At 700 the kerning carries its variation deltas as well.
    const std::string label = "mail@korva.io AVATAR Type";
    for (const auto& [face, weight] : {std::pair{0u, 400.0f}, std::pair{1u, 700.0f}}) {
        const Shaped s = shape(label, PLAIN, weight);
        const TextLayout l = lay(label, style(face));
        // An equal count means one glyph per byte of this ASCII label. Spaces emit no layout
        // glyph, so g walks layout glyphs while i walks shaped ones, and a space only adds its
        // advance to the running pen.
        ASSERT_EQ(s.glyphs.size(), label.size());
        float sum = 0;
        std::size_t g = 0;
        for (std::size_t i = 0; i < s.glyphs.size(); ++i) {
            if (label[i] == ' ') {
                sum += static_cast<float>(s.advances[i]);
                continue;
            }
            EXPECT_EQ(l.glyphs[g].x, sum) << weight << ": " << label[i];
            EXPECT_EQ(l.glyphs[g].glyph, s.glyphs[i]);
            sum += static_cast<float>(s.advances[i]);
            ++g;
        }
        EXPECT_EQ(l.width, sum) << weight;
    }
}

TEST(TextLayout, TheWeightAxisChangesTheAdvances) {
    const std::string label = "mail@korva.io";
    // Unkerned, because advance() is per glyph and carries no kerning.
    const Shaped bold = shape(label, UNKERNED, 700);
    const TextLayout l = lay(label, style(1));
    ASSERT_EQ(l.glyphs.size(), bold.glyphs.size());
    for (std::size_t i = 0; i < bold.glyphs.size(); ++i) {
        EXPECT_EQ(faces()[1].advance(l.glyphs[i].glyph), bold.advances[i]) << label[i];
    }
    EXPECT_GT(l.width, lay(label, style(0)).width) << "bold runs wider";
}

TEST(TextLayout, TrackingFollowsEveryGlyph) {
    const TextLayout plain = lay("mail");
    // A spacing of -20 units at scale 1 moves glyph i left by 20 × i. The width drops by 80 for
    // four glyphs, so the spacing follows the last glyph too.
    const TextLayout tracked = lay("mail", style(0, -20));
    ASSERT_EQ(plain.glyphs.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tracked.glyphs[i].x, plain.glyphs[i].x - 20.0f * static_cast<float>(i));
    }
    EXPECT_EQ(tracked.width, plain.width - 80);
}

TEST(TextLayout, TabularFiguresShareOneAdvance) {
    const std::string digits = "0123456789";
    TextStyle tabular = style();
    // Setting flags[1] must pick the shaper's tnum substitutes. Each step between digits must then
    // equal the first digit's tnum advance, while proportional steps differ.
    tabular.flags[1] = 1;
    const TextLayout t = lay(digits, tabular);
    const TextLayout p = lay(digits);
    const Shaped s = shape(digits, "tnum,-kern");
    ASSERT_EQ(t.glyphs.size(), 10u);
    std::vector<float> tabular_steps, proportional_steps;
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(t.glyphs[i].glyph, s.glyphs[i]) << "the tnum substitute of " << digits[i];
        if (i > 0) {
            tabular_steps.push_back(t.glyphs[i].x - t.glyphs[i - 1].x);
            proportional_steps.push_back(p.glyphs[i].x - p.glyphs[i - 1].x);
        }
    }
    EXPECT_EQ(tabular_steps, std::vector<float>(9, static_cast<float>(s.advances[0])));
    EXPECT_NE(proportional_steps, tabular_steps);
}

TEST(TextLayout, WhiteSpaceRunsCollapseToOneSpace) {
    const auto one = pen_xs(lay("a b"));
    EXPECT_EQ(pen_xs(lay("a  b")), one);
    // Tab, em space U+2003, ideographic space U+3000 and carriage return all collapse into one
    // space advance.
    EXPECT_EQ(pen_xs(lay("a \t\u2003\u3000\r b")), one);
    EXPECT_EQ(pen_xs(lay("   a b")), one) << "leading space is dropped";
    EXPECT_EQ(lay("a b  ").width, lay("a b").width) << "so is trailing space";
}

TEST(TextLayout, NoBreakSpaceStaysInsideTheWord) {
    // U+00A0 emits a real glyph, not glyph 0, and joins its neighbours into one word. Its width is
    // therefore the three shaped advances.
    const TextLayout l = lay("a\u00A0b");
    ASSERT_EQ(l.glyphs.size(), 3u);
    EXPECT_EQ(l.glyphs[1].glyph, faces()[0].glyph_of(0xA0));
    EXPECT_NE(l.glyphs[1].glyph, 0);
    const Shaped s = shape("a\u00A0b", PLAIN);
    EXPECT_EQ(l.width, static_cast<float>(s.advances[0] + s.advances[1] + s.advances[2]));
}

TEST(TextLayout, LinesBreakOnlyAtLineFeeds) {
    // Two line feeds make an empty middle line: width 0 and top 4000. The third baseline lies 8000
    // below the first, and the height is 3 × 4000. The space emits no glyph, which leaves five
    // glyphs; glyph 2 is the "c" that opens the third line.
    const TextLayout l = lay("ab\n\ncd e");
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[1].width, 0);
    EXPECT_EQ(l.lines[1].top, 4000);
    EXPECT_EQ(l.lines[2].baseline - l.lines[0].baseline, 8000);
    EXPECT_EQ(l.height, 12000);
    ASSERT_EQ(l.glyphs.size(), 5u);
    EXPECT_EQ(l.glyphs[2].x, 0) << "a line starts at 0";
    EXPECT_EQ(l.glyphs[2].baseline, l.lines[2].baseline);
    EXPECT_EQ(l.width, std::max(l.lines[0].width, l.lines[2].width));
}

TEST(TextLayout, EmptyTextIsOneEmptyLine) {
    // Empty text still gives one line of the full line height.
    const TextLayout l = lay("");
    EXPECT_TRUE(l.glyphs.empty());
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.width, 0);
    EXPECT_EQ(l.height, 4000);
}

TEST(TextLayout, CharactersWithoutGlyphUseGlyphZero) {
    // The missing character takes glyph 0 with glyph 0's own advance, so the next glyph starts at
    // advance(0).
    const TextLayout l = lay("\U0010FFFDa");  // private use: not in the font
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_EQ(l.glyphs[0].glyph, 0);
    EXPECT_EQ(l.glyphs[1].x, static_cast<float>(faces()[0].advance(0)));
}

TEST(TextLayout, BaselineSitsHalfTheLeadingBelowTheTop) {
    // The font's own vertical metrics: OS/2 typographic ones when its flag asks for them.
    const auto& f = inter_font();
    const std::size_t os2 = table_offset(f, "OS/2");
    const std::size_t hhea = table_offset(f, "hhea");
    // Offset 62 of OS/2 is fsSelection, and bit 0x80 selects the typographic ascender and
    // descender at 68 and 70. Otherwise the hhea ascender and descender at 4 and 6 are read.
    const bool typographic = (read_u16(f, os2 + 62) & 0x80) != 0;
    const auto ascender = static_cast<std::int16_t>(read_u16(f, typographic ? os2 + 68 : hhea + 4));
    const auto descender =
        static_cast<std::int16_t>(read_u16(f, typographic ? os2 + 70 : hhea + 6));
    const TextStyle s{.line_height = 22, .size = 14};
    const TextLayout l = layout_text(faces(), TextSpec{.text = "a"}, s);
    const float scale = 14.0f / units_per_em();
    EXPECT_FLOAT_EQ(l.ascent, ascender * scale);
    // The descender is negative, so the descent comes out positive.
    EXPECT_FLOAT_EQ(l.descent, -descender * scale);
    // The leading is split evenly above and below. For example, an ascent of 13 and a descent of 4
    // leave 5 px, so 2.5 go above and the baseline sits at 15.5.
    EXPECT_FLOAT_EQ(l.lines[0].baseline, l.ascent + (22 - (l.ascent + l.descent)) * 0.5f);
}

TEST(TextLayout, LinksGetOneRectanglePerLine) {
    const std::string address = "mailto:mail@korva.io";
    // The link covers both lines, giving one rectangle for "ab cd" and one for "ef". The element
    // id is the address's hash cast to 32 bits.
    TextSpec spec{.link = TextLink{address}, .text = "ab cd\nef"};
    const TextLayout l = layout_text(faces(), spec, style());
    const auto id = static_cast<std::int32_t>(hash_str(address));
    ASSERT_EQ(l.link_rects.size(), 2u);
    const Shaped first = shape("ab cd", PLAIN);
    float width = 0;
    for (const int a : first.advances) {
        width += static_cast<float>(a);
    }
    EXPECT_EQ(l.link_rects[0].x, 0);
    // The width sums every shaped advance of "ab cd", the space included, so interior spaces lie
    // inside the rectangle.
    EXPECT_EQ(l.link_rects[0].width, width);
    EXPECT_EQ(l.link_rects[0].y, l.lines[0].baseline - l.ascent);
    EXPECT_EQ(l.link_rects[0].height, l.ascent + l.descent);
    EXPECT_EQ(l.link_rects[1].y, l.lines[1].baseline - l.ascent);
    for (const LinkRect& r : l.link_rects) {
        EXPECT_EQ(r.element, id);
    }
    ASSERT_EQ(l.link_targets.size(), 1u);
    EXPECT_EQ(l.link_targets[0].element, id);
    EXPECT_EQ(l.link_targets[0].address, address);
    ASSERT_EQ(l.span_links.size(), 1u);
    EXPECT_TRUE(l.span_links[0].is_link);

    // A numeric link uses its number as the element directly and records no address target.
    spec.link = TextLink{std::int32_t{42}};
    const TextLayout numbered = layout_text(faces(), spec, style());
    EXPECT_TRUE(numbered.link_targets.empty());
    EXPECT_EQ(numbered.link_rects[0].element, 42);

    spec.link.reset();
    // Without a link, no rectangles are produced.
    EXPECT_TRUE(layout_text(faces(), spec, style()).link_rects.empty());
}

TEST(TextLayoutDeathTest, AFaceBeyondTheListIsABrokenContract) {
    TextSpec spec{.text = "a"};
    spec.face = 2;
    // Only faces 0 and 1 are loaded, so face 2 must abort with this message.
    EXPECT_DEATH(layout_text(faces(), spec, style()), "the text's face is loaded");
}

TEST(TextLayouts, OneEntryPerKey) {
    TextLayouts layouts;
    const TextSpec spec{.link = TextLink{std::string("mailto:x@y.z")}, .text = "x@y.z"};
    TextStyle s{.letter_spacing = -0.2f, .line_height = 22, .size = 14};
    const auto first = layouts.layout(faces(), spec, s);
    // The same text and style must return the stored index without inserting.
    const auto again = layouts.layout(faces(), spec, s);
    EXPECT_TRUE(first.inserted);
    EXPECT_FALSE(again.inserted);
    EXPECT_EQ(again.index, first.index);

    s.flags[0] = 1;  // only part of the key
    // A new entry with the same pen positions shows that entries are told apart by the key, not by
    // the layout they produce.
    const auto flagged = layouts.layout(faces(), spec, s);
    EXPECT_TRUE(flagged.inserted);
    EXPECT_NE(flagged.index, first.index);
    EXPECT_EQ(pen_xs(layouts[flagged.index]), pen_xs(layouts[first.index]));
    EXPECT_EQ(layouts.size(), 2u);

    // Every field of the text and of its style is in the key.
    const std::uint64_t key = layout_key(spec, s);
    TextSpec other = spec;
    other.color = Color{1, 1, 1, 1};
    EXPECT_NE(layout_key(other, s), key);
    other = spec;
    other.face = 0;
    EXPECT_NE(layout_key(other, s), key);
    other = spec;
    // An integer link equal to the string's hash still gives a different key, so the key tells the
    // two kinds of link apart.
    other.link = TextLink{static_cast<std::int32_t>(hash_str("mailto:x@y.z"))};
    EXPECT_NE(layout_key(other, s), key);
    TextStyle bigger = s;
    bigger.size = 13;
    EXPECT_NE(layout_key(spec, bigger), key);
}

}  // namespace
}  // namespace korvanta
