#include "shapes.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <korvanta/diag.h>

#include "polygon.h"

namespace author {

namespace {

constexpr double PI = glm::pi<double>();

// Heights from `from` toward `to` (the end left out), no further apart than `step`, with the
// heights of `forced` that lie strictly between them. A forced height close to a regular one
// replaces it, so no sliver appears.
std::vector<double> side_heights(double from, double to, double step,
                                 const std::vector<double>& forced) {
    double length = std::abs(to - from);
    if (length == 0) {
        return {};
    }
    int pieces = std::max(1, static_cast<int>(std::ceil(length / step)));
    std::vector<double> ys;
    std::vector<bool> fixed;  // the start and the forced heights stay put
    for (int k = 0; k < pieces; ++k) {
        ys.push_back(from + (to - from) * k / pieces);
        fixed.push_back(k == 0);
    }
    double spacing = length / pieces;
    for (double y : forced) {
        if ((y - from) * (to - y) <= 0) {
            continue;
        }
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < ys.size(); ++i) {
            if (std::abs(ys[i] - y) < std::abs(ys[nearest] - y)) {
                nearest = i;
            }
        }
        if (!fixed[nearest] && std::abs(ys[nearest] - y) < 0.4 * spacing) {
            ys[nearest] = y;
            fixed[nearest] = true;
        } else {
            ys.push_back(y);
            fixed.push_back(true);
        }
    }
    std::sort(ys.begin(), ys.end());
    if (to < from) {
        std::reverse(ys.begin(), ys.end());
    }
    return ys;
}

}  // namespace

std::vector<glm::dvec2> Outline::loop(double offset) const {
    std::vector<glm::dvec2> out;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        out.push_back(at(i, offset));
    }
    return out;
}

std::size_t Outline::find_side(double y, int side) const {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const OutlineSample& s = samples[i];
        if (s.normal.x == (side > 0 ? 1.0 : -1.0) && s.normal.y == 0.0 && s.skeleton.y == y) {
            return i;
        }
    }
    korvanta::fatal("find_side: no outline sample at that height");
}

Outline rounded_rect(glm::dvec2 centre, glm::dvec2 half, double radius, int arc_segments,
                     double step, const std::vector<double>& side_ys) {
    Outline outline;
    outline.radius = radius;
    double x0 = centre.x - (half.x - radius), x1 = centre.x + (half.x - radius);
    double y0 = centre.y - (half.y - radius), y1 = centre.y + (half.y - radius);
    auto corner = [&](glm::dvec2 c, double a0) {
        for (int k = 0; k < arc_segments; ++k) {
            double a = a0 + (PI / 2) * k / arc_segments;
            outline.samples.push_back({c, {std::cos(a), std::sin(a)}});
        }
    };
    for (double y : side_heights(y0, y1, step, side_ys)) {
        outline.samples.push_back({{x1, y}, {1, 0}});
    }
    corner({x1, y1}, 0);
    for (double x : side_heights(x1, x0, step, {})) {
        outline.samples.push_back({{x, y1}, {0, 1}});
    }
    corner({x0, y1}, PI / 2);
    for (double y : side_heights(y1, y0, step, side_ys)) {
        outline.samples.push_back({{x0, y}, {-1, 0}});
    }
    corner({x0, y0}, PI);
    for (double x : side_heights(x0, x1, step, {})) {
        outline.samples.push_back({{x, y0}, {0, -1}});
    }
    corner({x1, y0}, 3 * PI / 2);
    return outline;
}

Outline circle(glm::dvec2 centre, double radius, int segments) {
    KORVANTA_CHECK(segments % 2 == 0, "circle: an even number of segments");
    Outline outline;
    outline.radius = radius;
    for (int k = 0; k < segments; ++k) {
        double a = 2 * PI * k / segments;
        outline.samples.push_back({centre, {std::cos(a), std::sin(a)}});
    }
    // Exactly on the horizontal through the centre, where cut chains cross.
    outline.samples[static_cast<std::size_t>(segments / 2)].normal = {-1, 0};
    return outline;
}

std::vector<ProfilePoint> arc(double d, double z, double radius, double a0, double a1, int segments,
                              bool inward) {
    std::vector<ProfilePoint> out;
    for (int k = 0; k <= segments; ++k) {
        double a = a0 + (a1 - a0) * k / segments;
        double c = std::cos(a), s = std::sin(a);
        out.push_back({d + radius * c, z + radius * s, inward ? -c : c, inward ? -s : s});
    }
    return out;
}

void sweep(Mesh& mesh, const Outline& outline, const Profile& profile, const UvMap& uv) {
    std::size_t m = outline.samples.size();
    for (const auto& run : profile) {
        std::vector<std::uint32_t> rings;
        for (const ProfilePoint& p : run) {
            for (std::size_t j = 0; j < m; ++j) {
                glm::dvec2 xy = outline.at(j, p.d);
                glm::dvec2 n = outline.samples[j].normal;
                glm::dvec3 pos(xy, p.z);
                rings.push_back(mesh.add({pos, {n * p.nd, p.nz}, uv(pos)}));
            }
        }
        for (std::size_t k = 0; k + 1 < run.size(); ++k) {
            for (std::size_t j = 0; j < m; ++j) {
                std::size_t j1 = (j + 1) % m;
                mesh.quad(rings[k * m + j], rings[k * m + j1], rings[(k + 1) * m + j1],
                          rings[(k + 1) * m + j]);
            }
        }
    }
}

void revolve(Mesh& mesh, const Profile& profile, int segments, const UvMap& uv, bool closed) {
    auto n = static_cast<std::size_t>(segments);
    for (const auto& run : profile) {
        std::vector<std::uint32_t> rings;
        for (const ProfilePoint& p : run) {
            for (std::size_t j = 0; j < n; ++j) {
                double a = 2 * PI * static_cast<double>(j) / segments;
                double c = std::cos(a), s = std::sin(a);
                glm::dvec3 pos(p.d * c, p.d * s, p.z);
                rings.push_back(mesh.add({pos, {p.nd * c, p.nd * s, p.nz}, uv(pos)}));
            }
        }
        std::size_t count = run.size();
        std::size_t bands = closed ? count : count - 1;
        for (std::size_t k = 0; k < bands; ++k) {
            std::size_t k1 = (k + 1) % count;
            for (std::size_t j = 0; j < n; ++j) {
                std::size_t j1 = (j + 1) % n;
                mesh.quad(rings[k * n + j], rings[k * n + j1], rings[k1 * n + j1],
                          rings[k1 * n + j]);
            }
        }
    }
}

void plate(Mesh& mesh, const std::vector<std::vector<glm::dvec2>>& polygons, double z, bool up,
           const UvMap& uv) {
    for (const auto& polygon : polygons) {
        KORVANTA_CHECK(doubled_area(polygon) > 0, "plate: a clockwise polygon");
        std::vector<std::uint32_t> ids;
        for (glm::dvec2 p : polygon) {
            glm::dvec3 pos(p, z);
            ids.push_back(mesh.add({pos, {0, 0, up ? 1 : -1}, uv(pos)}));
        }
        for (const auto& t : triangulate(polygon)) {
            mesh.triangle(ids[t[0]], ids[t[1]], ids[t[2]]);
        }
    }
}

std::vector<std::vector<glm::dvec2>> cut_region(const std::vector<glm::dvec2>& outer,
                                                const std::vector<Chain>& chains) {
    KORVANTA_CHECK(!chains.empty(), "cut_region: no chain");
    auto walk_outer = [&](std::vector<glm::dvec2>& out, std::size_t from, std::size_t to) {
        for (std::size_t i = from;; i = (i + 1) % outer.size()) {
            out.push_back(outer[i]);
            if (i == to) {
                break;
            }
        }
    };
    // Clockwise along a counter-clockwise hole loop, from `from` to `to`, both included.
    auto walk_hole = [](std::vector<glm::dvec2>& out, const std::vector<glm::dvec2>& loop,
                        std::size_t from, std::size_t to) {
        for (std::size_t i = from;; i = (i + loop.size() - 1) % loop.size()) {
            out.push_back(loop[i]);
            if (i == to) {
                break;
            }
        }
    };
    auto over_holes = [&](std::vector<glm::dvec2>& out, const Chain& c) {
        for (const ChainHole& h : c.holes) {
            walk_hole(out, *h.loop, h.left, h.right);
        }
    };
    auto under_holes = [&](std::vector<glm::dvec2>& out, const Chain& c) {
        for (auto h = c.holes.rbegin(); h != c.holes.rend(); ++h) {
            walk_hole(out, *h->loop, h->right, h->left);
        }
    };

    std::vector<std::vector<glm::dvec2>> regions;
    std::vector<glm::dvec2> top;
    walk_outer(top, chains.front().outer_right, chains.front().outer_left);
    over_holes(top, chains.front());
    regions.push_back(std::move(top));
    for (std::size_t i = 1; i < chains.size(); ++i) {
        const Chain& above = chains[i - 1];
        const Chain& below = chains[i];
        std::vector<glm::dvec2> band{outer[below.outer_left]};
        over_holes(band, below);
        walk_outer(band, below.outer_right, above.outer_right);
        under_holes(band, above);
        walk_outer(band, above.outer_left, below.outer_left);
        band.pop_back();
        regions.push_back(std::move(band));
    }
    std::vector<glm::dvec2> bottom;
    walk_outer(bottom, chains.back().outer_left, chains.back().outer_right);
    under_holes(bottom, chains.back());
    regions.push_back(std::move(bottom));
    return regions;
}

}  // namespace author
