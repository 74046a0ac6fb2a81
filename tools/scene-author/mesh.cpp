/*
 * Collects f64 vertices with normals normalised on add, and index triples through triangle, which
 * quad also calls, while part_vertices narrows everything to float for the part shader. Triangles
 * with near-zero area are dropped and counted, and the rest are wound from the vertex normals.
 */
#include "mesh.h"

#include <glm/geometric.hpp>

namespace author {

namespace {

// Below this doubled area (in mesh units squared) a triangle counts as degenerate.
constexpr double MIN_DOUBLE_AREA = 1e-12;

}  // namespace

std::uint32_t Mesh::add(const Vertex& v) {
    vertices_.push_back(Vertex{v.position, glm::normalize(v.normal), v.uv});
    return static_cast<std::uint32_t>(vertices_.size() - 1);
}

void Mesh::triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const Vertex& va = vertices_[a];
    const Vertex& vb = vertices_[b];
    const Vertex& vc = vertices_[c];
    glm::dvec3 face = glm::cross(vb.position - va.position, vc.position - va.position);
    // The cross product's length is twice the triangle's area, so it is compared directly with the
    // doubled-area threshold.
    if (glm::length(face) < MIN_DOUBLE_AREA) {
        ++dropped_;
        return;
    }
    glm::dvec3 facing = va.normal + vb.normal + vc.normal;
    // A face normal opposing the summed vertex normals means clockwise winding; swapping b and c
    // reverses it.
    if (glm::dot(face, facing) < 0) {
        std::swap(b, c);
    }
    indices_.insert(indices_.end(), {a, b, c});
}

void Mesh::quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    // Split along the shorter diagonal: flatter, better-shaped triangles on curved bands.
    double ac = glm::length(vertices_[a].position - vertices_[c].position);
    double bd = glm::length(vertices_[b].position - vertices_[d].position);
    // Equal diagonals, as in any rectangle, take the a–c split.
    if (ac <= bd) {
        triangle(a, b, c);
        triangle(a, c, d);
    } else {
        triangle(a, b, d);
        triangle(b, c, d);
    }
}

std::vector<scene::PartVertex> part_vertices(const Mesh& mesh) {
    std::vector<scene::PartVertex> out;
    out.reserve(mesh.vertices().size());
    for (const Vertex& v : mesh.vertices()) {
        // Normalised again after narrowing, so float rounding leaves no off-unit normals.
        glm::vec3 n = glm::normalize(glm::vec3(v.normal));
        out.push_back(scene::PartVertex{
            {float(v.position.x), float(v.position.y), float(v.position.z)},
            {n.x, n.y, n.z},
            {float(v.uv.x), float(v.uv.y)},
        });
    }
    return out;
}

}  // namespace author
