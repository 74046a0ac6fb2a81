// Shared pieces of the cartridge designs: colourways, the studio's mark, text helpers.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

#include <textures/cartridge_art.h>

namespace textures {

struct Rgb {
    double r;
    double g;
    double b;
};

// Hue in degrees, saturation and lightness 0..1; returns sRGB-encoded values.
Rgb hsl(double hue, double saturation, double lightness);

void set_colour(cairo_t* cr, Rgb c, double alpha = 1.0);

// One edition's colours: the art field (background and three shape colours) and the paper.
struct Palette {
    Rgb field;
    Rgb light;
    Rgb deep;
    Rgb pop;
    Rgb paper;
    Rgb ink;
    Rgb accent;
};

struct Edition {
    int disc;     // 0 .. DISC_COUNT - 1
    int project;  // disc mod PROJECT_COUNT
    int number;   // 1 or 2
    Palette palette;
};

Edition edition_of(int disc);

// "Tidal Atlas" -> "TIDAL ATLAS"; ASCII only, which is all the project names use.
std::string upper(std::string_view text);

// Two-digit disc number as printed: disc 0 is "01".
std::string disc_number(int disc);

// The studio's mark: a disc (ring and centre dot) of radius r at (cx, cy), filled with the
// current source; the wordmark "korva" follows it when `size` > 0, baseline level with the dot.
void fill_korva_mark(cairo_t* cr, const Fonts& fonts, double cx, double cy, double r,
                     double wordmark_size);

// The largest size up to `max_size` at which `text` fits `width`.
double fit_size(const typeset::Font& font, std::string_view text, double width, double max_size);

// The art field of a project in the rectangle (x, y, w, h); `seed` varies it per edition.
void draw_motif(cairo_t* cr, const Fonts& fonts, const Edition& edition, double x, double y,
                double w, double h);

}  // namespace textures
