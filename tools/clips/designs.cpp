// The twelve motion designs. Every moving quantity is a periodic function of the loop phase with
// a whole number of cycles per loop, so the last frame runs seamlessly into the first. Random
// choices come from a fixed seed per design.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>

#include "clips.h"

namespace clips {
namespace {

// Design space: every design draws in these units, and draw_clip_frame scales them to the output
// size.
constexpr double W = CLIP_WIDTH;
constexpr double H = CLIP_HEIGHT;
constexpr double TAU = 2.0 * std::numbers::pi;

// splitmix64: the same sequence on every machine.
class Rng {
public:
    // Each design builds its Rng afresh every frame from a fixed seed, so the k-th draw gives the
    // same value on every frame. Adding, removing or reordering draws moves every shape drawn
    // after that point.
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    double next() {  // [0, 1)
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Keeps the top 53 bits, which a double holds exactly, and scales them by 2^-53, so the
        // result stays below 1.
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }
    // Both ends are included because next() is below 1: whole(1, 2) gives 1 when next() < 0.5 and
    // 2 otherwise.
    int whole(int lo, int hi) { return lo + static_cast<int>(next() * (hi - lo + 1)); }

private:
    std::uint64_t state_;
};

// Per-frame inputs handed to each design. The font and name come from the caller, and the phase
// comes from the frame index.
struct Frame {
    cairo_t* cr;
    const typeset::Font& font;
    std::string_view name;
    double p;   // loop phase, 0 to 1
    double th;  // loop phase in radians
};

// Unpacks a 0xRRGGBB value into cairo's 0 to 1 channels.
void colour(cairo_t* cr, std::uint32_t rgb, double alpha = 1.0) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                          (rgb & 0xFF) / 255.0, alpha);
}

// Paints the whole design area with a top-to-bottom blend, so designs call it first as their
// background.
void vertical_gradient(cairo_t* cr, std::uint32_t top, std::uint32_t bottom) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, H);
    auto stop = [&](double at, std::uint32_t c) {
        cairo_pattern_add_color_stop_rgb(g, at, ((c >> 16) & 0xFF) / 255.0,
                                         ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    };
    stop(0, top);
    stop(1, bottom);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
}

void hsv(cairo_t* cr, double h, double s, double v, double alpha) {
    // Only the fractional part of the hue is used, so 1.3 and 0.3 give the same colour and sums
    // above 1 stay valid.
    h = h - std::floor(h);
    const double i = std::floor(h * 6);
    const double f = h * 6 - i;
    const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    double r = v, g = t, b = p;
    // Selects the sixth of the hue circle, and sector 0 keeps the defaults set above. For h = 0.5,
    // s = 1, v = 1: i = 3 and f = 0, giving r = 0, g = 1, b = 1.
    switch (static_cast<int>(i) % 6) {
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
    default: break;
    }
    cairo_set_source_rgba(cr, r, g, b, alpha);
}

void circle(cairo_t* cr, double x, double y, double r) {
    // A new sub-path stops the arc from being joined to the previous point by a line, so several
    // circles can share one fill.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, TAU);
}

// The project's name centred on `y` (its baseline), with a soft shadow for contrast.
void title(const Frame& f, std::uint32_t ink, std::uint32_t shadow, double size = 64,
           double y = H / 2 + 22, double dx = 0) {
    // Centres the name's measured advance width, then shifts it by dx.
    const double x = (W - f.font.advance(f.name, size)) / 2 + dx;
    // The shadow is drawn first, 3 right and 4 down at 45% opacity, so the ink copy lands on top
    // of it.
    colour(f.cr, shadow, 0.45);
    f.font.fill(f.cr, f.name, size, x + 3, y + 4);
    colour(f.cr, ink);
    f.font.fill(f.cr, f.name, size, x, y);
}

void tidal_atlas(const Frame& f) {
    cairo_t* cr = f.cr;
    vertical_gradient(cr, 0x06182e, 0x0b4d6b);
    Rng rng(0x7A11);
    cairo_set_line_width(cr, 1.6);
    // 22 lines spaced 18 units apart, from y 30 to y 408.
    for (int line = 0; line < 22; ++line) {
        const double base = 30 + line * 18.0;
        const double amp = rng.range(8, 26);
        const double k = rng.range(0.008, 0.02);
        // One or two whole cycles of th, with alternate lines drifting the other way. The second
        // sine term below turns two whole cycles, so both terms repeat exactly after one loop.
        const int cycles = rng.whole(1, 2) * (line % 2 == 0 ? 1 : -1);
        const double phase = rng.range(0, TAU);
        cairo_new_path(cr);
        // Samples every 6 units up to and including the right edge, giving 129 points.
        for (int x = 0; x <= static_cast<int>(W); x += 6) {
            const double y = base + amp * std::sin(k * x + cycles * f.th + phase) +
                             6 * std::sin(0.031 * x - 2 * f.th + line);
            x == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
        }
        // Opacity rises with line index, from 0.25 on the first line to about 0.73 on the last.
        hsv(cr, 0.48 + 0.05 * std::sin(line * 0.7), 0.7, 0.95, 0.25 + 0.5 * line / 22.0);
        cairo_stroke(cr);
    }
    for (int i = 0; i < 60; ++i) {
        const double x = rng.range(0, W);
        const double y = rng.range(0, H);
        // Each sparkle pulses one to three times a loop, and glow spans 0 to 1. Glow sets both the
        // opacity and the radius, which runs from 1.5 to 3.
        const double glow = 0.5 + 0.5 * std::sin(f.th * rng.whole(1, 3) + rng.range(0, TAU));
        colour(cr, 0xbff6ff, 0.2 + 0.6 * glow);
        circle(cr, x, y, 1.5 + 1.5 * glow);
        cairo_fill(cr);
    }
    title(f, 0xe8fbff, 0x021020);
}

void paper_moons(const Frame& f) {
    cairo_t* cr = f.cr;
    vertical_gradient(cr, 0xf3ead8, 0xe2d3b5);
    Rng rng(0x9A9E);
    // The grain takes its random values before the moons do, so the moons' positions depend on
    // these 900 iterations of draws staying as they are.
    for (int i = 0; i < 900; ++i) {  // paper grain, fixed
        colour(cr, 0x8a7550, rng.range(0.04, 0.12));
        cairo_rectangle(cr, rng.range(0, W), rng.range(0, H), 1.5, 1.5);
        cairo_fill(cr);
    }
    const std::uint32_t tones[] = {0xd9a441, 0xc4573a, 0x33566e, 0x7d8f69, 0xe8c37a};
    for (int i = 0; i < 9; ++i) {
        const double cx = rng.range(80, W - 80);
        const double cy = rng.range(60, H - 60);
        const double ax = rng.range(30, 90);
        const double ay = rng.range(20, 60);
        const int fx = rng.whole(1, 2);
        const int fy = rng.whole(1, 3);
        const double r = rng.range(26, 62);
        // fx of 1 or 2 and fy of 1 to 3 give closed orbits that return to their start each loop.
        const double x = cx + ax * std::sin(fx * f.th + i);
        const double y = cy + ay * std::cos(fy * f.th + 2 * i);
        // A translucent disc offset by (6, 8) forms the moon's cast shadow.
        colour(cr, 0x5a4630, 0.18);
        circle(cr, x + 6, y + 8, r);
        cairo_fill(cr);
        colour(cr, tones[i % 5]);
        circle(cr, x, y, r);
        cairo_fill(cr);
        // The crescent's shadow sweeps across once per loop.
        cairo_save(cr);
        circle(cr, x, y, r);
        // Clipping to the moon keeps the covering disc inside it, and the save and restore drop
        // the clip before the next moon.
        cairo_clip(cr);
        colour(cr, 0xf3ead8, 0.85);
        // The cover disc swings 1.6 radii either side of the centre with cos(th), so it crosses
        // the moon and back once per loop.
        circle(cr, x + r * 1.6 * std::cos(f.th + i * 0.7), y - r * 0.3, r);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    title(f, 0x2b2118, 0xffffff);
}

void signal_garden(const Frame& f) {
    cairo_t* cr = f.cr;
    vertical_gradient(cr, 0x0a1f14, 0x14402a);
    Rng rng(0x516A);
    for (int ring = 0; ring < 4; ++ring) {  // radar pulses from the ground
        // Each ring grows twice per loop, and the four rings are a quarter apart. For p = 0.6,
        // ring 1 gives fmod(1.45, 1) = 0.45.
        const double t = std::fmod(f.p * 2 + ring / 4.0, 1.0);
        cairo_set_line_width(cr, 2.0);
        // Opacity reaches 0 as t nears 1, which hides the jump back to the smallest radius.
        colour(cr, 0x9dffb0, 0.35 * (1 - t));
        // Centred 20 units below the bottom edge, with radii from 40 to 560.
        circle(cr, W / 2, H + 20, 40 + t * 520);
        cairo_stroke(cr);
    }
    for (int i = 0; i < 46; ++i) {
        const double x0 = rng.range(10, W - 10);
        const double height = rng.range(90, 330);
        const double sway = rng.range(10, 40) * std::sin(f.th * rng.whole(1, 2) + rng.range(0, TAU));
        const double tx = x0 + sway, ty = H - height;
        cairo_set_line_width(cr, 2.2);
        colour(cr, 0x3fbf6a, 0.8);
        cairo_move_to(cr, x0, H);
        // The stem leaves the ground vertically and bends toward its swaying tip.
        cairo_curve_to(cr, x0, H - height * 0.4, tx - sway * 0.3, ty + height * 0.3, tx, ty);
        cairo_stroke(cr);
        // Tips pulse three times a loop, each offset by its index.
        const double pulse = 0.5 + 0.5 * std::sin(3 * f.th + i * 0.9);
        // The hue steps through five values, from 0.28 to 0.376, by index.
        hsv(cr, 0.28 + 0.12 * (i % 5) / 5.0, 0.6, 1.0, 0.6 + 0.4 * pulse);
        circle(cr, tx, ty, 3 + 5 * pulse);
        cairo_fill(cr);
    }
    title(f, 0xeaffef, 0x03140a);
}

void low_orbit(const Frame& f) {
    cairo_t* cr = f.cr;
    colour(cr, 0x03040c);
    cairo_paint(cr);
    Rng rng(0x10B1);
    for (int i = 0; i < 160; ++i) {
        const double tw = 0.5 + 0.5 * std::sin(f.th * rng.whole(1, 4) + rng.range(0, TAU));
        // Part of each star's opacity comes from a fixed draw, so stars differ in brightness as
        // well as in twinkle rate.
        colour(cr, 0xffffff, 0.15 + 0.6 * tw * rng.next());
        circle(cr, rng.range(0, W), rng.range(0, H), rng.range(0.5, 1.6));
        cairo_fill(cr);
    }
    const double px = 200, py = 320;
    // The gradient's inner circle sits up and to the left of the planet's centre, which puts the
    // bright side there.
    cairo_pattern_t* g = cairo_pattern_create_radial(px - 60, py - 70, 20, px, py, 170);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.45, 0.65, 1.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.05, 0.1, 0.3);
    cairo_set_source(cr, g);
    circle(cr, px, py, 170);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    for (int o = 0; o < 5; ++o) {
        const double rx = 230 + o * 70, ry = 60 + o * 22, tilt = -0.25 + o * 0.05;
        cairo_save(cr);
        cairo_translate(cr, px, py);
        cairo_rotate(cr, tilt);
        // Scaling a unit circle draws the ellipse. Restoring before the stroke keeps the 1-unit
        // line width unscaled, and the path survives the restore.
        cairo_scale(cr, rx, ry);
        circle(cr, 0, 0, 1);
        cairo_restore(cr);
        cairo_set_line_width(cr, 1);
        colour(cr, 0x8fb4ff, 0.3);
        cairo_stroke(cr);
        for (int s = 0; s < 3; ++s) {
            // Orbit o turns 5 - o whole times a loop, with odd orbits turning backwards. Its three
            // satellites sit 120 degrees apart, so orbit 0 makes 5 turns and orbit 4 makes one.
            const double a = (o % 2 ? -1 : 1) * (5 - o) * f.th + s * TAU / 3 + o;
            const double ex = rx * std::cos(a), ey = ry * std::sin(a);
            // Rotates the ellipse point by the orbit's tilt so each satellite rides its drawn
            // ellipse.
            const double x = px + ex * std::cos(tilt) - ey * std::sin(tilt);
            const double y = py + ex * std::sin(tilt) + ey * std::cos(tilt);
            colour(cr, s == 0 ? 0xffd27a : 0xdfe9ff);
            circle(cr, x, y, s == 0 ? 5 : 3);
            cairo_fill(cr);
        }
    }
    title(f, 0xf2f6ff, 0x000000, 64, 150);
}

void glass_harbor(const Frame& f) {
    cairo_t* cr = f.cr;
    vertical_gradient(cr, 0x9ad7e8, 0x1e5f7a);
    colour(cr, 0x0d3a4f, 0.6);
    // The water starts at 0.68 of the height; the rectangle runs past the bottom edge and is cut
    // off there.
    cairo_rectangle(cr, 0, H * 0.68, W, H);
    cairo_fill(cr);
    for (int i = 0; i < 26; ++i) {  // shimmer on the water
        const double y = H * 0.7 + i * 5.0;
        // Strips lie 5 units apart from 0.7 of the height, each 6 units wider than the last. They
        // swing 260 units either side of centre once a loop.
        const double x = W / 2 + 260 * std::sin(f.th + i * 0.8);
        colour(cr, 0xd8f6ff, 0.25);
        cairo_rectangle(cr, x - 40 - i * 3, y, 80 + i * 6, 1.5);
        cairo_fill(cr);
    }
    Rng rng(0x6A55);
    for (int i = 0; i < 11; ++i) {
        const double x = rng.range(40, W - 40), y = rng.range(40, H * 0.7);
        const double w = rng.range(60, 160), h = rng.range(80, 200);
        cairo_save(cr);
        cairo_translate(cr, x, y + 12 * std::sin(f.th + i));
        // Only panes with i % 3 == 0 spin, once a loop, in a direction set by i % 2; the rest keep
        // a fixed random tilt. The random tilt is drawn for every pane, which keeps the sequence
        // aligned.
        cairo_rotate(cr, (i % 2 ? 1 : -1) * f.th * (i % 3 == 0 ? 1 : 0) + rng.range(-0.4, 0.4));
        cairo_rectangle(cr, -w / 2, -h / 2, w, h);
        hsv(cr, 0.52 + rng.range(-0.05, 0.05), 0.35, 1.0, 0.22);
        // Keeps the rectangle for the outline stroke.
        cairo_fill_preserve(cr);
        colour(cr, 0xffffff, 0.55);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    title(f, 0xffffff, 0x0a2a38);
}

void night_bloom(const Frame& f) {
    cairo_t* cr = f.cr;
    vertical_gradient(cr, 0x12041e, 0x2c0a33);
    for (int layer = 0; layer < 4; ++layer) {
        // k runs 3, 5, 7 and 9. |cos(k a / 2)| repeats every 2 pi / k, which gives k petals.
        const int k = 3 + layer * 2;
        const double scale = 200 - layer * 38;
        // Turning by th / k moves a layer exactly one petal spacing per loop, so the shape matches
        // at the loop's end. Alternate layers turn the other way.
        const double rot = (layer % 2 ? -1 : 1) * f.th / k + layer * 0.3;
        cairo_new_path(cr);
        // 721 samples, where the last repeats the first angle before the path is closed.
        for (int s = 0; s <= 720; ++s) {
            const double a = s * TAU / 720;
            const double r = scale * (0.35 + 0.65 * std::abs(std::cos(k * a / 2))) *
                             (0.92 + 0.08 * std::sin(2 * f.th + layer));
            const double x = W / 2 + r * std::cos(a + rot), y = H / 2 + r * std::sin(a + rot);
            s == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
        }
        cairo_close_path(cr);
        hsv(cr, 0.86 + 0.04 * layer, 0.75 - 0.1 * layer, 0.9, 0.28);
        cairo_fill(cr);
    }
    Rng rng(0xB100);
    for (int i = 0; i < 70; ++i) {
        // Particles orbit once a loop, alternately clockwise, on ellipses flattened to 0.6 of
        // their width.
        const double a = rng.range(0, TAU) + f.th * (i % 2 ? 1 : -1);
        const double r = rng.range(120, 380);
        const double pulse = 0.5 + 0.5 * std::sin(2 * f.th + i);
        colour(cr, 0xffb3f0, 0.3 + 0.5 * pulse);
        circle(cr, W / 2 + r * std::cos(a), H / 2 + 0.6 * r * std::sin(a), 1 + 2 * pulse);
        cairo_fill(cr);
    }
    title(f, 0xfff0fb, 0x12041e);
}

void kinetic_type(const Frame& f) {
    cairo_t* cr = f.cr;
    colour(cr, 0xffd400);
    cairo_paint(cr);
    const double size = 46;
    // One tile is the name's width plus a 40-unit gap.
    const double unit = f.font.advance(f.name, size) + 40;
    for (int row = 0; row < 10; ++row) {
        const double y = 40 + row * 46.0;
        // Each row travels a whole number of name widths per loop.
        const double shift = std::fmod(f.p * unit * (row % 3 + 1), unit);
        // Starts are at most 0, so the first copy always covers the left edge. Odd rows move right
        // and even rows move left.
        const double start = (row % 2 ? shift - unit : -shift);
        // Odd rows are drawn darker than even rows.
        colour(cr, 0x111111, row % 2 ? 0.85 : 0.25);
        for (double x = start; x < W; x += unit) {
            f.font.fill(cr, f.name, size, x, y);
        }
    }
    // The band's height runs from 90 to 130 twice a loop, and the large name below grows with it.
    const double band = 110 + 20 * std::sin(2 * f.th);
    colour(cr, 0x111111);
    cairo_rectangle(cr, 0, H / 2 - band / 2, W, band);
    cairo_fill(cr);
    const double size_big = 72 + 6 * std::sin(2 * f.th);
    const double x = (W - f.font.advance(f.name, size_big)) / 2;
    colour(cr, 0xffd400);
    // The baseline sits 0.36 of the size below the band's centre, which places the name within the
    // band.
    f.font.fill(cr, f.name, size_big, x, H / 2 + size_big * 0.36);
}

void field_notes(const Frame& f) {
    cairo_t* cr = f.cr;
    colour(cr, 0xf7f4ea);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1);
    // Rules every 24 units, followed by a margin line at x = 70.
    for (double y = 24; y < H; y += 24) {
        colour(cr, 0x9bb7d4, 0.5);
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, W, y);
        cairo_stroke(cr);
    }
    colour(cr, 0xe07a7a, 0.6);
    cairo_move_to(cr, 70, 0);
    cairo_line_to(cr, 70, H);
    cairo_stroke(cr);
    // Particles drift along closed curves of a smooth field; each draws a short fading trail.
    Rng rng(0xF1E1D);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 260; ++i) {
        const double cx = rng.range(0, W), cy = rng.range(0, H);
        const double r1 = rng.range(20, 70), r2 = rng.range(5, 25);
        const int k = rng.whole(1, 2);
        const double ph = rng.range(0, TAU);
        // Every th term has a whole multiplier (k, 3, 2 or 1), so each curve closes over 2 pi and
        // every particle returns to its start.
        auto at = [&](double th, double& x, double& y) {
            x = cx + r1 * std::cos(k * th + ph) + r2 * std::cos(3 * th + ph * 2) +
                14 * std::sin(cy * 0.02 + th);
            y = cy + r1 * 0.6 * std::sin(k * th + ph) + r2 * std::sin(2 * th + ph);
        };
        double px, py;
        at(f.th, px, py);
        // Eight trail segments step back 0.025 rad each. Opacity falls from about 0.49 to 0.06,
        // and width falls from 2.0 to 0.6.
        for (int t = 1; t <= 8; ++t) {
            double x, y;
            at(f.th - t * 0.025, x, y);
            // Every seventh particle uses the second colour.
            colour(cr, i % 7 == 0 ? 0xc0392b : 0x25476b, 0.55 * (1 - t / 9.0));
            cairo_set_line_width(cr, 2.2 - t * 0.2);
            cairo_move_to(cr, px, py);
            cairo_line_to(cr, x, y);
            cairo_stroke(cr);
            // Each segment starts where the previous one ended.
            px = x;
            py = y;
        }
    }
    title(f, 0x1b2a3a, 0xffffff);
}

void echo_chamber(const Frame& f) {
    cairo_t* cr = f.cr;
    colour(cr, 0x160b06);
    cairo_paint(cr);
    const double sources[3][2] = {{190, 150}, {580, 120}, {400, 330}};
    for (int s = 0; s < 3; ++s) {
        for (int ring = 0; ring < 9; ++ring) {
            // Each source sends three waves per loop through nine rings a ninth apart, and each
            // source is a third out of step. t sets a radius of 8 to 368, a width of 6 to 1 and a
            // fading opacity.
            const double t = std::fmod(f.p * 3 + ring / 9.0 + s / 3.0, 1.0);
            cairo_set_line_width(cr, 1 + 5 * (1 - t));
            hsv(cr, 0.03 + 0.06 * s, 0.85, 1.0, 0.55 * (1 - t));
            circle(cr, sources[s][0], sources[s][1], 8 + t * 360);
            cairo_stroke(cr);
        }
        colour(cr, 0xffc080);
        // Source dots pulse three times a loop.
        circle(cr, sources[s][0], sources[s][1], 6 + 2 * std::sin(3 * f.th + s));
        cairo_fill(cr);
    }
    title(f, 0xfff1e6, 0x000000);
}

void north_light(const Frame& f) {
    cairo_t* cr = f.cr;
    vertical_gradient(cr, 0x020617, 0x10233d);
    Rng rng(0x9047);
    // Stars take no phase, so they stay still; they fill the upper 70% of the sky.
    for (int i = 0; i < 120; ++i) {
        colour(cr, 0xffffff, rng.range(0.2, 0.8));
        circle(cr, rng.range(0, W), rng.range(0, H * 0.7), rng.range(0.4, 1.3));
        cairo_fill(cr);
    }
    // Curtains: vertical strokes along a band that waves through the sky.
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    // Additive blending, set above, lets overlapping strips brighten each other.
    for (int band = 0; band < 3; ++band) {
        for (int x = 0; x < static_cast<int>(W); x += 3) {
            // The band's centre line moves with th once a loop and with -2 th twice; its strips
            // are 3 units wide.
            const double y = 120 + band * 40 + 40 * std::sin(x * 0.008 + f.th + band) +
                             18 * std::sin(x * 0.021 - 2 * f.th);
            const double len = 80 + 50 * std::sin(x * 0.013 + 3 * f.th + band * 2);
            cairo_pattern_t* g = cairo_pattern_create_linear(0, y - len, 0, y);
            // Band 1 takes the first colour set below, and the other bands take the second; hue is
            // only compared with 0.5.
            const double hue = band == 1 ? 0.8 : 0.38;
            const double a = 0.10 + 0.08 * std::sin(x * 0.05 + 2 * f.th);
            // Fully transparent at the top, so each strip fades upward from its base.
            cairo_pattern_add_color_stop_rgba(g, 0, 0.3, 0.1, 0.6, 0);
            cairo_pattern_add_color_stop_rgba(g, 1, hue > 0.5 ? 0.6 : 0.2, hue > 0.5 ? 0.3 : 1.0,
                                              hue > 0.5 ? 0.9 : 0.5, a);
            cairo_set_source(cr, g);
            cairo_rectangle(cr, x, y - len, 3, len);
            cairo_fill(cr);
            cairo_pattern_destroy(g);
        }
    }
    // Returns to normal blending for the ridge and the title.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    colour(cr, 0x050b14);
    cairo_move_to(cr, 0, H);
    for (int x = 0; x <= static_cast<int>(W); x += 32) {
        // A fixed ridge sampled every 32 units and closed along the bottom edge.
        cairo_line_to(cr, x, H - 70 - 40 * std::abs(std::sin(x * 0.011)) - 25 * std::sin(x * 0.037));
    }
    cairo_line_to(cr, W, H);
    cairo_close_path(cr);
    cairo_fill(cr);
    title(f, 0xeafff4, 0x020617, 64, H - 40);
}

void gear(cairo_t* cr, double x, double y, double r, int teeth, double angle) {
    cairo_new_path(cr);
    // Four vertices per tooth: two at the tip radius, then two at 0.84 r. So 24 teeth give 96
    // vertices, 3.75 degrees apart.
    for (int i = 0; i < teeth * 4; ++i) {
        const double a = angle + i * TAU / (teeth * 4);
        const double rr = (i % 4 < 2) ? r : r * 0.84;
        cairo_line_to(cr, x + rr * std::cos(a), y + rr * std::sin(a));
    }
    cairo_close_path(cr);
    circle(cr, x, y, r * 0.3);
    // Even-odd filling makes the hub circle a hole. Resetting to winding afterwards keeps later
    // fills unaffected.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void soft_machines(const Frame& f) {
    cairo_t* cr = f.cr;
    vertical_gradient(cr, 0xfde2e4, 0xcde4f7);
    Rng rng(0x50F7);
    for (int i = 0; i < 7; ++i) {  // soft blobs
        const double x = rng.range(0, W) + 60 * std::sin(f.th + i);
        const double y = rng.range(0, H) + 40 * std::cos(2 * f.th + i);
        const double r = rng.range(70, 150);
        cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, r);
        const double hue = rng.next();
        // A fixed draw per blob sets its tint; the centre is 60% opaque and the edge is
        // transparent.
        const double cr_ = 0.75 + 0.25 * std::sin(TAU * hue);
        cairo_pattern_add_color_stop_rgba(g, 0, cr_, 0.8, 1 - cr_ * 0.5, 0.6);
        cairo_pattern_add_color_stop_rgba(g, 1, cr_, 0.8, 1 - cr_ * 0.5, 0);
        cairo_set_source(cr, g);
        circle(cr, x, y, r);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
    // Meshing gears: 24, 12 and 16 teeth turn 1, -2 and 1.5 times a loop; whole loops of the
    // tooth pattern keep the loop seamless.
    colour(cr, 0x6c7a99, 0.85);
    gear(cr, 250, 220, 110, 24, f.th);
    colour(cr, 0xe98a9b, 0.9);
    // Centres sit 0.92 of the radii sum apart so the teeth overlap, giving x = 250 + 101.2 + 50.6
    // = 401.8. The TAU / 24 offset is half a tooth pitch of this 12-tooth gear.
    gear(cr, 250 + 110 * 0.92 + 55 * 0.92, 220, 55, 12, -2 * f.th + TAU / 24);
    colour(cr, 0x8fc1a9, 0.9);
    // Centre at x = 519.56, which is 117.76 from the middle gear, again 0.92 of 55 + 73.
    gear(cr, 250 + 110 * 0.92 + 55 * 1.84 + 73 * 0.92, 220, 73, 16, 1.5 * f.th);
    title(f, 0x2f3550, 0xffffff, 64, 380);
}

void prism_run(const Frame& f) {
    cairo_t* cr = f.cr;
    colour(cr, 0x08080c);
    cairo_paint(cr);
    const double cx = W / 2, cy = 190;
    cairo_set_line_width(cr, 5);
    colour(cr, 0xffffff, 0.9);
    cairo_move_to(cr, 0, cy + 60);
    cairo_line_to(cr, cx - 40, cy + 10);
    cairo_stroke(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    for (int b = 0; b < 7; ++b) {
        // Beam 3 is the centre, and the spacing per step swings from 16 to 28 units once a loop.
        // End points lie 4 spacings per step above or below it, so at th = 0 beam 0 ends at y =
        // 190 + 40 - 264 = -34, above the top edge.
        const double spread = (b - 3) * (22 + 6 * std::sin(f.th));
        cairo_move_to(cr, cx + 40, cy + 5);
        cairo_line_to(cr, W + 10, cy + 40 + spread * 4);
        hsv(cr, b / 7.0, 0.9, 1.0, 0.5);
        cairo_set_line_width(cr, 14);
        cairo_stroke(cr);
        // Pulses run along each beam, three per loop.
        const double dashes[] = {18, 40};
        // The dash period is 18 + 40 = 58 units. The offset wraps within one period, and the
        // factor 3 * 2 moves the pulses a whole number of periods per loop.
        cairo_set_dash(cr, dashes, 2, -std::fmod(f.p * 3 * 58 * 2, 58));
        cairo_move_to(cr, cx + 40, cy + 5);
        cairo_line_to(cr, W + 10, cy + 40 + spread * 4);
        hsv(cr, b / 7.0, 0.4, 1.0, 0.6);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        // Clears the dash so the next beam's wide stroke and the prism outline are solid.
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // The prism rocks slightly, once a loop.
    cairo_rotate(cr, 0.08 * std::sin(f.th));
    cairo_move_to(cr, 0, -90);
    cairo_line_to(cr, 80, 60);
    cairo_line_to(cr, -80, 60);
    cairo_close_path(cr);
    colour(cr, 0x9fd8ff, 0.25);
    cairo_fill_preserve(cr);
    colour(cr, 0xffffff, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_restore(cr);
    title(f, 0xffffff, 0x000000, 64, 370);
}

using Design = void (*)(const Frame&);
// Order must match ClipSpec::index: entry i draws the spec whose index is i.
constexpr Design DESIGNS[] = {tidal_atlas,  paper_moons, signal_garden, low_orbit,
                              glass_harbor, night_bloom, kinetic_type,  field_notes,
                              echo_chamber, north_light, soft_machines, prism_run};

}  // namespace

void draw_clip_frame(cairo_t* cr, const ClipSpec& spec, const typeset::Font& font, int frame,
                     int frames, int width, int height) {
    // Save and restore keep the scale out of the caller's context; for 384 x 216 the scale is 0.5.
    cairo_save(cr);
    cairo_scale(cr, width / W, height / H);
    // Frame 105 of 210 gives p = 0.5 and th = pi, and a frame equal to frames wraps to 0. frames
    // must be nonzero for the modulo.
    const double p = static_cast<double>(frame % frames) / frames;
    const Frame f{.cr = cr, .font = font, .name = spec.name, .p = p, .th = TAU * p};
    // Indices past 11 wrap round the table.
    DESIGNS[spec.index % 12](f);
    cairo_restore(cr);
}

}  // namespace clips
