// The disc tower: one `DiscState` per cartridge of the scene, the placement of the nine part
// kinds inside a cartridge, and the points that animation, camera and picking share. Built once
// per application construction; the animation writes its animated fields every frame. Main
// thread only. All matrices are column-major f64 and apply to column vectors.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <korvanta/assets.h>

#include "scene/data.h"

namespace scene {

// The part kinds in their fixed order: the order of the placements, of the renderer's part
// groups and of the names looked up in the scene description.
enum class PartKind : std::uint8_t { Disc, Mirror, Rim, Hub, Tab, Clamp, Shutter, Shell, Print };

inline constexpr std::size_t PART_KIND_COUNT = 9;
inline constexpr std::array<std::string_view, PART_KIND_COUNT> PART_NAMES = {
    "Disc", "Mirror", "Rim", "Hub", "Tab", "Clamp", "Shutter", "Shell", "Print"};

inline std::string_view part_name(PartKind kind) {
    return PART_NAMES[static_cast<std::size_t>(kind)];
}

struct PartPlacement {
    glm::dvec3 position{0.0};                   // offset from the parent origin
    glm::dvec4 quaternion{0.0, 0.0, 0.0, 1.0};  // x, y, z, w, used as stored
    glm::dvec3 scale{1.0};
    bool spinning = false;  // hangs from the spinner origin and turns with the cartridge's spin
};

struct DiscState {
    glm::dvec4 orientation{0.0, 0.0, 0.0, 1.0};  // world rotation, x, y, z, w
    std::array<double, 4> bounds{};       // shutter-label rectangle as drawn (moves with slide)
    std::array<double, 4> file_bounds{};  // the rectangle of the scene description
    double hover = 0;
    std::uint64_t project = 0;
    double screen_light = 0;
    double pull = 0;
    std::uint64_t slot = 0;
    glm::dvec3 position{0.0};  // world position
    double frontness = 0;
    double slide = 0;  // shutter offset along the body's y axis, body units, zero or negative
    double spin = 0;   // radians
    bool is_live = false;
    bool visible = true;
};

struct Tower {
    // One per cartridge in the scene's order; may be empty, in which case every step that
    // divides by the cartridge count has nothing to do and must skip its work.
    std::vector<DiscState> discs;
    std::array<PartPlacement, PART_KIND_COUNT> placements{};  // in `PartKind` order
    std::uint64_t front_project = 0;
    std::uint64_t front_slot = 0;
    glm::dvec3 front_position{0.0};
    glm::dvec3 look_point{0.0};
    glm::dvec3 body_position{0.0};
    glm::dvec3 pick_min{0.0};  // the Shell mesh's bounds in its own space
    glm::dvec3 pick_max{0.0};
    double phase = 0;
    glm::dvec3 spinner_position{0.0};

    // Builds the tower from the scene and the bytes of "scene/geometry.bin". Fatal when the
    // geometry does not match its index or a part kind is missing from the scene.
    static Tower make(const Scene& scene, korvanta::Bytes geometry);

    // World matrix of part `kind` of cartridge `disc`; `lift` moves the part by the
    // cartridge's shutter slide. Both numbers must be in range (fatal otherwise).
    glm::dmat4 part_transform(std::size_t disc, PartKind kind, bool lift) const;
};

// The rotation matrix of quaternion (x, y, z, w), not normalised first.
glm::dmat4 rotation(const glm::dvec4& q);

}  // namespace scene
