// Text for the asset tools: a line of UTF-8 text shaped with HarfBuzz from a font file's bytes
// (variable weight included) and drawn as filled cairo paths. One thread per Font.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include <korvanta/result.h>

struct hb_font_t;

namespace typeset {

class Font {
public:
    // `file` (TrueType or OpenType bytes) must outlive the font. `weight` sets the "wght" axis of
    // a variable font (100 to 900; ignored by a static one).
    static korvanta::Result<Font> open(std::span<const std::uint8_t> file, float weight);

    // The pen advance of `text` at `size` pixels per em, kerning included.
    double advance(std::string_view text, double size) const;

    // Appends the outlines of `text` at `size` pixels per em to the current path of `cr`, the
    // pen starting at (x, baseline) in user space (y grows downward).
    void add_path(cairo_t* cr, std::string_view text, double size, double x,
                  double baseline) const;

    // add_path, then fills with the current source.
    void fill(cairo_t* cr, std::string_view text, double size, double x, double baseline) const;

private:
    struct Release {
        void operator()(hb_font_t* font) const;
    };
    explicit Font(hb_font_t* font, unsigned upem) : font_(font), upem_(upem) {}

    std::unique_ptr<hb_font_t, Release> font_;
    unsigned upem_;
};

}  // namespace typeset
