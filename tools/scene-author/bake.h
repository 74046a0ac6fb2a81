// Bakes the cartridge meshes into the layout of "scene/geometry.bin" and describes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "cartridge.h"
#include "scene/data.h"

namespace author {

struct Baked {
    std::vector<std::uint8_t> bytes;  // all vertices, then all 32-bit indices
    scene::Geometry geometry;         // where each mesh lies in `bytes`
};

// Meshes lie one after another in the given order, in both arrays.
Baked bake(const std::vector<NamedMesh>& meshes);

// Numbers that show a mesh is sound, from the baked 32-bit values.
struct MeshReport {
    std::string name;
    std::size_t vertices = 0;
    std::size_t triangles = 0;
    std::size_t dropped = 0;  // degenerate triangles the shapes asked for and the mesh left out
    glm::dvec3 min{0.0};
    glm::dvec3 max{0.0};
    double worst_normal_length_error = 0;  // max | |n| - 1 |
    double smallest_triangle_area = 0;
    // Triangles whose face normal points away from one of their vertex normals (more than 90
    // degrees): a wrongly wound face or a wrong normal.
    std::size_t facing_errors = 0;
    // The largest angle between a corner's normal and its triangle's face, in degrees.
    double worst_corner_angle = 0;
    // Signed volume from the positions and the winding alone: positive for a closed mesh wound
    // outward, whatever its normals say (the mesh winds its triangles to agree with them, so a
    // mesh whose normals all point inward is inside out and has no facing errors).
    double volume = 0;
    double uv_min = 0;
    double uv_max = 0;
};
MeshReport report(const std::string& name, const Mesh& mesh);
std::string describe(const MeshReport& r);

}  // namespace author
