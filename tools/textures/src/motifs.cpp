// The art fields: one generative illustration per project, drawn in the palette of the edition
// and varied by the edition's seed.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <korvanta/format.h>

#include "design.h"

#include <textures/noise.h>

namespace textures {

namespace {

constexpr double PI = 3.14159265358979323846;

// A rectangle in cairo user space, with its origin at the top-left and y growing downward.
struct Box {
    double x, y, w, h;
};

// Layered tide lines: each wave filled down to the bottom of the field.
void tidal_atlas(cairo_t* cr, const Palette& p, const Box& b, Rng& rng) {
    // The layer colours cycle with k%4, so layers 0, 4 and 8 all use the light colour. Every motif
    // takes its random values from the shared rng in a fixed order, so adding or reordering a draw
    // changes every value after it for that disc.
    const Rgb colours[] = {p.light, p.field, p.pop, p.deep};
    const int layers = 9;
    for (int k = 0; k < layers; ++k) {
        // Baselines go from 0.12h for k=0 down to 0.92h for k=8. Each later layer lies lower and
        // is painted over the ones before it.
        const double base = b.y + b.h * (0.12 + 0.9 * k / layers);
        const double amp = b.h * rng.range(0.03, 0.08);
        const double freq = rng.range(1.5, 3.2) * 2 * PI / b.w;
        const double phase = rng.range(0, 2 * PI);
        // The path starts at the bottom-left, follows the wave across and returns at the
        // bottom-right, so closing it fills everything below the wave.
        cairo_move_to(cr, b.x, b.y + b.h);
        for (int i = 0; i <= 120; ++i) {
            const double x = b.x + b.w * i / 120.0;
            const double y = base + amp * std::sin(freq * (x - b.x) + phase) +
                             0.35 * amp * std::sin(2.7 * freq * (x - b.x) + 2 * phase);
            cairo_line_to(cr, x, y);
        }
        cairo_line_to(cr, b.x + b.w, b.y + b.h);
        cairo_close_path(cr);
        set_colour(cr, colours[k % 4]);
        // fill_preserve keeps the path, so the same outline can then be stroked.
        cairo_fill_preserve(cr);
        set_colour(cr, p.deep, 0.35);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }
    // Soundings: a grid of small depth marks over the water.
    set_colour(cr, p.paper, 0.8);
    for (int i = 0; i < 28; ++i) {
        const double x = b.x + rng.range(0.04, 0.96) * b.w;
        const double y = b.y + rng.range(0.08, 0.9) * b.h;
        cairo_arc(cr, x, y, 2.0, 0, 2 * PI);
        cairo_fill(cr);
    }
}

// A row of moon phases cut from paper, and one large moon rising at the right.
void paper_moons(cairo_t* cr, const Palette& p, const Box& b, Rng& rng) {
    // Every small moon has radius 0.16h; their centres step 0.085w from 0.07w, so the seventh sits
    // at 0.58w.
    const double r = b.h * 0.16;
    const int count = 7;
    for (int i = 0; i < count; ++i) {
        const double cx = b.x + b.w * (0.07 + 0.085 * i);
        const double cy = b.y + b.h * (0.34 + 0.1 * std::sin(i * 0.9 + rng.range(0, 0.6)));
        // Saving before the clip and restoring after the shadow keeps each clip limited to one
        // moon.
        cairo_save(cr);
        cairo_arc(cr, cx, cy, r, 0, 2 * PI);
        cairo_clip(cr);
        set_colour(cr, p.light);
        cairo_paint(cr);
        // The shadow slides across the face from a thin crescent to a nearly full moon.
        set_colour(cr, p.field, 0.9);
        // The shadow disc moves left from 0.35r (i=0) to 2.05r (i=6). At 2.05r its right edge,
        // cx-2.05r+1.02r, lies past the moon's left edge, so the last face shows lit except for
        // the overlap near the edge.
        const double shift = r * (0.35 + 1.7 * i / (count - 1));
        cairo_arc(cr, cx - shift, cy - r * 0.05, r * 1.02, 0, 2 * PI);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // The large moon, centred at 0.78h with radius 0.62h, runs past the bottom of the box and is
    // cut off by the clip set in draw_motif.
    const double big = b.h * 0.62;
    const double bx = b.x + b.w * 0.84, by = b.y + b.h * 0.78;
    for (int ring = 0; ring < 4; ++ring) {
        // The rings shrink by 0.16 of the radius each time and are drawn largest first, so each
        // smaller disc covers the middle of the one before it.
        set_colour(cr, ring % 2 ? p.pop : p.light, 0.9);
        cairo_arc(cr, bx, by, big * (1.0 - 0.16 * ring), 0, 2 * PI);
        cairo_fill(cr);
    }
    set_colour(cr, p.deep, 0.9);
    cairo_set_line_width(cr, 2.0);
    cairo_move_to(cr, b.x, b.y + b.h * 0.72);
    cairo_line_to(cr, b.x + b.w * 0.66, b.y + b.h * 0.72);
    cairo_stroke(cr);
}

// Stems with round heads, one of them broadcasting.
void signal_garden(cairo_t* cr, const Palette& p, const Box& b, Rng& rng) {
    const int stems = 16;
    for (int i = 0; i < stems; ++i) {
        // Each stem falls at a random point in the middle of its own 1/16 slot, and the slots are
        // mapped into 0.04w..0.96w.
        const double x = b.x + b.w * (0.04 + 0.92 * (i + rng.range(0.2, 0.8)) / stems);
        const double top = b.y + b.h * rng.range(0.25, 0.7);
        set_colour(cr, p.deep);
        cairo_set_line_width(cr, 3.0);
        cairo_move_to(cr, x, b.y + b.h);
        cairo_curve_to(cr, x, top + 40, x + rng.range(-14, 14), top + 20, x, top);
        cairo_stroke(cr);
        const double r = rng.range(8, 17);
        // Stems 0, 3, 6, 9, 12 and 15 get the pop colour.
        set_colour(cr, i % 3 == 0 ? p.pop : p.light);
        cairo_arc(cr, x, top, r, 0, 2 * PI);
        cairo_fill(cr);
        set_colour(cr, p.deep);
        cairo_arc(cr, x, top, r * 0.35, 0, 2 * PI);
        cairo_fill(cr);
        // Only stem 5 broadcasts: four arcs at r+12, r+24, r+36 and r+48 fade from 0.8 to 0.2
        // alpha. The negative angles point upward because y grows downward.
        if (i == 5) {
            cairo_set_line_width(cr, 2.5);
            for (int k = 1; k <= 4; ++k) {
                set_colour(cr, p.light, 1.0 - 0.2 * k);
                cairo_arc(cr, x, top, r + 12.0 * k, -PI * 0.85, -PI * 0.15);
                cairo_stroke(cr);
            }
        }
    }
}

// A planet's limb with orbits and a satellite against a field of stars.
void low_orbit(cairo_t* cr, const Palette& p, const Box& b, Rng& rng) {
    // The stars are drawn first so the planet covers those behind it.
    set_colour(cr, p.paper, 0.85);
    for (int i = 0; i < 60; ++i) {
        cairo_arc(cr, b.x + rng.uniform() * b.w, b.y + rng.uniform() * b.h, rng.range(0.6, 1.8), 0,
                  2 * PI);
        cairo_fill(cr);
    }
    // The centre sits at 2.05h and the radius is 1.55h, so the disc's top reaches only b.y+0.5h
    // and just the upper arc of the limb shows.
    const double cx = b.x + b.w * 0.36, cy = b.y + b.h * 2.05, r = b.h * 1.55;
    // The gradient runs from the limb's top edge over 0.7h, from light to deep. The pattern is
    // released after the fill because the context holds its own reference.
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, cy - r, 0, cy - r + b.h * 0.7);
    cairo_pattern_add_color_stop_rgb(shade, 0, p.light.r, p.light.g, p.light.b);
    cairo_pattern_add_color_stop_rgb(shade, 1, p.deep.r, p.deep.g, p.deep.b);
    cairo_set_source(cr, shade);
    cairo_arc(cr, cx, cy, r, 0, 2 * PI);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    cairo_set_line_width(cr, 1.8);
    for (int k = 0; k < 3; ++k) {
        // The transform is applied only while the arc is added and is restored before the stroke,
        // so the ellipse keeps its squashed shape while the line width is not squashed.
        cairo_save(cr);
        cairo_translate(cr, cx, cy - r * 0.55);
        cairo_rotate(cr, -0.10 - 0.05 * k);
        cairo_scale(cr, 1.0, 0.17 + 0.05 * k);
        cairo_arc(cr, 0, 0, r * (0.78 + 0.16 * k), 0, 2 * PI);
        cairo_restore(cr);
        set_colour(cr, k == 1 ? p.pop : p.light, 0.9);
        cairo_stroke(cr);
    }
    const double sx = b.x + b.w * 0.78, sy = b.y + b.h * 0.32;
    set_colour(cr, p.pop);
    // The satellite body is a 14x14 square; its two 22x6 panels are added together and filled in
    // one call.
    cairo_rectangle(cr, sx - 7, sy - 7, 14, 14);
    cairo_fill(cr);
    set_colour(cr, p.light);
    cairo_rectangle(cr, sx - 34, sy - 3, 22, 6);
    cairo_rectangle(cr, sx + 12, sy - 3, 22, 6);
    cairo_fill(cr);
}

// Glass towers on the quay and their reflections broken in the water.
void glass_harbor(cairo_t* cr, const Palette& p, const Box& b, Rng& rng) {
    const double water = b.y + b.h * 0.62;
    double x = b.x + b.w * 0.03;
    // Towers are placed from left to right until 0.97w. Each step is 0.55 to 1.05 of the tower's
    // width, so neighbours can overlap.
    while (x < b.x + b.w * 0.97) {
        const double w = rng.range(22, 58);
        const double top = water - b.h * rng.range(0.2, 0.52);
        set_colour(cr, rng.uniform() < 0.3 ? p.pop : p.light, rng.range(0.45, 0.8));
        cairo_rectangle(cr, x, top, w, water - top);
        cairo_fill(cr);
        set_colour(cr, p.deep, 0.25);
        // Window bands go every 9 units and are all added to one path before a single fill.
        for (double y = top + 8; y < water - 4; y += 9) {
            cairo_rectangle(cr, x + 3, y, w - 6, 2);
        }
        cairo_fill(cr);
        x += w * rng.range(0.55, 1.05);
    }
    // The water is drawn after the towers, so any tower lower than the waterline is cut at it.
    set_colour(cr, p.deep);
    cairo_rectangle(cr, b.x, water, b.w, b.y + b.h - water);
    cairo_fill(cr);
    for (int i = 0; i < 70; ++i) {
        const double y = water + 4 + rng.uniform() * (b.y + b.h - water - 6);
        // Reflections narrow with depth: at the waterline the factor is 1, and at the box bottom,
        // 0.38h below the water, it is 1-0.76 = 0.24. It never goes negative inside the box.
        const double w = rng.range(10, 70) * (1.0 - (y - water) / (b.h * 0.5));
        set_colour(cr, i % 4 == 0 ? p.pop : p.light, rng.range(0.3, 0.75));
        cairo_rectangle(cr, b.x + rng.uniform() * b.w, y, w, 2.2);
        cairo_fill(cr);
    }
}

// A rosette of petals opening at night.
void night_bloom(cairo_t* cr, const Palette& p, const Box& b, Rng& rng) {
    // This motif covers the field colour painted in draw_motif with the deep colour.
    set_colour(cr, p.deep);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_fill(cr);
    set_colour(cr, p.light, 0.7);
    for (int i = 0; i < 40; ++i) {
        cairo_arc(cr, b.x + rng.uniform() * b.w, b.y + rng.uniform() * b.h, rng.range(0.5, 1.5), 0,
                  2 * PI);
        cairo_fill(cr);
    }
    const double cx = b.x + b.w * 0.7, cy = b.y + b.h * 0.62;
    const Rgb rings[] = {p.field, p.pop, p.light};
    for (int ring = 0; ring < 3; ++ring) {
        // The rings have 8, 12 and 16 petals of length 0.62h, 0.45h and 0.28h. The outer ring is
        // drawn first and each ring is turned 0.3 rad from the one before.
        const int petals = 8 + 4 * ring;
        const double len = b.h * (0.62 - 0.17 * ring);
        for (int i = 0; i < petals; ++i) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, 2 * PI * i / petals + ring * 0.3);
            // The scale makes the unit circle centred at (1,0) into an ellipse running from the
            // centre out to len, with a half-height of 0.17len.
            cairo_scale(cr, len * 0.5, len * 0.17);
            cairo_arc(cr, 1.0, 0, 1.0, 0, 2 * PI);
            cairo_restore(cr);
            set_colour(cr, rings[ring], 0.85);
            cairo_fill(cr);
        }
    }
    set_colour(cr, p.deep);
    cairo_arc(cr, cx, cy, b.h * 0.07, 0, 2 * PI);
    cairo_fill(cr);
}

// The project's own words set large, in rows that slide past each other.
void kinetic_type(cairo_t* cr, const Fonts& fonts, const Palette& p, const Box& b, Rng& rng) {
    // All rows are laid out in one frame rotated about the box's top-left corner; the restore at
    // the end undoes the rotation.
    cairo_save(cr);
    cairo_translate(cr, b.x, b.y);
    cairo_rotate(cr, -0.12);
    const char* words[] = {"KINETIC ", "TYPE "};
    // The rows start at -1 and the x loop runs past the right edge, so the tilted band still
    // covers the corners of the box.
    for (int row = -1; row < 6; ++row) {
        const double size = 50;
        // Each row starts 80 to 240 units left of the box, so its first word enters already cut.
        double x = -rng.range(0, 160) - 80;
        const double y = row * 44.0 + 30;
        // row&1 is 1 for row -1 in two's complement, so odd rows start on the second word. Words
        // alternate by k&1, and words with k divisible by 3 are filled while the rest are
        // outlined.
        int k = row & 1;
        while (x < b.w + 120) {
            const std::string_view word = words[k & 1];
            if (k % 3 == 0) {
                fonts.heavy.add_path(cr, word, size, x, y);
                set_colour(cr, row % 2 ? p.pop : p.light);
                cairo_fill(cr);
            } else {
                fonts.heavy.add_path(cr, word, size, x, y);
                set_colour(cr, p.light, 0.95);
                cairo_set_line_width(cr, 1.6);
                cairo_stroke(cr);
            }
            x += fonts.heavy.advance(word, size);
            ++k;
        }
    }
    cairo_restore(cr);
}

// Graph paper with a surveyed track and its markers.
void field_notes(cairo_t* cr, const Fonts& fonts, const Palette& p, const Box& b, Rng& rng) {
    set_colour(cr, p.light, 0.35);
    cairo_set_line_width(cr, 1.0);
    // Grid lines every 16 units are added to one path and stroked once.
    for (double x = b.x + 6; x < b.x + b.w; x += 16) {
        cairo_move_to(cr, x, b.y);
        cairo_line_to(cr, x, b.y + b.h);
    }
    for (double y = b.y + 6; y < b.y + b.h; y += 16) {
        cairo_move_to(cr, b.x, y);
        cairo_line_to(cr, b.x + b.w, y);
    }
    cairo_stroke(cr);
    // The track is a random walk: x steps 10 to 24, and y moves by up to 14 but stays between 24
    // below the top and 20 above the bottom.
    double x = b.x + 20, y = b.y + b.h * 0.6;
    cairo_move_to(cr, x, y);
    std::vector<std::pair<double, double>> marks;
    while (x < b.x + b.w - 20) {
        x += rng.range(10, 24);
        y = std::clamp(y + rng.range(-14, 14), b.y + 24, b.y + b.h - 20);
        cairo_line_to(cr, x, y);
        // About 12% of the walk's points get a surveyed marker.
        if (rng.uniform() < 0.12) {
            marks.emplace_back(x, y);
        }
    }
    // The walk is one path, so it is stroked only after the loop, and its markers are drawn
    // afterwards on top.
    set_colour(cr, p.pop);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    int n = 1;
    for (auto [mx, my] : marks) {
        set_colour(cr, p.light);
        cairo_set_line_width(cr, 1.6);
        cairo_arc(cr, mx, my, 7, 0, 2 * PI);
        cairo_stroke(cr);
        cairo_move_to(cr, mx - 12, my);
        cairo_line_to(cr, mx + 12, my);
        cairo_move_to(cr, mx, my - 12);
        cairo_line_to(cr, mx, my + 12);
        cairo_stroke(cr);
        // The markers are labelled F1, F2 and so on in walk order.
        fonts.bold.fill(cr, korvanta::format("F{}", n++), 11, mx + 9, my - 9);
    }
}

// Concentric rounded rooms, each fainter than the last.
void echo_chamber(cairo_t* cr, const Palette& p, const Box& b, Rng& rng) {
    const double cx = b.x + b.w * rng.range(0.25, 0.35), cy = b.y + b.h * 0.5;
    // Rooms are drawn from k=14 down to 0, outermost first. At k=14 the half-size is 506 by 254,
    // which the clip set in draw_motif usually trims.
    for (int k = 14; k >= 0; --k) {
        const double w = 30 + 34.0 * k, h = 16 + 17.0 * k, r = 10 + 4.0 * k;
        // Each room is its own sub-path of four quarter-circle corners, traced clockwise.
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + w - r, cy - h + r, r, -PI / 2, 0);
        cairo_arc(cr, cx + w - r, cy + h - r, r, 0, PI / 2);
        cairo_arc(cr, cx - w + r, cy + h - r, r, PI / 2, PI);
        cairo_arc(cr, cx - w + r, cy - h + r, r, PI, 1.5 * PI);
        cairo_close_path(cr);
        // Odd rooms are deep and opaque; even rooms are light with alpha 1-0.05k, which is 0.3 at
        // k=14 and 1 at k=0.
        set_colour(cr, k % 2 ? p.deep : p.light, k % 2 ? 1.0 : 1.0 - k * 0.05);
        // Rooms with k divisible by 3 get a 5-unit line; the rest get 2.
        cairo_set_line_width(cr, k % 3 == 0 ? 5.0 : 2.0);
        cairo_stroke(cr);
    }
    set_colour(cr, p.pop);
    cairo_arc(cr, cx, cy, 9, 0, 2 * PI);
    cairo_fill(cr);
}

// Curtains of aurora over a dark ridge, and the pole star.
void north_light(cairo_t* cr, const Palette& p, const Box& b, Rng& rng) {
    // The sky runs from the deep colour at half brightness at the top down to the field colour.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, b.y, 0, b.y + b.h);
    cairo_pattern_add_color_stop_rgb(sky, 0, p.deep.r * 0.5, p.deep.g * 0.5, p.deep.b * 0.5);
    cairo_pattern_add_color_stop_rgb(sky, 1, p.field.r, p.field.g, p.field.b);
    cairo_set_source(cr, sky);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    // One phase drives the rays and the ridge, so both change together from seed to seed.
    const double phase = rng.range(0, 6);
    for (int i = 0; i < 150; ++i) {
        const double x = b.x + b.w * i / 150.0;
        const double crest = b.y + b.h * (0.32 + 0.16 * std::sin(i * 0.06 + phase) +
                                          0.06 * std::sin(i * 0.21 + 2 * phase));
        // Ray length swings between 0.18h and 0.40h.
        const double len = b.h * (0.18 + 0.22 * (0.5 + 0.5 * std::sin(i * 0.13 + phase)));
        // Each ray fades from transparent at its top to 0.75 alpha at the crest.
        cairo_pattern_t* ray = cairo_pattern_create_linear(0, crest - len, 0, crest);
        const Rgb c = i % 5 == 0 ? p.pop : p.light;
        cairo_pattern_add_color_stop_rgba(ray, 0, c.r, c.g, c.b, 0.0);
        cairo_pattern_add_color_stop_rgba(ray, 1, c.r, c.g, c.b, 0.75);
        cairo_set_source(cr, ray);
        // Rays fill 0.7 of their 1/150-width slot, which leaves thin gaps between them.
        cairo_rectangle(cr, x, crest - len, b.w / 150.0 * 0.7, len);
        cairo_fill(cr);
        cairo_pattern_destroy(ray);
    }
    set_colour(cr, p.deep);
    cairo_move_to(cr, b.x, b.y + b.h);
    // The ridge has 41 points between 0.68h and 0.8h and is closed along the bottom edge.
    for (int i = 0; i <= 40; ++i) {
        cairo_line_to(cr, b.x + b.w * i / 40.0,
                      b.y + b.h * (0.8 - 0.12 * std::abs(std::sin(i * 0.37 + phase))));
    }
    cairo_line_to(cr, b.x + b.w, b.y + b.h);
    cairo_fill(cr);
    const double sx = b.x + b.w * 0.86, sy = b.y + b.h * 0.2;
    set_colour(cr, p.paper);
    // The star is an eight-point outline with arms 16 long and a waist of 3.
    cairo_move_to(cr, sx, sy - 16);
    cairo_line_to(cr, sx + 3, sy - 3);
    cairo_line_to(cr, sx + 16, sy);
    cairo_line_to(cr, sx + 3, sy + 3);
    cairo_line_to(cr, sx, sy + 16);
    cairo_line_to(cr, sx - 3, sy + 3);
    cairo_line_to(cr, sx - 16, sy);
    cairo_line_to(cr, sx - 3, sy - 3);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Rounded modules bolted into a soft grid.
void soft_machines(cairo_t* cr, const Palette& p, const Box& b, Rng& rng) {
    const double cell = 46;
    const Rgb colours[] = {p.light, p.pop, p.deep, p.light};
    // Cells are 46 units, and about 18% of them are left empty.
    for (double y = b.y + 10; y < b.y + b.h - 10; y += cell) {
        for (double x = b.x + 10; x < b.x + b.w - 10; x += cell) {
            if (rng.uniform() < 0.18) {
                continue;
            }
            // A module is made wide only if two cells still fit before the right edge.
            const bool wide = rng.uniform() < 0.35 && x + 2 * cell < b.x + b.w;
            const double w = (wide ? 2 * cell : cell) - 8, h = cell - 8;
            const double r = h / 2;
            cairo_new_sub_path(cr);
            // Two semicircles of radius h/2 = 19 form a pill; 8 units of each cell are left as a
            // gap.
            cairo_arc(cr, x + w - r, y + r, r, -PI / 2, PI / 2);
            cairo_arc(cr, x + r, y + r, r, PI / 2, 1.5 * PI);
            cairo_close_path(cr);
            // below(4) picks an index from 0 to 3, and the light colour appears twice in the list,
            // so it comes up twice as often.
            set_colour(cr, colours[rng.below(4)]);
            cairo_fill(cr);
            set_colour(cr, p.field);
            cairo_arc(cr, x + r, y + r, 4, 0, 2 * PI);
            cairo_fill(cr);
            // A wide module skips the next cell so the following module does not overlap it.
            if (wide) {
                x += cell;
            }
        }
    }
}

// A beam of light into a prism, fanned out into its colours.
void prism_run(cairo_t* cr, const Palette& p, const Box& b, Rng& rng) {
    const double cx = b.x + b.w * rng.range(0.40, 0.46), cy = b.y + b.h * 0.52;
    const double s = b.h * 0.42;
    const double hues[] = {0, 30, 55, 120, 200, 265};
    // The six bands start 3 units apart near the prism and fan out to slices 0.16h tall at the
    // right edge; band 5 ends at 1.01h and the clip trims it.
    for (int i = 0; i < 6; ++i) {
        const Rgb c = hsl(hues[i], 0.85, 0.58);
        set_colour(cr, c, 0.92);
        cairo_move_to(cr, cx + s * 0.2, cy - 4 + i * 3.0);
        cairo_line_to(cr, b.x + b.w + 10, b.y + b.h * (0.05 + 0.16 * i));
        cairo_line_to(cr, b.x + b.w + 10, b.y + b.h * (0.05 + 0.16 * (i + 1)));
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    // The incoming beam runs from past the left edge up to the prism's left face.
    set_colour(cr, p.paper);
    cairo_set_line_width(cr, 6.0);
    cairo_move_to(cr, b.x - 10, cy + s * 0.5);
    cairo_line_to(cr, cx - s * 0.25, cy);
    cairo_stroke(cr);
    set_colour(cr, p.light, 0.9);
    // The prism is drawn last and covers the narrow ends of the bands; its apex is at cy-s and its
    // base at cy+0.6s.
    cairo_move_to(cr, cx, cy - s);
    cairo_line_to(cr, cx + s * 0.9, cy + s * 0.6);
    cairo_line_to(cr, cx - s * 0.9, cy + s * 0.6);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    set_colour(cr, p.deep);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
}

}  // namespace

void draw_motif(cairo_t* cr, const Fonts& fonts, const Edition& edition, double x, double y,
                double w, double h) {
    const Palette& p = edition.palette;
    const Box b{x, y, w, h};
    // The seed depends only on the disc, so the same disc always gets the same art.
    Rng rng(0x6b6f727661ull * 31 + static_cast<std::uint64_t>(edition.disc));
    // The clip keeps every motif inside the field, and the matching restore removes the clip and
    // any colour or line state the motif leaves behind.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    set_colour(cr, p.field);
    cairo_paint(cr);
    // Project values with no case, including negative ones, fall through to prism_run.
    switch (edition.project) {
        case 0:
            tidal_atlas(cr, p, b, rng);
            break;
        case 1:
            paper_moons(cr, p, b, rng);
            break;
        case 2:
            signal_garden(cr, p, b, rng);
            break;
        case 3:
            low_orbit(cr, p, b, rng);
            break;
        case 4:
            glass_harbor(cr, p, b, rng);
            break;
        case 5:
            night_bloom(cr, p, b, rng);
            break;
        case 6:
            kinetic_type(cr, fonts, p, b, rng);
            break;
        case 7:
            field_notes(cr, fonts, p, b, rng);
            break;
        case 8:
            echo_chamber(cr, p, b, rng);
            break;
        case 9:
            north_light(cr, p, b, rng);
            break;
        case 10:
            soft_machines(cr, p, b, rng);
            break;
        default:
            prism_run(cr, p, b, rng);
            break;
    }
    cairo_restore(cr);
}

}  // namespace textures
