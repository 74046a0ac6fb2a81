/*
 * Turns cairo image surfaces into byte images (Image) and float planes (Plane), and provides the
 * plane operations used on them: wrapped or clamped sampling, 2x box downsampling and a separable
 * Gaussian blur. rgba_from_surface undoes cairo's premultiplied alpha, and alpha_from_surface
 * reads coverage as 0..1 floats. Planes usually go through half_size and blur and then come back
 * to bytes through to_byte or grey_image. Both surface readers flush the surface themselves, so
 * callers can pass a surface they have just drawn on.
 */
#include <textures/image.h>

#include <algorithm>
#include <cmath>

#include <korvanta/diag.h>

namespace textures {

// The buffer size is computed in size_t from the first factor on, so a large w*h*c does not
// overflow int; every byte starts at 0.
Image::Image(int w, int h, int c)
    : width(w), height(h), channels(c), pixels(static_cast<std::size_t>(w) * h * c, 0) {}

Plane::Plane(int w, int h, float fill)
    : width(w), height(h), values(static_cast<std::size_t>(w) * h, fill) {}

// Needs width and height above zero. C++ % keeps the sign of the dividend, so a negative remainder
// is moved up by one period: with width 8, x=-1 gives 7 and x=17 gives 1.
float Plane::wrapped(int x, int y) const {
    x %= width;
    y %= height;
    return at(x < 0 ? x + width : x, y < 0 ? y + height : y);
}

// Repeats the edge sample past the border: with width 8, x=-3 reads column 0 and x=10 reads column
// 7.
float Plane::clamped(int x, int y) const {
    return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
}

// Clamps to [0,1] first, so out-of-range values saturate; lround rounds halves away from zero, so
// 0.5 becomes 127.5 and then 128.
std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

Image rgba_from_surface(cairo_surface_t* surface) {
    // Flushing makes any pending drawing visible in the data pointer before it is read.
    cairo_surface_flush(surface);
    KORVANTA_CHECK(cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32,
                   "the surface isn't ARGB32");
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    Image out(w, h, 4);
    for (int y = 0; y < h; ++y) {
        // Rows are addressed by the stride, which can be wider than w*4, and not by the width.
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            // ARGB32 pixels are native-endian 32-bit words with alpha in the top byte and
            // premultiplied colour in the three bytes below it.
            const std::uint32_t a = p >> 24;
            std::uint8_t* o = out.at(x, y);
            o[3] = static_cast<std::uint8_t>(a);
            // Fully transparent pixels keep the RGB zeros set by the constructor, and skipping
            // them also avoids dividing by zero.
            if (a == 0) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                // A shift of 16, then 8, then 0 picks red, green and blue, so the output is in
                // RGBA order.
                const std::uint32_t v = (p >> (16 - 8 * c)) & 0xffu;
                // Un-premultiplies with rounding: v=64 and a=128 give (16320+64)/128 = 128. The
                // min caps the result at 255.
                o[c] =
                    static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a));
            }
        }
    }
    return out;
}

Plane alpha_from_surface(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    KORVANTA_CHECK(format == CAIRO_FORMAT_A8 || format == CAIRO_FORMAT_ARGB32,
                   "the surface has no alpha to read");
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    Plane out(w, h);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            // A8 stores one byte per pixel; for ARGB32 only the alpha byte is kept.
            const unsigned a = format == CAIRO_FORMAT_A8
                                   ? row[x]
                                   : reinterpret_cast<const std::uint32_t*>(row)[x] >> 24;
            out.at(x, y) = static_cast<float>(a) / 255.0f;
        }
    }
    return out;
}

Image grey_image(const Plane& plane) {
    Image out(plane.width, plane.height, 3);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            std::uint8_t* o = out.at(x, y);
            o[0] = o[1] = o[2] = to_byte(plane.at(x, y));
        }
    }
    return out;
}

Plane half_size(const Plane& plane) {
    // Odd sizes drop the last row or column: a width of 7 gives 3, which averages columns 0 to 5.
    Plane out(plane.width / 2, plane.height / 2);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            out.at(x, y) = 0.25f * (plane.at(2 * x, 2 * y) + plane.at(2 * x + 1, 2 * y) +
                                    plane.at(2 * x, 2 * y + 1) + plane.at(2 * x + 1, 2 * y + 1));
        }
    }
    return out;
}

Plane blur(const Plane& plane, float sigma, bool wrap) {
    // A non-positive sigma returns an unchanged copy.
    if (sigma <= 0.0f) {
        return plane;
    }
    // Three sigmas hold almost all of a Gaussian's weight: sigma 0.6 gives radius ceil(1.8) = 2,
    // which is 5 taps.
    const int radius = static_cast<int>(std::ceil(3.0f * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) {
        kernel[static_cast<std::size_t>(i + radius)] =
            std::exp(-0.5f * static_cast<float>(i * i) / (sigma * sigma));
        sum += kernel[static_cast<std::size_t>(i + radius)];
    }
    // Normalising makes the weights sum to 1, so a constant plane stays the same after blurring.
    for (float& k : kernel) {
        k /= sum;
    }
    // Wrap treats the plane as a tile, so a blur that crosses an edge takes samples from the
    // opposite side. Otherwise edge samples are repeated.
    auto sample = [wrap](const Plane& p, int x, int y) {
        return wrap ? p.wrapped(x, y) : p.clamped(x, y);
    };
    // The blur is separable: a horizontal pass into across and then a vertical pass over it equal
    // a 2D Gaussian, at 2(2r+1) taps per pixel instead of (2r+1)^2.
    Plane across(plane.width, plane.height);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            float acc = 0.0f;
            for (int i = -radius; i <= radius; ++i) {
                acc += kernel[static_cast<std::size_t>(i + radius)] * sample(plane, x + i, y);
            }
            across.at(x, y) = acc;
        }
    }
    Plane out(plane.width, plane.height);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            float acc = 0.0f;
            for (int i = -radius; i <= radius; ++i) {
                acc += kernel[static_cast<std::size_t>(i + radius)] * sample(across, x, y + i);
            }
            out.at(x, y) = acc;
        }
    }
    return out;
}

}  // namespace textures
