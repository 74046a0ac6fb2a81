#include "scene_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "cartridge.h"

namespace author {

const std::array<ProjectInfo, 12> PROJECTS = {{
    {"tidal-atlas", "Tidal Atlas", "https://korva.io/work/tidal-atlas/"},
    {"paper-moons", "Paper Moons", "https://korva.io/work/paper-moons/"},
    {"signal-garden", "Signal Garden", "https://korva.io/work/signal-garden/"},
    {"low-orbit", "Low Orbit", "https://korva.io/work/low-orbit/"},
    {"glass-harbor", "Glass Harbor", "https://korva.io/work/glass-harbor/"},
    {"night-bloom", "Night Bloom", "https://korva.io/work/night-bloom/"},
    {"kinetic-type", "Kinetic Type", "https://korva.io/work/kinetic-type/"},
    {"field-notes", "Field Notes", "https://korva.io/work/field-notes/"},
    {"echo-chamber", "Echo Chamber", "https://korva.io/work/echo-chamber/"},
    {"north-light", "North Light", "https://korva.io/work/north-light/"},
    {"soft-machines", "Soft Machines", "https://korva.io/work/soft-machines/"},
    {"prism-run", "Prism Run", "https://korva.io/work/prism-run/"},
}};

namespace {

using Json = nlohmann::ordered_json;

constexpr int DISC_COUNT = 24;

// The room, in world units. The tower's ring and the camera's orbit are centred on the vertical
// through (0, -0.45) and both are turned by ROOM_TURN about it; the camera orbits at radius 4.6
// about 0.36 above the front cartridge (about y 0.65).
constexpr double ROOM_TURN = 0.32;
constexpr double ORBIT_RADIUS = 4.6;
constexpr double ORBIT_CENTRE_Z = -0.45;
constexpr double FLOOR_Y = -0.28;
// The screen stands on the floor behind the tower, facing the camera, SCREEN_DISTANCE from it.
constexpr double SCREEN_DISTANCE = 11.5;
constexpr double SCREEN_SCALE = 0.8;  // of the screen shader's 4.8 x 2.7 quad
constexpr double BEAM_SPREAD = 0.9;   // the beam widens by 1 + spread over its length
constexpr double BEAM_LENGTH = 8.0;   // from the screen to just past the front cartridge

// Rounds to `digits` decimals for a tidy file; the values are design choices, not measurements.
double tidy(double v, int digits = 4) {
    double scale = std::pow(10.0, digits);
    double r = std::round(v * scale) / scale;
    return r == 0 ? 0.0 : r;
}

Json vec(std::initializer_list<double> v) {
    Json a = Json::array();
    for (double x : v) {
        a.push_back(tidy(x));
    }
    return a;
}
Json vec(glm::dvec3 v) {
    return vec({v.x, v.y, v.z});
}

// A column-major model matrix with a unit last row.
Json model(glm::dvec3 x, glm::dvec3 y, glm::dvec3 z, glm::dvec3 t) {
    Json a = Json::array();
    for (glm::dvec3 c : {x, y, z}) {
        for (int i = 0; i < 3; ++i) {
            a.push_back(tidy(c[i], 9));
        }
        a.push_back(0.0);
    }
    for (int i = 0; i < 3; ++i) {
        a.push_back(tidy(t[i], 9));
    }
    a.push_back(1.0);
    return a;
}

// A linear-light colour of hue h (degrees), saturation s and value v given in sRGB terms.
glm::dvec3 hsv(double h, double s, double v) {
    h = std::fmod(h, 360.0) / 60.0;
    double c = v * s, x = c * (1 - std::abs(std::fmod(h, 2.0) - 1)), m = v - c;
    glm::dvec3 rgb = h < 1   ? glm::dvec3(c, x, 0)
                     : h < 2 ? glm::dvec3(x, c, 0)
                     : h < 3 ? glm::dvec3(0, c, x)
                     : h < 4 ? glm::dvec3(0, x, c)
                     : h < 5 ? glm::dvec3(x, 0, c)
                             : glm::dvec3(c, 0, x);
    rgb += m;
    for (int i = 0; i < 3; ++i) {
        rgb[i] = rgb[i] <= 0.04045 ? rgb[i] / 12.92 : std::pow((rgb[i] + 0.055) / 1.055, 2.4);
    }
    return rgb;
}

// The hue of each project's shell, tab and label accents.
constexpr std::array<double, 12> HUES = {200, 36, 130, 262, 184, 328, 12, 84, 284, 214, 348, 52};

Json plain(glm::dvec3 color, double metalness, double roughness, double anisotropy) {
    return Json{{"anisotropy", tidy(anisotropy)},
                {"color", vec(color)},
                {"metalness", tidy(metalness)},
                {"roughness", tidy(roughness)}};
}

Json disc(int order) {
    int project = order % 12;
    int copy = order / 12;  // the second copy of a project is a shade cooler and frostier
    double h = HUES[static_cast<std::size_t>(project)] + 10.0 * copy;
    const ProjectInfo& info = PROJECTS[static_cast<std::size_t>(project)];

    Json parts = {
        {"Clamp", plain({0.80, 0.80, 0.82}, 0, 0.3, 0)},
        {"Disc", plain({0.86, 0.87, 0.90}, 1, 0.26, 0.7)},
        {"Hub", plain({0.030, 0.030, 0.034}, 0, 0.45, 0)},
        {"Mirror", plain({0.95, 0.95, 0.97}, 1, 0.07, 0.35)},
        {"Rim", plain({0.72, 0.73, 0.76}, 1, 0.34, 0)},
        {"Shutter", plain({0.76, 0.77, 0.79}, 1, 0.3 + 0.04 * copy, 0.6)},
        {"Tab", plain(hsv(h, 0.75, 0.85), 0, 0.5, 0)},
    };
    glm::dvec3 tint = hsv(h, 0.22, 1.0);
    Json shell = {
        {"attenuationColor", vec(hsv(h, 0.55 + 0.1 * copy, 0.95))},
        {"attenuationDistance", tidy(0.9 - 0.2 * copy)},
        {"backAmount", 0.35},
        {"backColor", vec(hsv(h, 0.7, 0.35))},
        {"color", vec(0.5 * (glm::dvec3(1.0) + tint))},
        {"edgeColor", vec(hsv(h, 0.8, 1.0))},
        {"edgeDepth", 0.6},
        {"edgeStrength", 0.9},
        {"emissive", vec(hsv(h, 0.9, 0.1) * 0.2)},
        {"liveEdge", 0.7},
        {"rimStrength", 0.45},
        {"roughness", tidy(0.1 + 0.06 * copy)},
        {"scatter", 0.18},
        {"specularIntensity", 1.0},
        {"thickness", tidy(2 * SHELL_HALF_THICKNESS)},
        {"transmission", 0.9},
    };
    Json bounds = Json::array();
    for (double b : SHUTTER_BOUNDS) {
        bounds.push_back(b);
    }
    return Json{
        {"index", project},
        {"isLive", true},
        {"order", order},
        {"parts", parts},
        {"project",
         {{"name", info.name},
          {"slug", info.slug},
          {"url", info.url},
          {"video", "videos/" + std::string(info.slug) + ".mp4"}}},
        {"shell", shell},
        {"shutterBounds", bounds},
        {"shutterY", 0.0},
    };
}

Json part(std::string_view parent) {
    return Json{{"parent", parent},
                {"position", vec({0, 0, 0})},
                {"quaternion", vec({0, 0, 0, 1})},
                {"scale", vec({PART_SCALE, PART_SCALE, PART_SCALE})}};
}

// A small fixed-seed generator, so the clouds are the same on every run.
class Random {
public:
    double next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    double between(double a, double b) { return a + (b - a) * next(); }

private:
    std::uint64_t state_ = 0x5eed'c10d'f0e5ULL;
};

struct Room {
    glm::dvec3 right, up{0, 1, 0}, normal;  // screen axes; normal faces the camera
    glm::dvec3 centre;
    double width, height;
};

Room room() {
    Room r;
    r.right = {std::cos(ROOM_TURN), 0, -std::sin(ROOM_TURN)};
    r.normal = {std::sin(ROOM_TURN), 0, std::cos(ROOM_TURN)};
    r.width = 4.8 * SCREEN_SCALE;
    r.height = 2.7 * SCREEN_SCALE;
    glm::dvec3 ground =
        glm::dvec3(0, 0, ORBIT_CENTRE_Z) + (ORBIT_RADIUS - SCREEN_DISTANCE) * r.normal;
    r.centre = {ground.x, FLOOR_Y + r.height / 2, ground.z};
    return r;
}

Json fog(const Room& r) {
    Random random;
    Json clouds = Json::array();
    auto cloud = [&](glm::dvec3 p) {
        clouds.push_back(
            vec({p.x, p.y, p.z, random.next(), random.next(), random.next(), random.next()}));
    };
    // Most of the haze hangs in the beam between the screen and the tower, the rest behind
    // and beside the tower.
    for (int k = 0; k < 14; ++k) {
        double t = 1.0 + 6.5 * (k + random.next()) / 14;
        double width = r.width * (1 + BEAM_SPREAD * t / BEAM_LENGTH) / 2;
        cloud(r.centre + r.normal * t + r.right * random.between(-width, width) +
              r.up * random.between(-0.9, 0.9));
    }
    for (int k = 0; k < 12; ++k) {
        cloud({random.between(-5.5, 3.5), random.between(0.0, 2.2), random.between(-9.5, -2.5)});
    }
    return Json{{"alpha", 0.85},
                {"clouds", clouds},
                {"color", vec({0.5, 0.46, 0.42})},
                {"fade", vec({1.8, 2.6})},
                {"scale", 2.4}};
}

Json screen(const Room& r) {
    double s = SCREEN_SCALE;
    Json light = {
        {"color", vec({1.0, 0.93, 0.84})},
        {"height", tidy(r.height)},
        // Shines along its local -z, toward the tower.
        {"model", model(-r.right, r.up, -r.normal, r.centre + 0.05 * r.normal)},
        {"width", tidy(r.width)},
    };
    double box = 1 + BEAM_SPREAD;
    // The box's y is in units of its own height: the floor lies at this local height.
    double floor_local = (FLOOR_Y - r.centre.y) / (r.height * box);
    Json volume = {
        {"blur", 3.0},
        {"brightness", 1.1},
        {"ground", tidy(floor_local - 0.02, 2)},
        {"model", model(r.right * r.width * box, r.up * r.height * box, r.normal * BEAM_LENGTH,
                        r.centre + 0.02 * r.normal)},
        {"spread", BEAM_SPREAD},
        {"threshold", 0.25},
    };
    return Json{{"brightness", 1.4},
                {"light", light},
                {"model", model(r.right * s, r.up * s, r.normal * s, r.centre)},
                {"volume", volume}};
}

Json floor(const Room& r) {
    glm::dvec3 start = r.centre - r.right * (r.width / 2);
    glm::dvec3 end = r.centre + r.right * (r.width / 2);
    return Json{
        {"beam", vec({BEAM_SPREAD, BEAM_LENGTH})},
        {"color", vec({0.62, 0.6, 0.58})},
        {"exposure", 0.9},
        // Local x and y span the floor, local z is its normal (world up).
        {"model", model({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, FLOOR_Y, ORBIT_CENTRE_Z})},
        {"screen", vec({start.x, start.z, end.x, end.z})},
        {"spot", vec({0.05, 0.045, 0.04})},
    };
}

Json geometry_json(const scene::Geometry& g) {
    std::vector<std::string> names;
    for (const auto& [name, p] : g.parts) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    Json parts = Json::object();
    for (const std::string& name : names) {
        const scene::GeometryPart& p = g.parts.at(name);
        parts[name] = {{"indexCount", p.index_count},
                       {"indexOffset", p.index_offset},
                       {"vertexCount", p.vertex_count},
                       {"vertexOffset", p.vertex_offset}};
    }
    return Json{{"indexBytesOffset", g.index_bytes_offset}, {"parts", parts}};
}

bool is_scalar_array(const Json& j) {
    return j.is_array() &&
           std::all_of(j.begin(), j.end(), [](const Json& x) { return x.is_primitive(); });
}

// Pretty output with arrays of numbers kept on one line.
void write(std::string& out, const Json& j, int depth) {
    std::string pad(static_cast<std::size_t>(2 * (depth + 1)), ' ');
    std::string close(static_cast<std::size_t>(2 * depth), ' ');
    if (j.is_object() && !j.empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& [key, value] : j.items()) {
            out += (first ? "" : ",\n") + pad + Json(key).dump() + ": ";
            write(out, value, depth + 1);
            first = false;
        }
        out += "\n" + close + "}";
    } else if (j.is_array() && !j.empty() && !is_scalar_array(j)) {
        out += "[\n";
        for (std::size_t i = 0; i < j.size(); ++i) {
            out += (i ? ",\n" : "") + pad;
            write(out, j[i], depth + 1);
        }
        out += "\n" + close + "]";
    } else if (j.is_array()) {
        out += "[";
        for (std::size_t i = 0; i < j.size(); ++i) {
            out += (i ? ", " : "") + j[i].dump();
        }
        out += "]";
    } else {
        out += j.dump();
    }
}

}  // namespace

std::string scene_json(const scene::Geometry& geometry) {
    Room r = room();
    Json discs = Json::array();
    for (int order = 0; order < DISC_COUNT; ++order) {
        discs.push_back(disc(order));
    }
    Json doc = {
        {"body", {{"position", vec({0, 0, 0})}}},
        // Not read by the program: the camera's planes are its own.
        {"camera", {{"far", 20}, {"near", 0.1}}},
        {"discs", discs},
        {"floor", floor(r)},
        {"fog", fog(r)},
        {"geometry", geometry_json(geometry)},
        {"parts",
         {{"Clamp", part("spinner")},
          {"Disc", part("spinner")},
          {"Hub", part("spinner")},
          {"Mirror", part("spinner")},
          {"Print", part("body")},
          {"Rim", part("spinner")},
          {"Shell", part("body")},
          {"Shutter", part("body")},
          {"Tab", part("body")}}},
        {"screen", screen(r)},
        {"spinner", {{"position", vec({SPINNER_X, 0, 0})}}},
    };
    std::string out;
    write(out, doc, 0);
    return out + "\n";
}

}  // namespace author
