// A CPU evaluation of a glyph instance's coverage at one pixel, written from the band and curve
// layout and the ray-crossing rules, to hold the GPU's result against.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include <korvanta/overlay/overlay.h>

namespace korvanta::testing {

struct Crossing {
    float coverage = 0;
    float weight = 0;
};

inline float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }

inline std::uint32_t sign_bit(float v) { return std::bit_cast<std::uint32_t>(v) >> 31; }

// One band along one axis; `vertical` exchanges the axes and the signs of the two roots.
inline Crossing reference_band(const std::vector<std::uint32_t>& words,
                               const std::vector<std::array<float, 4>>& texels,
                               std::uint32_t location, std::uint32_t header, float px, float py,
                               float pixels, bool vertical) {
    Crossing c;
    const std::uint32_t count = words[location + header];
    const std::uint32_t list = location + words[location + header + 1];
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t t = words[list + k];
        float x[3] = {texels[t][0] - px, texels[t][2] - px, texels[t + 1][0] - px};
        float y[3] = {texels[t][1] - py, texels[t][3] - py, texels[t + 1][1] - py};
        if (vertical) {
            std::swap(x, y);
        }
        if (std::max({x[0], x[1], x[2]}) * pixels < -0.5f) {
            break;
        }
        const std::uint32_t shift = sign_bit(y[0]) + 2 * sign_bit(y[1]) + 4 * sign_bit(y[2]);
        const std::uint32_t code = (0x2E74u >> shift) & 0x0101u;
        if (code == 0) {
            continue;
        }
        const float ax = x[0] - 2 * x[1] + x[2];
        const float ay = y[0] - 2 * y[1] + y[2];
        const float bx = x[0] - x[1];
        const float by = y[0] - y[1];
        float t1;
        float t2;
        if (std::fabs(ay) < 1.0f / 65536) {
            t1 = t2 = y[0] * 0.5f / by;
        } else {
            const float d = std::sqrt(std::max(by * by - ay * y[0], 0.0f));
            t1 = (by - d) / ay;
            t2 = (by + d) / ay;
        }
        const float r1 = ((ax * t1 - 2 * bx) * t1 + x[0]) * pixels;
        const float r2 = ((ax * t2 - 2 * bx) * t2 + x[0]) * pixels;
        const float sign = vertical ? -1.0f : 1.0f;
        if (code & 1u) {
            c.coverage += sign * saturate(r1 + 0.5f);
            c.weight = std::max(c.weight, saturate(1 - 2 * std::fabs(r1)));
        }
        if (code & 0x100u) {
            c.coverage -= sign * saturate(r2 + 0.5f);
            c.weight = std::max(c.weight, saturate(1 - 2 * std::fabs(r2)));
        }
    }
    return c;
}

// The coverage of glyph instance `g` at the centre of pixel (x, y).
inline float reference_coverage(const Overlay& overlay, const ChromeInstance& g, std::uint32_t x,
                                std::uint32_t y) {
    const float fx = (static_cast<float>(x) + 0.5f - g.rect[0]) / g.rect[2];
    const float fy = (static_cast<float>(y) + 0.5f - g.rect[1]) / g.rect[3];
    const float u = g.uv[0] + (g.uv[2] - g.uv[0]) * fx;
    const float v = g.uv[1] + (g.uv[3] - g.uv[1]) * fy;
    // The quad maps uv linearly, so the screen derivative is one pixel's step on each axis.
    const float ppem_x = g.rect[2] / std::fabs(g.uv[2] - g.uv[0]);
    const float ppem_y = g.rect[3] / std::fabs(g.uv[3] - g.uv[1]);
    const auto last_v = static_cast<std::int32_t>(g.data[2]);
    const auto last_h = static_cast<std::int32_t>(g.data[3]);
    const std::int32_t bx =
        std::clamp(static_cast<std::int32_t>(u * g.bands[0] + g.bands[2]), 0, last_v);
    const std::int32_t by =
        std::clamp(static_cast<std::int32_t>(v * g.bands[1] + g.bands[3]), 0, last_h);
    const auto& words = overlay.band_words.items;
    const auto& texels = overlay.curve_texels.items;
    const Crossing h = reference_band(words, texels, g.data[1], 2 * static_cast<std::uint32_t>(by),
                                      u, v, ppem_x, false);
    const Crossing vc = reference_band(
        words, texels, g.data[1], 2 * (g.data[3] + 1 + static_cast<std::uint32_t>(bx)), u, v,
        ppem_y, true);
    const float blended = std::fabs(h.coverage * h.weight + vc.coverage * vc.weight) /
                          std::max(h.weight + vc.weight, 1.0f / 65536);
    return saturate(std::max(blended, std::min(std::fabs(h.coverage), std::fabs(vc.coverage))));
}

}  // namespace korvanta::testing
