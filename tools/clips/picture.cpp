/*
 * Converts cairo ARGB32 pixels to 8-bit 4:2:0 planes with the kr and kb weights and code range
 * picked by the clip colour. Luma is computed for every pixel; chroma for every 2 × 2 block from
 * its averaged gamma-encoded RGB, so an odd last row or column only reaches luma.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace clips {
namespace {

struct Coefficients {
    double kr;
    double kb;
    bool full;
};

// Undescribed uses the BT.709 limited values, the same coding as Bt709Limited.
Coefficients coefficients(ClipColour colour) {
    switch (colour) {
    case ClipColour::Bt601Limited:
        return {0.299, 0.114, false};
    case ClipColour::Bt709Full:
        return {0.2126, 0.0722, true};
    case ClipColour::Bt709Limited:
    case ClipColour::Undescribed:
        break;
    }
    return {0.2126, 0.0722, false};
}

// Rounds half away from zero, then clamps to 0 … 255.
std::uint8_t to_byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

struct Rgb {
    double r, g, b;  // 0 to 1
};

// Reads the pixel as a native 32-bit word, so the shifts take red, green and blue whatever the
// byte order; alpha is ignored.
Rgb pixel(const std::uint8_t* argb, int stride, int x, int y) {
    std::uint32_t p;
    std::memcpy(&p, argb + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
    return {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0};
}

}  // namespace

Yuv420 rgb_to_yuv(const std::uint8_t* argb, int stride, int width, int height, ClipColour colour) {
    const Coefficients k = coefficients(colour);
    const double kg = 1.0 - k.kr - k.kb;
    // Limited range: luma 16 to 235, chroma 16 to 240 about 128; full range: all 256 codes.
    const double y_scale = k.full ? 255.0 : 219.0;
    const double y_base = k.full ? 0.0 : 16.0;
    const double c_scale = k.full ? 255.0 : 224.0;
    auto luma = [&](const Rgb& c) { return k.kr * c.r + kg * c.g + k.kb * c.b; };

    Yuv420 out;
    out.width = width;
    out.height = height;
    out.y.resize(static_cast<std::size_t>(width) * height);
    out.u.resize(static_cast<std::size_t>(width / 2) * (height / 2));
    out.v.resize(out.u.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.y[static_cast<std::size_t>(y) * width + x] =
                to_byte(y_base + y_scale * luma(pixel(argb, stride, x, y)));
        }
    }
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            Rgb sum{0, 0, 0};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const Rgb c = pixel(argb, stride, 2 * x + dx, 2 * y + dy);
                    sum.r += c.r / 4;
                    sum.g += c.g / 4;
                    sum.b += c.b / 4;
                }
            }
            const double l = luma(sum);
            // Scaled so pure colours reach ±0.5: pure blue under BT.709 limited gives (1 - 0.0722)
            // / (2 × 0.9278) = 0.5, hence 128 + 112 = 240.
            const double cb = (sum.b - l) / (2.0 * (1.0 - k.kb));
            const double cr = (sum.r - l) / (2.0 * (1.0 - k.kr));
            const std::size_t i = static_cast<std::size_t>(y) * (width / 2) + x;
            out.u[i] = to_byte(128.0 + c_scale * cb);
            out.v[i] = to_byte(128.0 + c_scale * cr);
        }
    }
    return out;
}

}  // namespace clips
