/*
 * Turns a height plane into a three-channel normal image. Each pixel's slope comes from its
 * neighbours' heights, is scaled by the inverse of strength and tilts a unit normal, whose
 * components are stored as bytes centred on 0.5.
 */
#include <textures/relief.h>

#include <cmath>

namespace textures {

Image normal_map(const Plane& height, float strength, bool wrap) {
    Image out(height.width, height.height, 3);
    auto h = [&](int x, int y) { return wrap ? height.wrapped(x, y) : height.clamped(x, y); };
    for (int y = 0; y < height.height; ++y) {
        for (int x = 0; x < height.width; ++x) {
            // Central differences; at a clamped border they become one-sided (half the span).
            const int x0 = wrap ? x - 1 : (x > 0 ? x - 1 : x);
            const int x1 = wrap ? x + 1 : (x + 1 < height.width ? x + 1 : x);
            const int y0 = wrap ? y - 1 : (y > 0 ? y - 1 : y);
            const int y1 = wrap ? y + 1 : (y + 1 < height.height ? y + 1 : y);
            // With wrap the span is always 2; at a clamped border it is 1, so the slope stays per
            // pixel. The guard only matters for a one-pixel-wide plane, where the span would be 0.
            const float dx = (h(x1, y) - h(x0, y)) / static_cast<float>(x1 - x0 > 0 ? x1 - x0 : 1);
            const float dy = (h(x, y1) - h(x, y0)) / static_cast<float>(y1 - y0 > 0 ? y1 - y0 : 1);
            // A smaller strength steepens the normals: a slope of 0.1 at strength 0.25 gives nx =
            // -0.4 before normalising.
            float nx = -dx / strength;
            float ny = -dy / strength;
            float nz = 1.0f;
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= len;
            ny /= len;
            nz /= len;
            std::uint8_t* o = out.at(x, y);
            // Maps each component from -1..1 to 0..1; a flat area gives (0.5, 0.5, 1).
            o[0] = to_byte(nx * 0.5f + 0.5f);
            o[1] = to_byte(ny * 0.5f + 0.5f);
            o[2] = to_byte(nz * 0.5f + 0.5f);
        }
    }
    return out;
}

}  // namespace textures
