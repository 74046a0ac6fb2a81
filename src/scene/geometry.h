// The baked geometry "scene/geometry.bin": one vertex array of `PartVertex` records followed by
// one array of 32-bit index values, little-endian, no header. The scene description's `Geometry`
// record says where the indices begin and which ranges each part's triangle list occupies.
// Main thread; the bytes are the embedded asset's and outlive every reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include <glm/vec3.hpp>

#include <korvanta/assets.h>

#include "scene/data.h"

namespace scene {

// The part shader's vertex (locations 0, 1, 2).
struct PartVertex {
    float position[3];  // in the mesh's own space
    float normal[3];    // unit length
    float uv[2];        // 0..1
};
static_assert(sizeof(PartVertex) == 32);
static_assert(offsetof(PartVertex, normal) == 12);
static_assert(offsetof(PartVertex, uv) == 24);

inline constexpr std::size_t VERTEX_BYTES = sizeof(PartVertex);
inline constexpr std::size_t INDEX_BYTES = 4;

// Fatal unless the file matches its index: the vertex array is whole records, the index array
// whole values, every part's vertex and index ranges lie inside their arrays and every index is
// below its part's vertex count. Run before anything reads or uploads the file, so that no later
// read or draw can leave it.
void check_geometry(const Geometry& geometry, korvanta::Bytes file);

// Axis-aligned bounds of the Shell mesh's positions, in the mesh's own space. The Shell's range
// must end inside the file (fatal otherwise). An empty mesh gives min +inf and max -inf, a box
// that no ray hits.
struct PickBox {
    glm::dvec3 min;
    glm::dvec3 max;
};
PickBox shell_pick_box(const Geometry& geometry, korvanta::Bytes file);

}  // namespace scene
