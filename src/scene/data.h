// The scene description: the plain records read from the embedded "scene/scene.json". They hold
// everything known about the tower before it animates: the cartridges with their projects and
// materials, the placement of the part kinds, the index of the baked geometry and the room's
// lighting. Read once by `Scene::parse`, then read-only; the main thread owns them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <korvanta/result.h>

namespace scene {

// Column-major 4 x 4 transform: elements 12, 13, 14 are the translation, element 15 is 1.
using Matrix = std::array<double, 16>;

struct Placement {
    std::array<double, 3> position{};
};

struct Project {
    std::string slug;                  // the clip is "videos/{slug}.mp4"
    std::optional<std::string> url;    // opened when the front cartridge is activated
    std::optional<std::string> video;  // only its presence counts: without it, no clip
};

// The material of one plain (opaque) part of a cartridge.
struct Plain {
    float anisotropy = 0;
    std::array<float, 3> color{};
    float metalness = 0;
    float roughness = 0;
};

// The optical settings of a cartridge's translucent shell.
struct Shell {
    std::array<float, 3> attenuation_color{};
    float attenuation_distance = 0;
    float back_amount = 0;
    std::array<float, 3> back_color{};
    std::array<float, 3> color{};
    std::array<float, 3> edge_color{};
    float edge_depth = 0;
    float edge_strength = 0;
    std::array<float, 3> emissive{};
    float live_edge = 0;
    float rim_strength = 0;
    float roughness = 0;
    float scatter = 0;
    float specular_intensity = 0;
    float thickness = 0;
    float transmission = 0;
};

struct Disc {
    std::uint64_t index = 0;  // project number shown on the cartridge
    bool is_live = false;
    std::uint64_t order = 0;                       // slot in the tower
    std::unordered_map<std::string, Plain> parts;  // by part name, the seven plain kinds
    Project project;
    Shell shell;
    std::array<double, 4> shutter_bounds{};  // shutter-label rectangle in label coordinates
};

// Placement of one part kind inside a cartridge, relative to its parent origin.
struct Part {
    std::string parent;  // "spinner" spins with the disc; anything else is fixed to the body
    std::array<double, 3> position{};
    std::array<double, 4> quaternion{};  // x, y, z, w
    std::array<double, 3> scale{};
};

// One baked mesh, counted in elements (not bytes) from the start of its array.
struct GeometryPart {
    std::uint32_t index_count = 0;
    std::uint32_t index_offset = 0;
    std::uint32_t vertex_count = 0;
    std::uint32_t vertex_offset = 0;
};

struct Geometry {
    std::uint64_t index_bytes_offset = 0;  // where the 32-bit index values begin in the file
    std::unordered_map<std::string, GeometryPart> parts;

    // The mesh of `name`; a name without an entry is fatal.
    GeometryPart part(std::string_view name) const;
};

struct Fog {
    float alpha = 0;
    // Per cloud: offset x, y, z, then four random values in 0..1.
    std::vector<std::array<float, 7>> clouds;
    std::array<float, 3> color{};
    std::array<float, 2> fade{};
    float scale = 0;
};

struct Floor {
    std::array<float, 2> beam{};  // widening and length of the beam's light on the floor
    std::array<float, 3> color{};
    float exposure = 0;
    Matrix model{};                 // local x and y span the plane, local z is its normal
    std::array<float, 4> screen{};  // the screen's foot line: start x, z, end x, z (world)
    std::array<float, 3> spot{};
};

// The screen's rectangular area light; it shines along the model's local -z.
struct Light {
    double height = 0;
    Matrix model{};
    double width = 0;
};

// The screen's volume light: a box x, y in -0.5..0.5, z in 0 (screen) .. 1 (far end).
struct Volume {
    float blur = 0;
    float brightness = 0;
    float ground = 0;
    Matrix model{};
    float spread = 0;
    float threshold = 0;
};

struct Screen {
    float brightness = 0;
    Light light;
    Matrix model{};
    Volume volume;
};

struct Scene {
    Placement body;
    std::vector<Disc> discs;
    Floor floor;
    Fog fog;
    Geometry geometry;
    std::unordered_map<std::string, Part> parts;
    Screen screen;
    Placement spinner;

    // Reads a whole document. The error text names the problem and ends with "at line L
    // column C".
    static korvanta::Result<Scene> parse(std::span<const std::uint8_t> bytes);
    // Like `parse`, for the program's own baked file: an error is a broken build, so fatal.
    static Scene load(std::span<const std::uint8_t> bytes);

    // The placement of part kind `name`; a missing name is fatal.
    const Part& part(std::string_view name) const;
};

}  // namespace scene
