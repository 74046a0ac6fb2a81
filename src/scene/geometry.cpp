/*
 * Checks the baked geometry file against the scene description's index before it is used, and
 * reads the Shell mesh's bounds for picking. Bytes are copied with memcpy straight into native
 * floats and 32-bit values, which the little-endian assertion makes match the file.
 */
#include "scene/geometry.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <korvanta/diag.h>
#include <korvanta/format.h>

namespace scene {

static_assert(std::endian::native == std::endian::little, "the baked geometry is little-endian");

GeometryPart Geometry::part(std::string_view name) const {
    auto it = parts.find(std::string(name));
    if (it == parts.end()) {
        korvanta::fatal(korvanta::format("the baked geometry has no {}", name));
    }
    return it->second;
}

void check_geometry(const Geometry& geometry, korvanta::Bytes file) {
    std::uint64_t offset = geometry.index_bytes_offset;
    // Offset 960 in a 1000-byte file passes: 960 bytes are 30 whole 32-byte vertices and the 40
    // bytes after them are 10 indices; the first test stops the subtraction from wrapping when the
    // offset is past the end.
    if (offset > file.size() || offset % VERTEX_BYTES != 0 ||
        (file.size() - offset) % INDEX_BYTES != 0) {
        korvanta::fatal(
            korvanta::format("the baked geometry's indices can't begin at byte {} of its {} bytes",
                             offset, file.size()));
    }
    std::uint64_t vertices = offset / VERTEX_BYTES;
    std::uint64_t indices = (file.size() - offset) / INDEX_BYTES;

    // In name order, so that a broken file always reports the same part.
    std::vector<std::string> names;
    for (const auto& [name, part] : geometry.parts) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const GeometryPart& p = geometry.parts.at(name);
        // Widened to 64 bits so that the sum of two 32-bit fields cannot wrap and slip under the
        // limit.
        std::uint64_t vertex_end = std::uint64_t{p.vertex_offset} + p.vertex_count;
        std::uint64_t index_end = std::uint64_t{p.index_offset} + p.index_count;
        if (vertex_end > vertices) {
            korvanta::fatal(korvanta::format(
                "the baked {} mesh ends at vertex {} but the geometry has {} vertices", name,
                vertex_end, vertices));
        }
        // Each part is a triangle list, so its index count must be a multiple of three.
        if (index_end > indices || p.index_count % 3 != 0) {
            korvanta::fatal(korvanta::format(
                "the baked {} mesh's {} indices from {} don't fit the geometry's {} indices", name,
                p.index_count, p.index_offset, indices));
        }
        const std::uint8_t* first = file.data() + offset + std::uint64_t{p.index_offset} * 4;
        for (std::uint32_t i = 0; i < p.index_count; ++i) {
            std::uint32_t value;
            std::memcpy(&value, first + std::uint64_t{i} * 4, 4);
            // Each value is compared with this part's own vertex count, not the whole array's.
            if (value >= p.vertex_count) {
                korvanta::fatal(korvanta::format(
                    "the baked {} mesh's index {} is {} but the mesh has {} vertices", name, i,
                    value, p.vertex_count));
            }
        }
    }
}

PickBox shell_pick_box(const Geometry& geometry, korvanta::Bytes file) {
    GeometryPart shell = geometry.part("Shell");
    // Byte end of the Shell's vertex range, computed in 64 bits; every vertex read below lies
    // before it.
    std::uint64_t end = (std::uint64_t{shell.vertex_offset} + shell.vertex_count) * VERTEX_BYTES;
    if (end > file.size()) {
        korvanta::fatal(
            korvanta::format("the Shell mesh ends at byte {} but the baked geometry has {} bytes",
                             end, file.size()));
    }
    constexpr double INF = std::numeric_limits<double>::infinity();
    // Starting at +inf and -inf lets the first vertex set both corners.
    PickBox box{glm::dvec3(INF), glm::dvec3(-INF)};
    for (std::uint32_t v = 0; v < shell.vertex_count; ++v) {
        float position[3];
        // The position is the record's first twelve bytes, copied as three floats.
        std::memcpy(position, file.data() + (std::uint64_t{shell.vertex_offset} + v) * VERTEX_BYTES,
                    sizeof position);
        for (int axis = 0; axis < 3; ++axis) {
            box.min[axis] = std::min(box.min[axis], double{position[axis]});
            box.max[axis] = std::max(box.max[axis], double{position[axis]});
        }
    }
    return box;
}

}  // namespace scene
