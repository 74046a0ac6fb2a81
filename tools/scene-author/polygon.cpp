#include "polygon.h"

#include <algorithm>
#include <cmath>

#include <korvanta/diag.h>

namespace author {

namespace {

double cross(glm::dvec2 a, glm::dvec2 b, glm::dvec2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Inside or on the edge of the counter-clockwise triangle a, b, c.
bool in_triangle(glm::dvec2 p, glm::dvec2 a, glm::dvec2 b, glm::dvec2 c) {
    constexpr double EPS = -1e-14;
    return cross(a, b, p) >= EPS && cross(b, c, p) >= EPS && cross(c, a, p) >= EPS;
}

// The smallest angle of a triangle, in radians: larger is better shaped.
double min_angle(glm::dvec2 a, glm::dvec2 b, glm::dvec2 c) {
    auto angle = [](glm::dvec2 at, glm::dvec2 u, glm::dvec2 v) {
        glm::dvec2 x = u - at, y = v - at;
        return std::atan2(std::abs(x.x * y.y - x.y * y.x), x.x * y.x + x.y * y.y);
    };
    return std::min({angle(a, b, c), angle(b, c, a), angle(c, a, b)});
}

}  // namespace

double doubled_area(const std::vector<glm::dvec2>& polygon) {
    double sum = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        glm::dvec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        sum += a.x * b.y - a.y * b.x;
    }
    return sum;
}

// Every step scores all candidate ears against all vertices: cubic in the vertex count, which
// is fine for the few hundred vertices of a plate and keeps the choice simple and deterministic.
std::vector<std::array<std::uint32_t, 3>> triangulate(const std::vector<glm::dvec2>& polygon) {
    // Convexity below this doubled area counts as straight: such a vertex is never an ear tip.
    constexpr double MIN_TURN = 1e-12;
    std::vector<std::uint32_t> ring(polygon.size());
    for (std::uint32_t i = 0; i < ring.size(); ++i) {
        ring[i] = i;
    }
    std::vector<std::array<std::uint32_t, 3>> out;
    while (ring.size() > 3) {
        std::size_t n = ring.size();
        std::size_t best = n;
        double best_angle = -1;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t ia = ring[(i + n - 1) % n], ib = ring[i], ic = ring[(i + 1) % n];
            glm::dvec2 a = polygon[ia], b = polygon[ib], c = polygon[ic];
            if (cross(a, b, c) <= MIN_TURN) {
                continue;
            }
            bool blocked = false;
            for (std::uint32_t ip : ring) {
                if (ip != ia && ip != ib && ip != ic && in_triangle(polygon[ip], a, b, c)) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) {
                continue;
            }
            double angle = min_angle(a, b, c);
            if (angle > best_angle) {
                best_angle = angle;
                best = i;
            }
        }
        KORVANTA_CHECK(best < n, "triangulate: the polygon is not simple");
        out.push_back({ring[(best + n - 1) % n], ring[best], ring[(best + 1) % n]});
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(best));
    }
    if (ring.size() == 3 &&
        cross(polygon[ring[0]], polygon[ring[1]], polygon[ring[2]]) > MIN_TURN) {
        out.push_back({ring[0], ring[1], ring[2]});
    }
    return out;
}

}  // namespace author
