// Triangulation of simple planar polygons (no holes; collinear vertices allowed and kept, so
// that neighbouring surfaces sharing the boundary meet without T-junctions).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace author {

// Triangles over `polygon` (counter-clockwise), as triples of its vertex numbers, counter-
// clockwise. Ears are cut best-shaped first. Fatal when the polygon is not simple.
std::vector<std::array<std::uint32_t, 3>> triangulate(const std::vector<glm::dvec2>& polygon);

// Twice the signed area: positive for a counter-clockwise polygon.
double doubled_area(const std::vector<glm::dvec2>& polygon);

}  // namespace author
