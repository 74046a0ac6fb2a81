// Pictures as the tool builds them: 8-bit interleaved images for the encoders and float planes
// for height fields and masks. Rows run top to bottom with no padding.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace textures {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;  // 3 (RGB) or 4 (RGBA, straight alpha)
    std::vector<std::uint8_t> pixels;

    Image() = default;
    Image(int w, int h, int c);
    std::uint8_t* at(int x, int y) {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
    }
    const std::uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
    }
};

// One float per pixel.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Plane() = default;
    Plane(int w, int h, float fill = 0.0f);
    float& at(int x, int y) { return values[static_cast<std::size_t>(y) * width + x]; }
    float at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
    // Coordinates wrap around (for tileable fields) or clamp to the border.
    float wrapped(int x, int y) const;
    float clamped(int x, int y) const;
};

// 0..1 to a byte, rounded, clamped.
std::uint8_t to_byte(float v);

// A cairo ARGB32 surface (premultiplied) as straight-alpha RGBA; fully clear pixels become 0.
Image rgba_from_surface(cairo_surface_t* surface);

// The alpha of a cairo A8 or ARGB32 surface as 0..1.
Plane alpha_from_surface(cairo_surface_t* surface);

// Grey RGB from a plane of 0..1 values.
Image grey_image(const Plane& plane);

// Box filter to half size in each direction (odd sizes drop the last row or column).
Plane half_size(const Plane& plane);

// Separable Gaussian blur with standard deviation `sigma` pixels; `wrap` for tileable fields.
Plane blur(const Plane& plane, float sigma, bool wrap);

}  // namespace textures
