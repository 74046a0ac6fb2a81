/*
 * Holds the table of projects and derives each disc's edition and colours from it, along with
 * small drawing and text helpers for the label designs. edition_of maps a disc to a project by
 * disc mod PROJECT_COUNT; discs below PROJECT_COUNT are edition 1 and the rest edition 2. It then
 * builds one of two palettes from the project's hue through hsl. fill_korva_mark and fit_size draw
 * and measure text with the fonts passed in.
 */
#include "design.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <korvanta/diag.h>
#include <korvanta/format.h>

namespace textures {

namespace {

// The third value of each entry is the hue in degrees from which edition_of builds both
// colourways.
constexpr std::array<Project, PROJECT_COUNT> PROJECTS = {{
    {"tidal-atlas", "Tidal Atlas", 208.0f},
    {"paper-moons", "Paper Moons", 28.0f},
    {"signal-garden", "Signal Garden", 128.0f},
    {"low-orbit", "Low Orbit", 258.0f},
    {"glass-harbor", "Glass Harbor", 188.0f},
    {"night-bloom", "Night Bloom", 332.0f},
    {"kinetic-type", "Kinetic Type", 10.0f},
    {"field-notes", "Field Notes", 92.0f},
    {"echo-chamber", "Echo Chamber", 282.0f},
    {"north-light", "North Light", 224.0f},
    {"soft-machines", "Soft Machines", 352.0f},
    {"prism-run", "Prism Run", 46.0f},
}};

constexpr double PI = 3.14159265358979323846;

}  // namespace

std::span<const Project> projects() {
    return PROJECTS;
}

Rgb hsl(double hue, double saturation, double lightness) {
    // Wraps the hue into 0..360 even when it is negative (−6 gives 354), then splits it into six
    // 60° sectors, so h runs from 0 to just under 6.
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 60.0;
    // Chroma c, second component x and offset m follow the usual HSL-to-RGB conversion; hue 0,
    // saturation 1 and lightness 0.5 give c = 1, x = 0 and m = 0, which is pure red.
    const double c = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
    const double x = c * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
    const double m = lightness - c / 2.0;
    Rgb out{};
    switch (static_cast<int>(h)) {
        case 0:
            out = {c, x, 0};
            break;
        case 1:
            out = {x, c, 0};
            break;
        case 2:
            out = {0, c, x};
            break;
        case 3:
            out = {0, x, c};
            break;
        case 4:
            out = {x, 0, c};
            break;
        // Reached for sector 5, hues from 300° up to 360°.
        default:
            out = {c, 0, x};
            break;
    }
    return {out.r + m, out.g + m, out.b + m};
}

void set_colour(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

Edition edition_of(int disc) {
    KORVANTA_CHECK(disc >= 0 && disc < DISC_COUNT, "no such disc");
    Edition e{};
    e.disc = disc;
    // With a PROJECT_COUNT of 12, disc 13 is project 1 in edition 2.
    e.project = disc % PROJECT_COUNT;
    e.number = disc < PROJECT_COUNT ? 1 : 2;
    const double h = PROJECTS[static_cast<std::size_t>(e.project)].hue;
    if (e.number == 1) {
        // Cream stock with the art field in the project's own colour.
        e.palette = {
            .field = hsl(h, 0.62, 0.50),
            .light = hsl(h + 8, 0.70, 0.86),
            .deep = hsl(h - 6, 0.62, 0.20),
            .pop = hsl(h + 42, 0.88, 0.62),
            .paper = {0.953, 0.937, 0.902},
            .ink = hsl(h, 0.45, 0.13),
            .accent = hsl(h, 0.70, 0.48),
        };
    } else {
        // The second edition: night colourway, dark stock and light ink, the hue turned a little.
        e.palette = {
            .field = hsl(h + 18, 0.55, 0.15),
            .light = hsl(h + 18, 0.75, 0.66),
            .deep = hsl(h + 30, 0.55, 0.32),
            .pop = hsl(h - 38, 0.90, 0.64),
            .paper = hsl(h + 18, 0.30, 0.105),
            .ink = {0.945, 0.925, 0.878},
            .accent = hsl(h - 38, 0.85, 0.62),
        };
    }
    return e;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only ASCII a–z change; every other byte, including the bytes of UTF-8 characters, is
        // kept.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string disc_number(int disc) {
    // Pads with a zero only below 10: disc 8 gives "09", disc 9 gives "10", and larger numbers
    // print in full.
    return korvanta::format("{}{}", disc + 1 < 10 ? "0" : "", disc + 1);
}

void fill_korva_mark(cairo_t* cr, const Fonts& fonts, double cx, double cy, double r,
                     double wordmark_size) {
    cairo_save(cr);
    // The even-odd rule makes the inner circle a hole, leaving a ring from 0.68 r to r.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * 0.68, 0, 2 * PI);
    cairo_fill(cr);
    // The centre dot sits a little off-axis: the mark reads as a disc caught spinning.
    cairo_arc(cr, cx + r * 0.12, cy - r * 0.12, r * 0.30, 0, 2 * PI);
    cairo_fill(cr);
    cairo_restore(cr);
    if (wordmark_size > 0) {
        // Starts 1.45 r right of the centre, 0.45 r clear of the ring's outer edge.
        fonts.heavy.fill(cr, "korva", wordmark_size, cx + r * 1.45, cy + wordmark_size * 0.36);
    }
}

double fit_size(const typeset::Font& font, std::string_view text, double width, double max_size) {
    const double at_max = font.advance(text, max_size);
    // Scales linearly, taking advance as proportional to size: text 300 wide at a max of 40,
    // fitted to a width of 240, gets size 32.
    return at_max <= width ? max_size : max_size * width / at_max;
}

}  // namespace textures
