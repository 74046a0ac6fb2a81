#include <environment/studio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <thread>

#include <glm/geometric.hpp>

#include <korvanta/diag.h>

namespace environment {
namespace {

using glm::dvec3;

// The room around the viewpoint, metres.
constexpr dvec3 ROOM_MIN(-4.5, -1.0, -3.5);
constexpr dvec3 ROOM_MAX(4.5, 3.0, 3.5);
// The softboxes' black fabric rim, as a fraction of the half size.
constexpr double FRAME = 0.035;
constexpr dvec3 FRAME_RADIANCE(0.006, 0.006, 0.006);
// Light that has bounced more than once, as an irradiance everywhere on the room's surfaces.
constexpr double AMBIENT_IRRADIANCE = 0.5;

dvec3 on_sphere(double azimuth_degrees, double elevation_degrees, double distance) {
    const double az = azimuth_degrees * std::numbers::pi / 180.0;
    const double el = elevation_degrees * std::numbers::pi / 180.0;
    return distance * dvec3(std::cos(el) * std::cos(az), std::sin(el), std::cos(el) * std::sin(az));
}

// A panel at the given place, facing the viewpoint, with horizontal width and tilted height.
Panel facing_centre(double azimuth, double elevation, double distance, double width, double height,
                    dvec3 radiance, bool softbox) {
    const dvec3 centre = on_sphere(azimuth, elevation, distance);
    const dvec3 normal = -glm::normalize(centre);
    const dvec3 across = glm::normalize(glm::cross(dvec3(0.0, 1.0, 0.0), normal));
    const dvec3 up = glm::cross(normal, across);
    return {centre, across * (width / 2), up * (height / 2), radiance, softbox};
}

const std::array<Panel, 7>& lights() {
    constexpr dvec3 WARM(1.0, 0.95, 0.88);
    constexpr dvec3 COOL(0.86, 0.93, 1.0);
    constexpr dvec3 WHITE(1.0, 1.0, 1.0);
    static const std::array<Panel, 7> panels{
        facing_centre(-40, 22, 2.4, 1.9, 1.3, 22.0 * WARM, true),  // key
        facing_centre(140, 8, 3.0, 1.3, 1.6, 5.0 * COOL, true),    // fill
        Panel{dvec3(0.9, 2.4, -0.9), dvec3(0.8, 0.0, 0.0), dvec3(0.0, 0.0, 0.45), 12.0 * WHITE,
              true},                                                 // overhead, facing down
        facing_centre(70, 12, 2.7, 0.28, 1.9, 36.0 * WHITE, false),  // strips either side
        facing_centre(-125, 12, 2.7, 0.28, 1.9, 36.0 * WHITE, false),
        facing_centre(180, 38, 3.2, 3.0, 0.22, 28.0 * WARM, false),  // high strip behind
        facing_centre(20, -5, 3.3, 0.6, 0.6, 8.0 * COOL, true),      // low kicker
    };
    return panels;
}

dvec3 panel_normal(const Panel& p) {
    return glm::normalize(glm::cross(p.half_u, p.half_v));
}

// The radiance of a panel at its local coordinates (a, b), both -1 … 1.
dvec3 panel_radiance(const Panel& p, double a, double b) {
    if (p.softbox) {
        if (std::max(std::abs(a), std::abs(b)) > 1.0 - FRAME) {
            return FRAME_RADIANCE;
        }
        // The diffuser is hottest in front of the lamp.
        return p.radiance * (0.72 + 0.28 * (1.0 - a * a) * (1.0 - b * b));
    }
    // Strips fade a little toward their ends (b runs along a vertical strip, a along a wide one).
    const double along = glm::length(p.half_v) > glm::length(p.half_u) ? b : a;
    return p.radiance * (0.9 + 0.1 * (1.0 - std::pow(std::abs(along), 6.0)));
}

// The radiance the diffuser emits on average, for lighting the room.
dvec3 panel_mean_radiance(const Panel& p) {
    return p.softbox ? p.radiance * (0.72 + 0.28 * 4.0 / 9.0) * (1.0 - FRAME) * (1.0 - FRAME)
                     : p.radiance * (0.9 + 0.1 * 6.0 / 7.0);
}

struct PanelHit {
    double distance;
    dvec3 radiance;
};

std::optional<PanelHit> hit_panel(const Panel& p, const dvec3& d) {
    const dvec3 n = panel_normal(p);
    const double facing = glm::dot(d, n);
    if (facing >= 0.0) {
        return std::nullopt;  // seen from behind or edge on: the viewpoint is always in front
    }
    const double t = glm::dot(p.centre, n) / facing;
    if (t <= 0.0) {
        return std::nullopt;
    }
    const dvec3 local = t * d - p.centre;
    const double a = glm::dot(local, p.half_u) / glm::dot(p.half_u, p.half_u);
    const double b = glm::dot(local, p.half_v) / glm::dot(p.half_v, p.half_v);
    if (std::abs(a) > 1.0 || std::abs(b) > 1.0) {
        return std::nullopt;
    }
    return PanelHit{t, panel_radiance(p, a, b)};
}

// Irradiance at `point` (surface normal `normal`) from a panel, by Lambert's formula for a
// polygon of uniform radiance; the room's surfaces always see the whole panel above their horizon.
double panel_form_factor(const Panel& p, const dvec3& point, const dvec3& normal) {
    if (glm::dot(point - p.centre, panel_normal(p)) <= 0.0) {
        return 0.0;
    }
    const std::array<dvec3, 4> corners{
        p.centre + p.half_u + p.half_v, p.centre - p.half_u + p.half_v,
        p.centre - p.half_u - p.half_v, p.centre + p.half_u - p.half_v};
    double sum = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
        const dvec3 a = glm::normalize(corners[k] - point);
        const dvec3 b = glm::normalize(corners[(k + 1) % 4] - point);
        const double angle = std::acos(std::clamp(glm::dot(a, b), -1.0, 1.0));
        sum += angle * glm::dot(normal, glm::normalize(glm::cross(a, b)));
    }
    return std::abs(sum) / 2.0;  // times the radiance: the irradiance
}

std::uint32_t hash(std::int32_t x, std::int32_t y) {
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// Smooth value noise in 0 … 1 with unit feature size.
double value_noise(double x, double y) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx);
    const auto iy = static_cast<std::int32_t>(fy);
    auto corner = [&](int dx, int dy) { return hash(ix + dx, iy + dy) / 4294967296.0; };
    auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    const double u = smooth(x - fx);
    const double v = smooth(y - fy);
    const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * u;
    const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * u;
    return top + (bottom - top) * v;
}

// 1 on a seam line of the given spacing and width, else 0.
double seam(double x, double spacing, double width) {
    const double f = x / spacing - std::floor(x / spacing);
    return std::min(f, 1.0 - f) * spacing < width / 2 ? 1.0 : 0.0;
}

// The room's surface colour (albedo) at `point`, whose inward normal is `normal`.
dvec3 room_albedo(const dvec3& point, const dvec3& normal) {
    if (normal.y > 0.5) {  // concrete floor, mottled
        const double mottle = 0.75 * value_noise(point.x * 1.7, point.z * 1.7) +
                              0.25 * value_noise(point.x * 7.0 + 31.0, point.z * 7.0 - 17.0);
        return dvec3(0.13, 0.125, 0.12) * (0.8 + 0.4 * mottle);
    }
    if (normal.y < -0.5) {  // ceiling with lighting rails
        return seam(point.x, 1.5, 0.08) > 0 ? dvec3(0.015) : dvec3(0.05);
    }
    // Dark walls of acoustic panels with seams.
    const double along = std::abs(normal.x) > 0.5 ? point.z : point.x;
    if (seam(along, 1.2, 0.025) > 0 || seam(point.y, 1.0, 0.025) > 0) {
        return dvec3(0.02);
    }
    return dvec3(0.05, 0.048, 0.046);
}

dvec3 room_radiance(const dvec3& d) {
    // The nearest of the six inner faces.
    double t = HUGE_VAL;
    dvec3 normal(0.0);
    for (int axis = 0; axis < 3; ++axis) {
        if (d[axis] == 0.0) {
            continue;
        }
        const double bound = d[axis] > 0.0 ? ROOM_MAX[axis] : ROOM_MIN[axis];
        const double ta = bound / d[axis];
        if (ta < t) {
            t = ta;
            normal = dvec3(0.0);
            normal[axis] = d[axis] > 0.0 ? -1.0 : 1.0;
        }
    }
    const dvec3 point = t * d;
    dvec3 irradiance(AMBIENT_IRRADIANCE);
    for (const Panel& p : lights()) {
        irradiance += panel_mean_radiance(p) * panel_form_factor(p, point, normal);
    }
    return room_albedo(point, normal) * irradiance / std::numbers::pi;
}

}  // namespace

std::span<const Panel> studio_lights() {
    return lights();
}

dvec3 studio_radiance(const dvec3& direction) {
    std::optional<PanelHit> nearest;
    for (const Panel& p : lights()) {
        const std::optional<PanelHit> hit = hit_panel(p, direction);
        if (hit && (!nearest || hit->distance < nearest->distance)) {
            nearest = hit;
        }
    }
    return nearest ? nearest->radiance : room_radiance(direction);
}

dvec3 equirectangular_direction(double s, double t) {
    const double azimuth = (s - 0.5) * 2.0 * std::numbers::pi;
    const double elevation = (0.5 - t) * std::numbers::pi;
    return dvec3(std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
                 std::cos(elevation) * std::sin(azimuth));
}

std::vector<float> render_studio(int width, int samples, unsigned threads) {
    KORVANTA_CHECK(width >= 2 && width % 2 == 0 && samples >= 1,
                   "the studio is rendered at an even width with at least one sample");
    const int height = width / 2;
    std::vector<float> rgb(static_cast<std::size_t>(width) * height * 3);
    std::atomic<int> next_row{0};
    auto work = [&] {
        for (int y = next_row++; y < height; y = next_row++) {
            for (int x = 0; x < width; ++x) {
                dvec3 sum(0.0);
                for (int a = 0; a < samples; ++a) {
                    for (int b = 0; b < samples; ++b) {
                        const double s = (x + (a + 0.5) / samples) / width;
                        const double t = (y + (b + 0.5) / samples) / height;
                        sum += studio_radiance(equirectangular_direction(s, t));
                    }
                }
                sum /= static_cast<double>(samples) * samples;
                float* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                out[0] = static_cast<float>(sum.x);
                out[1] = static_cast<float>(sum.y);
                out[2] = static_cast<float>(sum.z);
            }
        }
    };
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    std::vector<std::thread> workers;
    for (unsigned k = 1; k < threads; ++k) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
    return rgb;
}

}  // namespace environment
