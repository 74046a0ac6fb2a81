// The clamp plate: turned steel rings, the pressed ring and rolled edge shaded in, and a ring of
// type printed around the outer face.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "design.h"

#include <textures/noise.h>
#include <textures/shared_maps.h>

namespace textures {

namespace {

constexpr double PI = 3.14159265358979323846;

// Radii as fractions of the plate's: the centre hole, the pressed ring, the rolled edge.
constexpr float HOLE = 0.03f / 0.165f, RING_IN = 0.075f / 0.165f, RING_OUT = 0.11f / 0.165f;
// The radius where the rolled edge starts to darken; tone fades the darkening in from here to the
// rim at r = 1.
constexpr float EDGE = 0.965f;

float smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A Gaussian bump that peaks at 1 where r equals at and falls to e^-1, about 0.37, at r = at ±
// width.
float line(float r, float at, float width) {
    const float d = (r - at) / width;
    return std::exp(-d * d);
}

// Grey level of the steel at radius r (0 at the centre, 1 at the rim): a base near 0.9 with fine
// turned rings from noise and a sine of 140 cycles across the radius, a lift inside the pressed
// ring, narrow bands at the ring's two edges, the darkening edge, and a dark line just outside the
// hole. Inside the hole the level is a flat 0.22.
float tone(float r) {
    float t = 0.90f + 0.022f * line_noise(r * 260.0f, 17u) +
              0.010f * std::sin(r * 2.0f * 3.14159265f * 140.0f);
    if (r > RING_IN && r < RING_OUT) {
        t += 0.03f;
    }
    t -= 0.16f * line(r, RING_IN, 0.006f) - 0.08f * line(r, RING_OUT, 0.006f);
    t -= 0.22f * smoothstep(EDGE, 1.0f, r);
    t -= 0.25f * line(r, HOLE + 0.012f, 0.01f);
    if (r < HOLE) {
        t = 0.22f;
    }
    return std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

Image make_clamp(const Fonts& fonts, int size) {
    struct SurfaceRelease {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    struct ContextRelease {
        void operator()(cairo_t* c) const { cairo_destroy(c); }
    };
    std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size));
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const float half = static_cast<float>(size) / 2.0f;
    for (int y = 0; y < size; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < size; ++x) {
            // Maps pixel centres to −1..1 across the plate, so r = 1 touches the picture's edges;
            // in a 1024 picture, x = 511 gives dx ≈ −0.001.
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            const float t = tone(std::sqrt(dx * dx + dy * dy));
            const auto g = static_cast<std::uint32_t>(to_byte(t));
            // Blue is raised 2% above green and red, which tints the grey slightly blue.
            const auto b = static_cast<std::uint32_t>(to_byte(t * 1.02f));
            row[x] = 0xff000000u | g << 16 | g << 8 | b;
        }
    }
    // Cairo must be told about pixels written directly into its memory before it draws on the
    // surface.
    cairo_surface_mark_dirty(surface.get());

    std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(surface.get()));
    cairo_t* c = cr.get();
    cairo_translate(c, half, half);
    cairo_scale(c, half / 512.0, half / 512.0);  // drawn in units of a 1024 plate
    cairo_set_source_rgb(c, 0.2, 0.2, 0.22);
    // Tick marks on the inner edge of the outer face, every sixth one long.
    cairo_set_line_width(c, 2.0);
    // 120 ticks, 3° apart; for i % 6 == 0, every sixth tick reaches out to 0.74 instead of 0.725.
    for (int i = 0; i < 120; ++i) {
        const double a = 2 * PI * i / 120.0;
        const double r0 = 0.705 * 512, r1 = (i % 6 == 0 ? 0.74 : 0.725) * 512;
        cairo_move_to(c, r0 * std::cos(a), r0 * std::sin(a));
        cairo_line_to(c, r1 * std::cos(a), r1 * std::sin(a));
    }
    // All ticks share one path, so a single stroke draws them.
    cairo_stroke(c);
    // The type, one glyph at a time around the circle, upright at the top, read clockwise,
    // spaced out evenly so the repeats close the ring.
    const std::string unit = "KORVA  \u00b7  KORVA.IO  \u00b7  ";
    const double type_size = 40, radius = 0.79 * 512;
    const double circumference = 2 * PI * radius;
    std::vector<std::string> glyphs;
    // Splits the UTF-8 text into characters: bytes of the form 10xxxxxx continue the previous
    // character, so the middle dot's two bytes stay together.
    for (std::size_t i = 0; i < unit.size();) {
        std::size_t n = 1;
        while (i + n < unit.size() && (static_cast<unsigned char>(unit[i + n]) & 0xc0u) == 0x80u) {
            ++n;
        }
        glyphs.push_back(unit.substr(i, n));
        i += n;
    }
    double unit_length = 0;
    for (const std::string& g : glyphs) {
        unit_length += fonts.heavy.advance(g, type_size);
    }
    // The whole number of repeats that fits the circumference, at least one; spread then stretches
    // each advance so the repeats fill it exactly. For example, a circumference of 2540 and a unit
    // of 600 give 4 repeats and spread ≈ 1.058.
    const int repeats = std::max(1, static_cast<int>(circumference / unit_length));
    const double spread = circumference / (unit_length * repeats);
    double along = 0;
    for (int k = 0; k < repeats; ++k) {
        for (const std::string& g : glyphs) {
            const double advance = fonts.heavy.advance(g, type_size);
            cairo_save(c);
            // Rotates to the glyph's centre angle (arc length over radius), then draws the glyph
            // centred on x with its baseline at −radius, the top of the circle, so each glyph
            // stands upright as the rotation carries it round.
            cairo_rotate(c, (along + advance * spread / 2) / radius);
            fonts.heavy.fill(c, g, type_size, -advance / 2, -radius);
            cairo_restore(c);
            along += advance * spread;
        }
    }
    fill_korva_mark(c, fonts, 0, -0.31 * 512, 0.055 * 512, 0);
    // Destroying the context here ends all drawing before the surface is flushed and read back.
    cr.reset();

    // Flushing makes Cairo's drawing visible in data before the words are read.
    cairo_surface_flush(surface.get());
    Image out(size, size, 3);
    for (int y = 0; y < size; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < size; ++x) {
            std::uint8_t* o = out.at(x, y);
            // Unpacks red, green and blue from each RGB24 word into the 3-channel image.
            o[0] = static_cast<std::uint8_t>(row[x] >> 16);
            o[1] = static_cast<std::uint8_t>(row[x] >> 8);
            o[2] = static_cast<std::uint8_t>(row[x]);
        }
    }
    return out;
}

}  // namespace textures
