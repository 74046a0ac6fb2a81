/*
 * Lays the meshes out in one byte buffer and measures how sound each mesh is. bake appends each
 * mesh's part vertices in order and records each part's counts and offsets, counted in elements
 * rather than bytes. It then appends all indices as 4-byte values after the vertex block and
 * stores the byte offset where they start. report rebuilds the part vertices itself and derives
 * bounds, normal length error, triangle areas, facing errors, corner angles, signed volume and the
 * uv range. describe formats a report as one line in scaled units.
 */
#include "bake.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <korvanta/diag.h>
#include <korvanta/format.h>

namespace author {

namespace {

void append(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

glm::dvec3 vec(const float v[3]) {
    return {v[0], v[1], v[2]};
}

}  // namespace

Baked bake(const std::vector<NamedMesh>& meshes) {
    Baked baked;
    std::uint64_t vertices = 0, indices = 0;
    for (const NamedMesh& m : meshes) {
        // Offsets are running totals: meshes of 4 and then 10 vertices give the second a
        // vertex_offset of 4. Indices are stored as each mesh holds them, not shifted by that
        // offset.
        baked.geometry.parts[m.name] = scene::GeometryPart{
            .index_count = static_cast<std::uint32_t>(m.mesh.indices().size()),
            .index_offset = static_cast<std::uint32_t>(indices),
            .vertex_count = static_cast<std::uint32_t>(m.mesh.vertices().size()),
            .vertex_offset = static_cast<std::uint32_t>(vertices),
        };
        vertices += m.mesh.vertices().size();
        indices += m.mesh.indices().size();
        std::vector<scene::PartVertex> v = part_vertices(m.mesh);
        append(baked.bytes, v.data(), v.size() * sizeof(scene::PartVertex));
    }
    // The totals are summed in 64 bits and checked only after every mesh is counted.
    KORVANTA_CHECK(indices < std::numeric_limits<std::uint32_t>::max(), "bake: too many indices");
    // The index block starts right after all the vertices, at vertex count · sizeof(PartVertex)
    // bytes.
    baked.geometry.index_bytes_offset = baked.bytes.size();
    for (const NamedMesh& m : meshes) {
        append(baked.bytes, m.mesh.indices().data(), m.mesh.indices().size() * 4);
    }
    return baked;
}

MeshReport report(const std::string& name, const Mesh& mesh) {
    std::vector<scene::PartVertex> v = part_vertices(mesh);
    const std::vector<std::uint32_t>& idx = mesh.indices();
    MeshReport r;
    r.name = name;
    r.vertices = v.size();
    r.triangles = idx.size() / 3;
    r.dropped = mesh.dropped();
    // The bounds start at +/- infinity so the first vertex sets them; a mesh without vertices
    // keeps the infinities.
    r.min = glm::dvec3(std::numeric_limits<double>::infinity());
    r.max = -r.min;
    r.uv_min = std::numeric_limits<double>::infinity();
    r.uv_max = -r.uv_min;
    for (const scene::PartVertex& x : v) {
        r.min = glm::min(r.min, vec(x.position));
        r.max = glm::max(r.max, vec(x.position));
        r.worst_normal_length_error =
            std::max(r.worst_normal_length_error, std::abs(glm::length(vec(x.normal)) - 1));
        // uv_min and uv_max pool both coordinates, u and v.
        r.uv_min = std::min({r.uv_min, double{x.uv[0]}, double{x.uv[1]}});
        r.uv_max = std::max({r.uv_max, double{x.uv[0]}, double{x.uv[1]}});
    }
    r.smallest_triangle_area = std::numeric_limits<double>::infinity();
    // The loop condition skips any trailing indices that do not make a full triangle.
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        const scene::PartVertex* c[3] = {&v[idx[t]], &v[idx[t + 1]], &v[idx[t + 2]]};
        glm::dvec3 face = glm::cross(vec(c[1]->position) - vec(c[0]->position),
                                     vec(c[2]->position) - vec(c[0]->position));
        // The area is half the cross product's length: edges (1,0,0) and (0,1,0) give 0.5.
        r.smallest_triangle_area = std::min(r.smallest_triangle_area, glm::length(face) / 2);
        bool facing_error = false;
        for (const scene::PartVertex* x : c) {
            glm::dvec3 n = vec(x->normal);
            double cos = glm::dot(face, n) / (glm::length(face) * glm::length(n));
            // A triangle counts once however many of its corners point away from its face.
            facing_error = facing_error || cos <= 0;
            r.worst_corner_angle =
                std::max(r.worst_corner_angle, glm::degrees(std::acos(std::clamp(cos, -1.0, 1.0))));
        }
        r.facing_errors += facing_error ? 1 : 0;
        // Sums the signed volumes of the tetrahedra from the origin to each triangle; for a closed
        // mesh the total does not depend on the origin.
        r.volume +=
            glm::dot(vec(c[0]->position), glm::cross(vec(c[1]->position), vec(c[2]->position))) / 6;
    }
    return r;
}

std::string describe(const MeshReport& r) {
    // The scaled fields print as multiples of their exponent: a volume of 0.0125 prints as 12.5e-3
    // and an area of 2e-6 as 2e-6.
    return korvanta::format(
        "{}: {} vertices, {} triangles ({} degenerate left out), box ({:.4}, {:.4}, {:.4}) .. "
        "({:.4}, {:.4}, {:.4}), "
        "normal length error {:.2}e-7, smallest triangle {:.3}e-6, facing errors {}, "
        "worst corner {:.3} degrees, volume {:.4}e-3, uv {:.3} .. {:.3}",
        r.name, r.vertices, r.triangles, r.dropped, r.min.x, r.min.y, r.min.z, r.max.x, r.max.y,
        r.max.z, r.worst_normal_length_error * 1e7, r.smallest_triangle_area * 1e6, r.facing_errors,
        r.worst_corner_angle, r.volume * 1e3, r.uv_min, r.uv_max);
}

}  // namespace author
