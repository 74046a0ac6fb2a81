// The shutter: brushed steel with the disc number knocked out of an ink panel, the studio mark,
// the title in capitals and the opening arrow (the shutter slides down).
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <korvanta/format.h>

#include "design.h"

#include <textures/noise.h>
#include <textures/relief.h>

namespace textures {

namespace {

constexpr double PI = 3.14159265358979323846;
// Design units; make_shutter scales them to the requested pixel size.
constexpr double W = 458, H = 314;
constexpr double PANEL_X = 22, PANEL_Y = 22, PANEL_W = 150, PANEL_H = 270, PANEL_R = 9;
constexpr double COPY_X = 196, COPY_RIGHT = 436;

// Roughness factors: bare brushed steel against the satin ink.
constexpr float METAL_ROUGHNESS = 0.62f, METAL_STREAKS = 0.14f, INK_ROUGHNESS = 1.0f;

// unique_ptr deleters, so the cairo surface and context are released on every exit path.
struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Four quarter arcs, starting at the top-right corner and running clockwise in y-down space. The
// new sub-path keeps a stray line from joining any earlier current point.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
    cairo_arc(cr, x + r, y + r, r, PI, 1.5 * PI);
    cairo_close_path(cr);
}

void draw_ink(cairo_t* cr, const Fonts& fonts, const Edition& e) {
    const Palette& p = e.palette;
    const Project& project = projects()[static_cast<std::size_t>(e.project)];
    // Side A draws an accent panel with ink-coloured copy; any other side draws a pop panel with
    // paper-coloured copy.
    const Rgb panel = e.number == 1 ? p.accent : p.pop;
    const Rgb dark = e.number == 1 ? p.ink : p.paper;

    // The panel, with its number and side letter showing the bare steel through the ink.
    cairo_push_group(cr);
    set_colour(cr, panel);
    rounded_rect(cr, PANEL_X, PANEL_Y, PANEL_W, PANEL_H, PANEL_R);
    cairo_fill(cr);
    // From here the number, side letter and the two rules punch holes to full transparency rather
    // than painting.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    const std::string number = disc_number(e.disc);
    const double size = fit_size(fonts.heavy, number, PANEL_W - 22, 110);
    fonts.heavy.fill(cr, number, size, PANEL_X + (PANEL_W - fonts.heavy.advance(number, size)) / 2,
                     PANEL_Y + 118);
    const std::string side = e.number == 1 ? "SIDE A" : "SIDE B";
    fonts.bold.fill(cr, side, 16, PANEL_X + (PANEL_W - fonts.bold.advance(side, 16)) / 2,
                    PANEL_Y + PANEL_H - 22);
    cairo_rectangle(cr, PANEL_X + 20, PANEL_Y + 150, PANEL_W - 40, 3);
    cairo_rectangle(cr, PANEL_X + 20, PANEL_Y + 160, PANEL_W - 70, 3);
    cairo_fill(cr);
    // Popping the group also restores the state saved when it was pushed, so the drawing after
    // this uses the normal operator again.
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);

    set_colour(cr, dark);
    fill_korva_mark(cr, fonts, COPY_X + 16, 56, 16, 30);
    const std::string title = upper(project.name);
    fonts.heavy.fill(cr, title, fit_size(fonts.heavy, title, COPY_RIGHT - COPY_X, 24), COPY_X, 122);
    cairo_rectangle(cr, COPY_X, 138, COPY_RIGHT - COPY_X, 1.6);
    cairo_fill(cr);
    set_colour(cr, dark, 0.85);
    fonts.regular.fill(cr,
                       korvanta::format("Portfolio disc {} / {}", disc_number(e.disc), DISC_COUNT),
                       13, COPY_X, 164);
    fonts.regular.fill(cr, "korva.io", 13, COPY_X, 182);

    // The opening arrow, pointing the way the shutter slides.
    set_colour(cr, dark);
    // The triangle's tip is at ay + 8, below its base, so it points downward.
    const double ax = COPY_RIGHT - 14, ay = 262;
    cairo_move_to(cr, ax - 12, ay - 10);
    cairo_line_to(cr, ax + 12, ay - 10);
    cairo_line_to(cr, ax, ay + 8);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Right-aligned so the word ends 22 units left of the arrow's centre, 10 units clear of its
    // left corner.
    fonts.bold.fill(cr, "OPEN", 13, ax - 22 - fonts.bold.advance("OPEN", 13), ay + 2);
}

}  // namespace

ArtMaps make_shutter(int disc, const Fonts& fonts, Size size) {
    const Edition e = edition_of(disc);
    ArtMaps out;
    {
        std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
        std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(surface.get()));
        // Maps the design box to pixels; a 916 by 628 surface gives a scale of 2 on both axes.
        cairo_scale(cr.get(), size.width / W, size.height / H);
        draw_ink(cr.get(), fonts, e);
        // The context is released before the pixels are read.
        cr.reset();
        out.color = rgba_from_surface(surface.get());
    }
    Plane ink(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            // The colour image's fourth channel, scaled to 0..1, becomes the ink coverage used by
            // every map below.
            ink.at(x, y) = static_cast<float>(out.color.at(x, y)[3]) / 255.0f;
        }
    }
    // The relief and surface maps below take their size, w and h, from this plane.
    ink = half_size(ink);

    // Brushing runs along the rows (the highlight stretches down the shutter, across the
    // grooves); a pressed bead frames the sheet; the ink stands a hair proud of the steel.
    const int w = ink.width, h = ink.height;
    const std::uint32_t seed = hash(static_cast<std::uint32_t>(disc), 0x5707u);
    Plane streaks(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Both axes divide by w, so the streak spacing scales with resolution and stays the
            // same in x and y.
            const float fy = static_cast<float>(y) * 229.0f / static_cast<float>(w);
            const float fx = static_cast<float>(x) * 229.0f / static_cast<float>(w);
            // The noise varies quickly with y and barely with x, so each row holds a nearly
            // constant value (horizontal streaks). The slow x term bends them slightly.
            streaks.at(x, y) =
                0.6f * line_noise(fy * 1.7f + 0.8f * line_noise(fx * 0.02f, seed + 1), seed) +
                0.4f * line_noise(fy * 4.3f + fx * 0.003f, seed + 2);
        }
    }
    Plane bead(w, h);
    {
        Plane frame(w, h);
        // The inset scales with resolution: w = 229 gives 6 pixels.
        const float inset = 6.0f * static_cast<float>(w) / 229.0f;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Distance to the nearest edge of the plane.
                const float d =
                    std::min(std::min(static_cast<float>(x), static_cast<float>(w - 1 - x)),
                             std::min(static_cast<float>(y), static_cast<float>(h - 1 - y)));
                // Marks a thin ring. An inset of 6 selects only d = 6, while an inset of 6.5
                // selects both d = 6 and d = 7.
                frame.at(x, y) = std::abs(d - inset) < 0.9f ? 1.0f : 0.0f;
            }
        }
        // Blurring rounds the ring's hard step into a raised bead.
        bead = blur(frame, 1.1f, false);
    }
    Plane height(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Streaks show only on bare steel, fading as ink coverage rises. The bead dominates,
            // and full ink adds a flat 0.06.
            height.at(x, y) = 0.015f * streaks.at(x, y) * (1.0f - ink.at(x, y)) +
                              0.9f * bead.at(x, y) + 0.06f * ink.at(x, y);
        }
    }
    // Not wrapped, because the sheet's edges don't continue onto the opposite side.
    out.normal = normal_map(height, 0.25f, false);

    out.surface = Image(w, h, 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float a = ink.at(x, y);
            const float metal = METAL_ROUGHNESS + METAL_STREAKS * streaks.at(x, y);
            std::uint8_t* o = out.surface.at(x, y);
            o[0] = 255;
            // Blends from streaked metal to ink by coverage: bare steel with a streak value of 0.5
            // gives 0.69, and full ink gives 1.0.
            o[1] = to_byte(metal + (INK_ROUGHNESS - metal) * a);
            // Equals 1 on bare steel and falls to 0 under full ink.
            o[2] = to_byte(1.0f - a);
        }
    }
    return out;
}

}  // namespace textures
