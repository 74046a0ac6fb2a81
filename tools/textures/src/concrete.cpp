// Poured and trowelled concrete: broad undulation, sand grain, aggregate flecks and air pores,
// every feature placed on the torus of the picture so the tile repeats without a seam.
#include <algorithm>
#include <cmath>

#include <textures/noise.h>
#include <textures/relief.h>
#include <textures/shared_maps.h>

namespace textures {

namespace {

float smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Adds `amount` * (1 - (d / r)^2) inside a disc of radius r around (cx, cy), wrapping around.
void stamp(Plane& plane, float cx, float cy, float r, float amount) {
    // The box can run past the picture's edges; the wrap below sends those pixels to the far side,
    // so a stamp near a border continues across it. In a 100-wide plane, x = −2 lands at 98.
    const int x0 = static_cast<int>(std::floor(cx - r)), x1 = static_cast<int>(std::ceil(cx + r));
    const int y0 = static_cast<int>(std::floor(cy - r)), y1 = static_cast<int>(std::ceil(cy + r));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
            const float q = (dx * dx + dy * dy) / (r * r);
            if (q < 1.0f) {
                const int wx = ((x % plane.width) + plane.width) % plane.width;
                const int wy = ((y % plane.height) + plane.height) % plane.height;
                plane.at(wx, wy) += amount * (1.0f - q);
            }
        }
    }
}

}  // namespace

ConcreteMaps make_concrete(int size) {
    const float s = static_cast<float>(size);
    // At size 1024, px is 0.5, so a radius of 2 at 2048 becomes 1.
    const float px = s / 2048.0f;  // feature sizes are set for the 2048 tile
    Plane pores(size, size), flecks(size, size);
    // The fixed seed and fixed order of draws give the same picture on every run; pores draw
    // before flecks, so a change to either loop shifts both.
    Rng rng(0xc0c0a7eull);
    // Counts grow with area: 0.0018 per pixel gives about 7550 pores at 2048.
    const int pore_count = static_cast<int>(0.0018f * s * s);
    for (int i = 0; i < pore_count; ++i) {
        // Cubing k pushes most radii toward the small end, 0.6 up to 3.4 before scaling; the 0.6
        // floor stops pores from vanishing at small sizes.
        const double k = rng.uniform();
        stamp(pores, static_cast<float>(rng.uniform()) * s, static_cast<float>(rng.uniform()) * s,
              std::max(0.6f, static_cast<float>(0.6 + 2.8 * k * k * k) * px), 1.0f);
    }
    const int fleck_count = static_cast<int>(0.006f * s * s);
    for (int i = 0; i < fleck_count; ++i) {
        // Fleck amounts run from −1 to 1, so flecks raise or lower the plane, and overlaps can add
        // past ±1 before the clamp below.
        stamp(flecks, static_cast<float>(rng.uniform()) * s, static_cast<float>(rng.uniform()) * s,
              std::max(0.7f, static_cast<float>(rng.range(0.7, 2.2)) * px),
              static_cast<float>(rng.range(-1.0, 1.0)));
    }

    Plane height(size, size);
    ConcreteMaps out{Image(size, size, 3), Image(), Image(size, size, 3)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = static_cast<float>(x) / s, v = static_cast<float>(y) / s;
            const float macro = fbm(u, v, 3, 4, 0.5f, 0x101u);
            const float meso = fbm(u, v, 24, 4, 0.5f, 0x202u);
            const float grain = fbm(u, v, 256, 2, 0.5f, 0x303u);
            const float stain = fbm(u, v, 5, 5, 0.55f, 0x404u);
            const float polish = fbm(u, v, 7, 3, 0.5f, 0x505u);
            // Overlapping pores add up; capping at 1 keeps a deep overlap from counting as more
            // than one pit.
            const float pit = std::min(pores.at(x, y), 1.0f);
            const float fleck = std::clamp(flecks.at(x, y), -1.0f, 1.0f);
            // Height feeds only the normal map: broad undulation weighs most, and pores sink it.
            height.at(x, y) =
                4.0f * macro + 1.5f * meso + 0.35f * grain - 1.2f * pit + 0.15f * fleck;

            // A brightness factor around 1, darkened by stains (up to 14%) and pores (up to 45%);
            // warm raises red and lowers blue by the same amount.
            float t = 1.0f + 0.16f * macro + 0.10f * meso + 0.06f * grain + 0.10f * fleck;
            t *= 1.0f - 0.14f * smoothstep(0.05f, 0.45f, stain);
            t *= 1.0f - 0.45f * pit;
            const float warm = 0.025f * fbm(u, v, 2, 3, 0.5f, 0x606u);
            std::uint8_t* d = out.diffuse.at(x, y);
            d[0] = to_byte((0.585f + warm) * t);
            d[1] = to_byte(0.575f * t);
            d[2] = to_byte((0.555f - warm) * t);

            // Around 0.8 overall; pores are rougher and polished patches smoother.
            const float rough = 0.80f + 0.08f * meso - 0.14f * smoothstep(0.1f, 0.5f, polish) +
                                0.12f * pit + 0.04f * grain;
            std::uint8_t* r = out.roughness.at(x, y);
            r[0] = r[1] = r[2] = to_byte(rough);
        }
    }
    // Built from the finished height plane after the loop, since each normal depends on
    // neighbouring heights.
    out.normal = normal_map(height, 1.0f, true);
    return out;
}

}  // namespace textures
