/*
 * Computes, on the CPU and in 32-bit floats, how much of one sample point an encoded glyph covers.
 * It reads the glyph's band words and curve texels, then turns the coverages into a grey image and
 * a PNG file. glyph_coverage picks one horizontal and one vertical band from the sample's
 * position. It runs a ray pass along x over the first band and one along y over the second, then
 * blends the two signed results by how close each pass's crossings came to the sample. draw_glyph
 * calls it once per pixel centre inside an instance's rectangle. write_png quantises the finished
 * image row by row.
 */
#include "coverage_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include <png.h>

namespace glyphs::testing {

namespace {

float saturate(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Yields 1 for any value with the sign bit set, including -0, and 0 otherwise. The three bits
// taken from the curve's points form the table index used below.
std::uint32_t sign_bit(float v) {
    return std::bit_cast<std::uint32_t>(v) >> 31;
}

// coverage sums the signed crossings of one pass. weight keeps the largest closeness, from 0 to 1,
// of any crossing to the sample.
struct Pass {
    float coverage = 0;
    float weight = 0;
};

// One pass along rays parallel to axis `a` (0: x, the horizontal pass; 1: y, the vertical
// pass); `o` is the other axis, whose signs pick the crossing roots.
Pass run_pass(std::span<const std::uint32_t> words, std::span<const Texel> curves,
              std::uint32_t location, std::uint32_t header, Vec2 p, Vec2 ppe, int a,
              float first_sign) {
    const int o = 1 - a;
    Pass pass;
    // Each band header is two words at location + header: the number of curves in the band, then
    // the offset of its curve list from location.
    const std::uint32_t count = words[location + header];
    const std::uint32_t offset = words[location + header + 1];
    for (std::uint32_t i = 0; i < count; ++i) {
        // A list entry indexes the curve's first texel. That texel holds the start and control
        // points, and the next texel's first two floats hold the end point, which is also the next
        // curve's start.
        const std::uint32_t t = words[location + offset + i];
        const Texel& c0 = curves[t];
        const Texel& c1 = curves[t + 1];
        const Vec2 p0{c0[0] - p[0], c0[1] - p[1]};
        const Vec2 p1{c0[2] - p[0], c0[3] - p[1]};
        const Vec2 p2{c1[0] - p[0], c1[1] - p[1]};
        // The loop stops rather than skipping. This relies on the band's list running from the
        // curve furthest along `a` downwards, as the encoder's ordering gives, so once a curve
        // ends more than half a pixel behind the sample, every later one does too.
        if (std::max({p0[a], p1[a], p2[a]}) * ppe[a] < -0.5f) {
            break;
        }
        // The signs of the three control points along the other axis give an index from 0 to 7. It
        // is shifted into the constant, and bits 0 and 8 then say whether the first and the second
        // root count as crossings.
        const std::uint32_t shift = sign_bit(p0[o]) + 2 * sign_bit(p1[o]) + 4 * sign_bit(p2[o]);
        const std::uint32_t code = (0x2E74u >> shift) & 0x0101u;
        if (code == 0) {
            continue;
        }
        // With these, the curve is B(t) = p0 - 2 qb t + qa t², so each crossing of the ray solves
        // qa t² - 2 qb t + p0 = 0 on axis o.
        const Vec2 qa{p0[0] - 2.0f * p1[0] + p2[0], p0[1] - 2.0f * p1[1] + p2[1]};
        const Vec2 qb{p0[0] - p1[0], p0[1] - p1[1]};
        float t1, t2;
        // When qa[o] is near zero, the curve is almost linear along o and both roots collapse to
        // the linear solution t = p0 / (2 qb).
        if (std::abs(qa[o]) < 1.0f / 65536.0f) {
            t1 = t2 = p0[o] * 0.5f / qb[o];
        } else {
            // A negative discriminant from rounding is clamped to zero, giving a double root
            // instead of NaN.
            const float d = std::sqrt(std::max(qb[o] * qb[o] - qa[o] * p0[o], 0.0f));
            t1 = (qb[o] - d) / qa[o];
            t2 = (qb[o] + d) / qa[o];
        }
        // Horner form of B(t) along the ray axis, scaled to pixels: the signed distance from the
        // sample to the crossing.
        const float r1 = ((qa[a] * t1 - 2.0f * qb[a]) * t1 + p0[a]) * ppe[a];
        const float r2 = ((qa[a] * t2 - 2.0f * qb[a]) * t2 + p0[a]) * ppe[a];
        if (code & 0x0001u) {
            // saturate(r + 0.5) is the part of a one-pixel box around the sample past the
            // crossing. For example, r = 0 gives 0.5 and r = 0.7 gives 1.
            pass.coverage += first_sign * saturate(r1 + 0.5f);
            // The weight falls from 1 at the sample to 0 half a pixel away, so only crossings near
            // the sample make a pass's result count in the blend.
            pass.weight = std::max(pass.weight, saturate(1.0f - 2.0f * std::abs(r1)));
        }
        if (code & 0x0100u) {
            pass.coverage -= first_sign * saturate(r2 + 0.5f);
            pass.weight = std::max(pass.weight, saturate(1.0f - 2.0f * std::abs(r2)));
        }
    }
    return pass;
}

}  // namespace

float glyph_coverage(std::span<const std::uint32_t> words, std::span<const Texel> curves,
                     const GlyphInstance& glyph, Vec2 p, Vec2 ems_per_pixel) {
    // ppe is pixels per glyph unit along each axis. It converts the distances found in glyph space
    // into pixels.
    const Vec2 ppe{1.0f / ems_per_pixel[0], 1.0f / ems_per_pixel[1]};
    const std::uint32_t location = glyph.data[1];
    const auto last_v = static_cast<std::int32_t>(glyph.data[2]);
    const auto last_h = static_cast<std::int32_t>(glyph.data[3]);
    // Truncation toward zero, then the clamp into the band range.
    const auto bx =
        std::clamp(static_cast<std::int32_t>(p[0] * glyph.bands[0] + glyph.bands[2]), 0, last_v);
    const auto by =
        std::clamp(static_cast<std::int32_t>(p[1] * glyph.bands[1] + glyph.bands[3]), 0, last_h);
    const Pass h =
        run_pass(words, curves, location, 2 * static_cast<std::uint32_t>(by), p, ppe, 0, 1.0f);
    // Vertical-band headers follow the last_h + 1 horizontal ones. For example, with last_h = 1
    // and bx = 0, the vertical header starts at word 2 × 2 = 4.
    const Pass v = run_pass(words, curves, location,
                            2 * static_cast<std::uint32_t>(last_h + 1 + bx), p, ppe, 1, -1.0f);
    // The denominator floor of 1/65536 keeps the division finite when neither pass has a crossing
    // near the sample.
    const float blended = std::abs(h.coverage * h.weight + v.coverage * v.weight) /
                          std::max(h.weight + v.weight, 1.0f / 65536.0f);
    // Far inside a shape both weights are 0, so blended is 0. The min term then supplies the
    // interior coverage: with both passes at ±1 the result is 1.
    return saturate(std::max(blended, std::min(std::abs(h.coverage), std::abs(v.coverage))));
}

void draw_glyph(CoverageImage& image, std::span<const std::uint32_t> band_words,
                std::span<const Texel> curves, const GlyphInstance& glyph) {
    const auto [x, y, w, h] = glyph.rect;
    // Glyph units per pixel. For example, a uv span of 1.25 across a 10-pixel-wide rectangle gives
    // 0.125.
    const Vec2 ems_per_pixel{std::abs(glyph.uv[2] - glyph.uv[0]) / w,
                             std::abs(glyph.uv[3] - glyph.uv[1]) / h};
    // Pixel bounds are clamped to the image, so a rectangle partly off the image shades only its
    // visible part.
    const int x0 = std::max(0, static_cast<int>(std::floor(x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(y)));
    const int x1 = std::min(image.width, static_cast<int>(std::ceil(x + w)));
    const int y1 = std::min(image.height, static_cast<int>(std::ceil(y + h)));
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            // cx and cy are the pixel centre's position across the quad, 0 at the left or top edge
            // and 1 at the opposite edge.
            const float cx = (static_cast<float>(px) + 0.5f - x) / w;
            const float cy = (static_cast<float>(py) + 0.5f - y) / h;
            // Only centres inside the quad are shaded.
            if (cx < 0 || cx >= 1 || cy < 0 || cy >= 1) {
                continue;
            }
            // uv is interpolated linearly between the corner values, as the rasteriser would do it
            // for the quad.
            const Vec2 uv{glyph.uv[0] + (glyph.uv[2] - glyph.uv[0]) * cx,
                          glyph.uv[1] + (glyph.uv[3] - glyph.uv[1]) * cy};
            float& out =
                image.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width) +
                             static_cast<std::size_t>(px)];
            out = std::max(out, glyph_coverage(band_words, curves, glyph, uv, ems_per_pixel));
        }
    }
}

bool write_png(const CoverageImage& image, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by long-jumping back here. The path tears down both structs and closes
    // the file before reporting failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(image.width));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            row[static_cast<std::size_t>(x)] =
                static_cast<png_byte>(std::lround(saturate(image.at(x, y)) * 255.0f));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A failing fclose counts as a failed write, since buffered bytes may not have reached the
    // file.
    return std::fclose(file) == 0;
}

}  // namespace glyphs::testing
