// A triangle-list mesh under construction, in f64 until it is baked into part vertices. Every
// triangle is wound counter-clockwise seen from the side its vertex normals face, which the
// builder enforces from the normals, so the shapes need not track winding themselves.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "scene/geometry.h"

namespace author {

struct Vertex {
    glm::dvec3 position;
    glm::dvec3 normal;  // unit length
    glm::dvec2 uv;      // 0..1
};

class Mesh {
public:
    std::uint32_t add(const Vertex& v);
    // Adds the triangle, wound to face its vertices' mean normal. A triangle whose area is
    // (nearly) zero is left out: it draws nothing and would only break normal and area checks.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Two triangles over the quad a, b, c, d (in order around it).
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    std::size_t dropped() const { return dropped_; }  // degenerate triangles left out

private:
    std::vector<Vertex> vertices_;
    std::vector<std::uint32_t> indices_;
    std::size_t dropped_ = 0;
};

// The mesh as the part shader reads it.
std::vector<scene::PartVertex> part_vertices(const Mesh& mesh);

}  // namespace author
