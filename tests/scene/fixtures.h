// Small hand-made inputs for the scene model's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scene/data.h"
#include "scene/geometry.h"
#include "scene/tower.h"

namespace scene::testing {

// A geometry file: `vertices` positions (normal +z, uv 0), then `indices`.
inline std::vector<std::uint8_t> geometry_file(const std::vector<std::array<float, 3>>& vertices,
                                               const std::vector<std::uint32_t>& indices) {
    std::vector<std::uint8_t> out(vertices.size() * VERTEX_BYTES + indices.size() * INDEX_BYTES);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        PartVertex v{{vertices[i][0], vertices[i][1], vertices[i][2]}, {0, 0, 1}, {0, 0}};
        std::memcpy(out.data() + i * VERTEX_BYTES, &v, VERTEX_BYTES);
    }
    // An empty vector's data() may be null, which memcpy doesn't take even for no bytes.
    if (!indices.empty()) {
        std::memcpy(out.data() + vertices.size() * VERTEX_BYTES, indices.data(),
                    indices.size() * INDEX_BYTES);
    }
    return out;
}

inline Part placement(std::string parent, std::array<double, 3> position = {0, 0, 0},
                      std::array<double, 3> scale = {1, 1, 1}) {
    return Part{std::move(parent), position, {0, 0, 0, 1}, scale};
}

// A scene with `discs` cartridges, every part kind placed at its parent's origin (the embedded
// scene's parents), and a Shell mesh of the first `shell_vertices` vertices.
inline Scene scene_with(std::size_t discs, std::uint32_t shell_vertices,
                        std::uint64_t index_bytes_offset) {
    Scene s;
    for (std::size_t i = 0; i < discs; ++i) {
        Disc d;
        d.index = i % 12;
        d.order = i;
        d.is_live = i % 2 == 0;
        d.shutter_bounds = {0.1, 0.2, 0.3, 0.4 + static_cast<double>(i)};
        s.discs.push_back(d);
    }
    for (std::string_view name : PART_NAMES) {
        bool spins =
            name == "Clamp" || name == "Disc" || name == "Hub" || name == "Mirror" || name == "Rim";
        s.parts[std::string(name)] = placement(spins ? "spinner" : "body");
    }
    s.spinner.position = {-0.018, 0, 0};
    s.geometry.index_bytes_offset = index_bytes_offset;
    s.geometry.parts["Shell"] = GeometryPart{0, 0, shell_vertices, 0};
    return s;
}

}  // namespace scene::testing
