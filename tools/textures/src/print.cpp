// The printed label: an L-shaped sheet that clears the shutter and the grip ribs, with the art
// field across the top, the title set heavy and embossed, small print, a barcode and the studio
// mark in foil.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <korvanta/format.h>

#include "design.h"

#include <textures/noise.h>
#include <textures/relief.h>

namespace textures {

namespace {

constexpr double PI = 3.14159265358979323846;

// The design is laid out on the full-size canvas; other sizes scale it.
constexpr double W = 648, H = 612;
// The sheet: its outer edges, the bottom of the top band (above the shutter's window) and the
// right of the left panel (left of the shutter and the ribs).
constexpr double LEFT = 18, TOP = 18, RIGHT = 630, BOTTOM = 594, BAND = 204, PANEL = 378;
constexpr double OUTER_RADIUS = 16, INNER_RADIUS = 10;
constexpr double TEXT_LEFT = 40, TEXT_RIGHT = 356;

// Paper, varnished art and foil: the roughness each is printed with.
constexpr float PAPER_ROUGHNESS = 0.72f, VARNISH_ROUGHNESS = 0.38f, FOIL_ROUGHNESS = 0.22f;

struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Context = std::unique_ptr<cairo_t, ContextRelease>;

void sheet_path(cairo_t* cr) {
    const double r = OUTER_RADIUS, q = INNER_RADIUS;
    cairo_new_path(cr);
    cairo_arc(cr, RIGHT - r, TOP + r, r, -PI / 2, 0);
    cairo_arc(cr, RIGHT - r, BAND - r, r, 0, PI / 2);
    cairo_arc_negative(cr, PANEL + q, BAND + q, q, -PI / 2, -PI);
    cairo_arc(cr, PANEL - r, BOTTOM - r, r, 0, PI / 2);
    cairo_arc(cr, LEFT + r, BOTTOM - r, r, PI / 2, PI);
    cairo_arc(cr, LEFT + r, TOP + r, r, PI, 1.5 * PI);
    cairo_close_path(cr);
}

std::vector<std::string> words(std::string_view name) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find(' ', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        out.emplace_back(name.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string catalogue(const Edition& e) {
    return korvanta::format("KRV-{}{}", disc_number(e.project), e.number == 1 ? "A" : "B");
}

// The title (one word a line) and the disc number of the badge: the embossed type.
void emboss_path(cairo_t* cr, const Fonts& fonts, const Edition& e) {
    const std::vector<std::string> lines =
        words(projects()[static_cast<std::size_t>(e.project)].name);
    double size = 70;
    for (const std::string& w : lines) {
        size = fit_size(fonts.heavy, w, TEXT_RIGHT - TEXT_LEFT, size);
    }
    double baseline = 300;
    for (const std::string& w : lines) {
        fonts.heavy.add_path(cr, w, size, TEXT_LEFT - size * 0.04, baseline);
        baseline += size * 0.96;
    }
    const std::string number = disc_number(e.disc);
    const double badge = 28;
    fonts.heavy.add_path(cr, number, badge, 584 - fonts.heavy.advance(number, badge) / 2, 168);
}

void foil_path(cairo_t* cr, const Fonts& fonts) {
    cairo_new_path(cr);
    fill_korva_mark(cr, fonts, TEXT_LEFT + 15, 560, 15, 25);
}

// Thin and thick bars from the catalogue number: looks like a code, reads as nothing.
void barcode(cairo_t* cr, const Fonts& fonts, const Edition& e) {
    const std::string code = catalogue(e);
    double x = 240;
    std::uint32_t h = hash(static_cast<std::uint32_t>(e.disc), 0xba5c0deu);
    while (x < TEXT_RIGHT - 2) {
        h = hash(h);
        const double bar = 1.2 + (h & 3u) * 0.9;
        cairo_rectangle(cr, x, 508, bar, 44);
        x += bar + 1.2 + ((h >> 2) & 3u) * 0.8;
    }
    cairo_fill(cr);
    const double size = 10.5;
    fonts.bold.fill(cr, code, size, TEXT_RIGHT - fonts.bold.advance(code, size), 568);
}

void draw_colour(cairo_t* cr, const Fonts& fonts, const Edition& e) {
    const Palette& p = e.palette;
    const Project& project = projects()[static_cast<std::size_t>(e.project)];
    set_colour(cr, p.paper);
    cairo_paint(cr);
    draw_motif(cr, fonts, e, LEFT, TOP, RIGHT - LEFT, BAND - TOP);

    // Badge above the shutter: the disc number on a paper disc.
    set_colour(cr, p.paper);
    cairo_arc(cr, 584, 158, 30, 0, 2 * PI);
    cairo_fill(cr);
    set_colour(cr, p.accent);
    cairo_set_line_width(cr, 2.0);
    cairo_arc(cr, 584, 158, 25, 0, 2 * PI);
    cairo_stroke(cr);
    set_colour(cr, p.ink);
    fonts.bold.fill(cr, "NO.", 8.5, 584 - fonts.bold.advance("NO.", 8.5) / 2, 141);

    // The panel's type.
    set_colour(cr, p.ink, 0.78);
    const std::string overline =
        korvanta::format("EDITION {}  \u00b7  SIDE {}", e.number, e.number == 1 ? "A" : "B");
    fonts.bold.fill(cr, overline, 12.5, TEXT_LEFT, 236);
    set_colour(cr, p.ink);
    emboss_path(cr, fonts, e);
    cairo_fill(cr);
    set_colour(cr, p.accent);
    cairo_rectangle(cr, TEXT_LEFT, 398, 54, 6);
    cairo_fill(cr);
    set_colour(cr, p.ink, 0.82);
    const double small = 12.5;
    fonts.regular.fill(cr, korvanta::format("korva.io/work/{}/", project.slug), small, TEXT_LEFT,
                       430);
    fonts.regular.fill(cr,
                       korvanta::format("Disc {} of {}  \u00b7  a korva portfolio",
                                        disc_number(e.disc), DISC_COUNT),
                       small, TEXT_LEFT, 447);
    fonts.regular.fill(cr, "\u00a9 2026 korva. All rights reserved.", small, TEXT_LEFT, 464);
    set_colour(cr, p.ink, 0.9);
    barcode(cr, fonts, e);
    set_colour(cr, p.ink, 0.25);
    cairo_rectangle(cr, TEXT_LEFT, 486, TEXT_RIGHT - TEXT_LEFT, 1);
    cairo_fill(cr);

    // Foil: silver on the first edition, gold on the second.
    const Rgb foil = e.number == 1 ? Rgb{0.80, 0.81, 0.83} : Rgb{0.86, 0.72, 0.44};
    set_colour(cr, foil);
    foil_path(cr, fonts);
}

Surface new_surface(cairo_format_t format, Size size) {
    return Surface(cairo_image_surface_create(format, size.width, size.height));
}

Context new_context(cairo_surface_t* surface, Size size) {
    Context cr(cairo_create(surface));
    cairo_scale(cr.get(), size.width / W, size.height / H);
    return cr;
}

// One mask of the design: `draw` fills the parts that belong to it.
template <class Draw>
Plane mask(Size size, Draw draw) {
    Surface surface = new_surface(CAIRO_FORMAT_A8, size);
    Context cr = new_context(surface.get(), size);
    cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
    draw(cr.get());
    cr.reset();
    return alpha_from_surface(surface.get());
}

}  // namespace

ArtMaps make_print(int disc, const Fonts& fonts, Size size) {
    const Edition e = edition_of(disc);
    ArtMaps out;
    {
        // Drawn whole, then cut out once: the sheet's edge coverage is the label's alpha, the
        // same for every design.
        Surface art = new_surface(CAIRO_FORMAT_ARGB32, size);
        Context cr = new_context(art.get(), size);
        draw_colour(cr.get(), fonts, e);
        cr.reset();
        Surface cut = new_surface(CAIRO_FORMAT_ARGB32, size);
        Context cutter(cairo_create(cut.get()));
        cairo_set_source_surface(cutter.get(), art.get(), 0, 0);
        cairo_scale(cutter.get(), size.width / W, size.height / H);
        sheet_path(cutter.get());
        cairo_fill(cutter.get());
        cutter.reset();
        out.color = rgba_from_surface(cut.get());
    }
    const Plane sheet = half_size(mask(size, [](cairo_t* cr) {
        sheet_path(cr);
        cairo_fill(cr);
    }));
    const Plane emboss = half_size(mask(size, [&](cairo_t* cr) {
        emboss_path(cr, fonts, e);
        cairo_fill(cr);
    }));
    const Plane foil = half_size(mask(size, [&](cairo_t* cr) { foil_path(cr, fonts); }));
    const Plane varnish = half_size(mask(size, [](cairo_t* cr) {
        sheet_path(cr);
        cairo_clip(cr);
        cairo_rectangle(cr, LEFT, TOP, RIGHT - LEFT, BAND - TOP);
        cairo_fill(cr);
    }));

    // Height: the sheet's cut edge, type pressed up from behind, foil stamped into the paper,
    // and the paper's own tooth.
    const Plane sheet_soft = blur(sheet, 0.6f, false);
    const Plane emboss_soft = blur(emboss, 0.8f, false);
    const Plane foil_soft = blur(foil, 0.5f, false);
    Plane height(sheet.width, sheet.height);
    const std::uint32_t seed = hash(static_cast<std::uint32_t>(disc), 0x9a9e5u);
    for (int y = 0; y < height.height; ++y) {
        for (int x = 0; x < height.width; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(height.width);
            const float v = static_cast<float>(y) / static_cast<float>(height.height);
            const float tooth = fbm(u, v * 0.944f, 48, 3, 0.5f, seed);
            height.at(x, y) = 0.55f * sheet_soft.at(x, y) +
                              sheet.at(x, y) * (0.45f * emboss_soft.at(x, y) -
                                                0.3f * foil_soft.at(x, y) + 0.015f * tooth);
        }
    }
    out.normal = normal_map(height, 0.25f, false);

    out.surface = Image(sheet.width, sheet.height, 3);
    for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
            const float f = foil.at(x, y);
            const float paper =
                PAPER_ROUGHNESS + (VARNISH_ROUGHNESS - PAPER_ROUGHNESS) * varnish.at(x, y);
            std::uint8_t* o = out.surface.at(x, y);
            o[0] = 255;
            o[1] = to_byte(paper + (FOIL_ROUGHNESS - paper) * f);
            o[2] = to_byte(f);
        }
    }
    return out;
}

}  // namespace textures
