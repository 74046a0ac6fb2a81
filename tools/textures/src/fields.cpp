// The smudges on the shells and the fog sprite.
#include <algorithm>
#include <cmath>

#include <textures/noise.h>
#include <textures/shared_maps.h>

namespace textures {

namespace {

constexpr float PI = 3.14159265f;

float smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The shortest way from a to b on a loop of length n.
float wrapped_delta(float a, float b, float n) {
    // fmod keeps the sign of b − a, so the result is folded into −n/2..n/2: on a loop of 100, a =
    // 95 and b = 3 give −92, then +100 = 8.
    float d = std::fmod(b - a, n);
    if (d > n / 2) {
        d -= n;
    } else if (d < -n / 2) {
        d += n;
    }
    return d;
}

// One fingerprint: an elliptical pad with its own noise seed for its patchiness and ridge warp.
struct Print {
    float x, y;   // centre, pixels
    float a, b;   // half axes, pixels
    float angle;  // radians
    float strength;
    std::uint32_t seed;
};

}  // namespace

Image make_smudges(int size) {
    const float s = static_cast<float>(size);
    Rng rng(0x5a0d9e5ull);
    std::vector<Print> prints;
    // Nine prints from a fixed seed; braced initialisation evaluates left to right, so the draws
    // fill the fields in their listed order.
    for (int i = 0; i < 9; ++i) {
        prints.push_back(
            {static_cast<float>(rng.uniform()) * s, static_cast<float>(rng.uniform()) * s,
             static_cast<float>(rng.range(0.07, 0.095)) * s,
             static_cast<float>(rng.range(0.095, 0.125)) * s,
             static_cast<float>(rng.range(0, 2 * PI)), static_cast<float>(rng.range(0.5, 0.9)),
             static_cast<std::uint32_t>(rng.next())});
    }
    // Ridges about half a millimetre apart on the 72 mm shell the picture spans.
    const float ridge = 7.0f * s / 1024.0f;
    // The ridge spacing scales with size: 7 pixels at 1024.
    Plane out(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = static_cast<float>(x) / s, v = static_cast<float>(y) / s;
            // A base haze of up to 0.38 everywhere; prints only raise a pixel through max and
            // never lower it.
            float value = 0.38f * smoothstep(0.12f, 0.5f, fbm(u, v, 3, 5, 0.55f, 0x51u));
            for (const Print& p : prints) {
                // Wrapped offsets make a print near one edge continue on the opposite side, so the
                // picture tiles.
                const float dx = wrapped_delta(p.x, static_cast<float>(x), s);
                const float dy = wrapped_delta(p.y, static_cast<float>(y), s);
                const float c = std::cos(p.angle), sn = std::sin(p.angle);
                // Rotates the offset into the print's own axes; d then measures it in ellipse
                // units and is below 1 inside the print.
                const float px = c * dx + sn * dy, py = -sn * dx + c * dy;
                const float d = std::sqrt((px / p.a) * (px / p.a) + (py / p.b) * (py / p.b));
                if (d >= 1.0f) {
                    continue;
                }
                // Partial contact: only some of the pad left grease behind.
                const float patch = smoothstep(-0.15f, 0.25f, fbm(u, v, 12, 3, 0.5f, p.seed));
                const float warp = 6.0f * fbm(u, v, 16, 2, 0.5f, p.seed + 7);
                // Scaling py by 1.4 makes the ridge loops oval, and the noise warp bends them;
                // ridges runs through one cosine cycle for each ridge step of rho.
                const float rho = std::sqrt(px * px + 1.4f * py * py) + warp * ridge;
                const float ridges = 0.5f + 0.5f * std::cos(2.0f * PI * rho / ridge);
                // The arguments are reversed on purpose: smoothstep(1, 0.55, d) is 1 from the
                // centre out to d = 0.55 and falls to 0 at the rim.
                const float mask = smoothstep(1.0f, 0.55f, d) * patch;
                value = std::max(value, p.strength * mask * (0.3f + 0.7f * ridges));
            }
            out.at(x, y) = value;
        }
    }
    return grey_image(out);
}

// Unlike the smudges, the cloud does not tile: it fades to zero before the border.
Image make_cloud(int size) {
    Plane out(size, size);
    const float s = static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / s,
                        v = (static_cast<float>(y) + 0.5f) / s;
            const float dx = u - 0.5f, dy = v - 0.5f;
            // plain is 0 at the centre and 1 at the middle of each edge.
            const float plain = 2.0f * std::sqrt(dx * dx + dy * dy);
            const float r = plain + 0.35f * fbm(u, v, 3, 3, 0.5f, 0xc10u);
            // The ragged outline, inside a round window that reaches zero before the border.
            const float shape =
                (1.0f - smoothstep(0.15f, 0.9f, r)) * (1.0f - smoothstep(0.6f, 0.9f, plain));
            const float density = 0.6f + 0.9f * fbm(u, v, 4, 5, 0.5f, 0xc11u);
            out.at(x, y) = std::clamp(shape * density, 0.0f, 1.0f);
        }
    }
    return grey_image(blur(out, s / 256.0f, false));
}

}  // namespace textures
