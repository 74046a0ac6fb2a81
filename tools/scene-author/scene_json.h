// Writes the scene description "scene/scene.json": the 24 cartridges with their projects and
// materials, the part placements, the geometry index and the room (floor, fog, screen, light,
// beam), composed around the camera path of the running program.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "scene/data.h"

namespace author {

struct ProjectInfo {
    std::string_view slug;
    std::string_view name;
    std::string_view url;
};

// The studio's twelve projects, by project number.
extern const std::array<ProjectInfo, 12> PROJECTS;

// The document, in object form, pretty-printed; `geometry` is the baked file's index.
std::string scene_json(const scene::Geometry& geometry);

}  // namespace author
