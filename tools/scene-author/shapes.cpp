/*
 * Builds mesh pieces from two-dimensional outlines and cross-section profiles. `rounded_rect` and
 * `circle` produce outline samples, each a skeleton point plus a unit normal; a profile is a list
 * of runs of offset and height points. `sweep` and `revolve` place one vertex ring per profile
 * point and join consecutive rings with quads. `sweep` also hands back the vertices of its
 * outermost rings, so `fill` or `plate` can close the ends with triangles over polygons that
 * `cut_region` has split free of holes. `side_heights` puts samples at exact heights, and
 * `find_side` relies on that when it later looks them up by exact comparison.
 */
#include "shapes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <korvanta/diag.h>

#include "polygon.h"

namespace author {

namespace {

constexpr double PI = glm::pi<double>();

// Heights from `from` toward `to` (the end left out) in `pieces` equal steps; each height of
// `forced` that lies strictly between them replaces the nearest free one.
std::vector<double> side_heights(double from, double to, int pieces,
                                 const std::vector<double>& forced) {
    // A zero-length side gets no samples, and `rounded_rect`'s `side` lambda then records no join
    // for it.
    if (from == to) {
        return {};
    }
    KORVANTA_CHECK(pieces >= 1, "side_heights: a side needs a piece");
    std::vector<double> ys;
    std::vector<bool> fixed;  // the start and the forced heights stay put
    for (int k = 0; k < pieces; ++k) {
        // The end height is left out because the next corner's first sample lies there: from 0 to
        // 3 in 3 pieces gives 0, 1, 2.
        ys.push_back(from + (to - from) * k / pieces);
        fixed.push_back(k == 0);
    }
    for (double y : forced) {
        // The product is positive only strictly inside the side, whichever way the side runs. From
        // 0 to 3, y = 1.2 gives 1.2 * 1.8 > 0 and is placed; y = 0 and y = 4 are skipped.
        if ((y - from) * (to - y) <= 0) {
            continue;
        }
        std::size_t nearest = ys.size();
        // Starting at 1 keeps the side's start in place, and fixed slots are never taken twice.
        // The strict `<` keeps the earlier index on a tie.
        for (std::size_t i = 1; i < ys.size(); ++i) {
            if (!fixed[i] &&
                (nearest == ys.size() || std::abs(ys[i] - y) < std::abs(ys[nearest] - y))) {
                nearest = i;
            }
        }
        // `nearest` is still `ys.size()` only when every slot after the start is already fixed.
        KORVANTA_CHECK(nearest < ys.size(), "side_heights: more forced heights than pieces");
        ys[nearest] = y;
        fixed[nearest] = true;
    }
    for (std::size_t i = 1; i < ys.size(); ++i) {
        // Replacing the nearest free slot can still reorder heights, so the result is checked to
        // be strictly monotone in the side's direction.
        KORVANTA_CHECK((ys[i] - ys[i - 1]) * (to - from) > 0,
                       "side_heights: a forced height leaves the side out of order");
    }
    return ys;
}

}  // namespace

// Indices match the samples, so loops at different offsets correspond point for point.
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
        // The exact comparison works because the side normals are written as exact (±1, 0) and
        // forced heights are copied verbatim. A corner's first sample (angle 0) and a circle's
        // samples at angles 0 and π also qualify.
        if (s.normal.x == (side > 0 ? 1.0 : -1.0) && s.normal.y == 0.0 && s.skeleton.y == y) {
            return i;
        }
    }
    korvanta::fatal("find_side: no outline sample at that height");
}

Outline rounded_rect(glm::dvec2 centre, glm::dvec2 half, double radius, int arc_segments,
                     SidePieces pieces, const std::vector<double>& side_ys) {
    Outline outline;
    outline.radius = radius;
    // These bounds describe the skeleton, inset by the radius. For centre (0, 0), half (5, 3) and
    // radius 1, x runs over ±4 and y over ±2; a right-side sample at offset 0 sits at x = 4 + 1 =
    // 5.
    double x0 = centre.x - (half.x - radius), x1 = centre.x + (half.x - radius);
    double y0 = centre.y - (half.y - radius), y1 = centre.y + (half.y - radius);
    // Every sample of a corner shares the skeleton point `c` while its normals fan out, so offsets
    // give concentric arcs. The end angle is excluded because the next side begins there.
    auto corner = [&](glm::dvec2 c, double a0) {
        outline.joins.push_back(outline.samples.size());
        for (int k = 0; k < arc_segments; ++k) {
            double a = a0 + (PI / 2) * k / arc_segments;
            outline.samples.push_back({c, {std::cos(a), std::sin(a)}});
        }
    };
    auto side = [&](const std::vector<double>& at, auto sample) {
        if (!at.empty()) {
            outline.joins.push_back(outline.samples.size());
        }
        for (double v : at) {
            outline.samples.push_back(sample(v));
        }
    };
    // Samples go counter-clockwise, starting at the bottom of the right side: right, top-right
    // corner, top, and so on round.
    side(side_heights(y0, y1, pieces.right, side_ys), [&](double y) {
        return OutlineSample{{x1, y}, {1, 0}};
    });
    corner({x1, y1}, 0);
    side(side_heights(x1, x0, pieces.top, {}), [&](double x) {
        return OutlineSample{{x, y1}, {0, 1}};
    });
    corner({x0, y1}, PI / 2);
    side(side_heights(y1, y0, pieces.left, side_ys), [&](double y) {
        return OutlineSample{{x0, y}, {-1, 0}};
    });
    corner({x0, y0}, PI);
    side(side_heights(x0, x1, pieces.bottom, {}), [&](double x) {
        return OutlineSample{{x, y0}, {0, -1}};
    });
    corner({x1, y0}, 3 * PI / 2);
    return outline;
}

Outline circle(glm::dvec2 centre, double radius, int segments) {
    // An even count guarantees a sample at angle π, opposite the first one.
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
        // There are `segments` + 1 points, both ends included. From 0 to π/2 with 2 segments the
        // angles are 0, π/4 and π/2.
        double a = a0 + (a1 - a0) * k / segments;
        double c = std::cos(a), s = std::sin(a);
        out.push_back({d + radius * c, z + radius * s, inward ? -c : c, inward ? -s : s});
    }
    return out;
}

Profile apart(const std::vector<ProfilePoint>& run, bool closed) {
    Profile out;
    // An open run of n points gives n − 1 two-point runs; a closed run adds (last, first) through
    // the modulo.
    std::size_t pieces = closed ? run.size() : run.size() - 1;
    for (std::size_t k = 0; k < pieces; ++k) {
        out.push_back({run[k], run[(k + 1) % run.size()]});
    }
    return out;
}

SweepEnds sweep(Mesh& mesh, const Outline& outline, const Profile& profile, const UvMap& uv,
                bool split_joins) {
    std::size_t m = outline.samples.size();
    // Columns of vertices around the outline, and the bands between them. Split, each piece
    // runs from its join to the next one, both included, so a join sample has two columns.
    std::vector<std::size_t> columns;
    std::vector<std::array<std::size_t, 2>> bands;
    // Unsplit, there is one column per sample, and the last band wraps back to sample 0.
    if (!split_joins || outline.joins.empty()) {
        for (std::size_t j = 0; j < m; ++j) {
            columns.push_back(j);
            bands.push_back({j, (j + 1) % m});
        }
    } else {
        std::size_t count = outline.joins.size();
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t end = outline.joins[(i + 1) % count];
            // For example, m = 8 with joins {0, 4} gives columns 0,1,2,3,4,4,5,6,7,0, so n = 10.
            // That yields eight bands, none of which crosses from one piece to the next.
            for (std::size_t j = outline.joins[i];; j = (j + 1) % m) {
                if (j != outline.joins[i]) {
                    bands.push_back({columns.size() - 1, columns.size()});
                }
                columns.push_back(j);
                if (j == end) {
                    break;
                }
            }
        }
    }
    std::size_t n = columns.size();

    SweepEnds ends;
    // One vertex per outline sample from a ring: the first column that holds the sample.
    auto per_sample = [&](const std::vector<std::uint32_t>& rings, std::size_t ring) {
        std::vector<std::uint32_t> ids(m);
        // Walking backward means the lowest column wins when a join sample has two columns.
        for (std::size_t c = n; c-- > 0;) {
            ids[columns[c]] = rings[ring * n + c];
        }
        return ids;
    };
    for (std::size_t r = 0; r < profile.size(); ++r) {
        const auto& run = profile[r];
        std::vector<std::uint32_t> rings;
        // Point k of the run owns the entries k*n through k*n + n − 1 of `rings`.
        for (const ProfilePoint& p : run) {
            for (std::size_t j : columns) {
                glm::dvec2 xy = outline.at(j, p.d);
                glm::dvec2 normal = outline.samples[j].normal;
                glm::dvec3 pos(xy, p.z);
                // The in-plane normal is the outline normal scaled by `nd`, and `nz` becomes its
                // z.
                rings.push_back(mesh.add({pos, {normal * p.nd, p.nz}, uv(pos)}));
            }
        }
        for (std::size_t k = 0; k + 1 < run.size(); ++k) {
            for (auto [c, c1] : bands) {
                mesh.quad(rings[k * n + c], rings[k * n + c1], rings[(k + 1) * n + c1],
                          rings[(k + 1) * n + c]);
            }
        }
        // A profile with a single run fills both ends from that same run.
        if (r == 0) {
            ends.first = per_sample(rings, 0);
        }
        if (r + 1 == profile.size()) {
            ends.last = per_sample(rings, run.size() - 1);
        }
    }
    return ends;
}

void revolve(Mesh& mesh, const Profile& profile, int segments, const UvMap& uv) {
    auto n = static_cast<std::size_t>(segments);
    for (const auto& run : profile) {
        std::vector<std::uint32_t> rings;
        for (const ProfilePoint& p : run) {
            for (std::size_t j = 0; j < n; ++j) {
                // There is no seam copy: the last column's band wraps to column 0 through `j1`.
                double a = 2 * PI * static_cast<double>(j) / segments;
                double c = std::cos(a), s = std::sin(a);
                glm::dvec3 pos(p.d * c, p.d * s, p.z);
                rings.push_back(mesh.add({pos, {p.nd * c, p.nd * s, p.nz}, uv(pos)}));
            }
        }
        for (std::size_t k = 0; k + 1 < run.size(); ++k) {
            for (std::size_t j = 0; j < n; ++j) {
                std::size_t j1 = (j + 1) % n;
                mesh.quad(rings[k * n + j], rings[k * n + j1], rings[(k + 1) * n + j1],
                          rings[(k + 1) * n + j]);
            }
        }
    }
}

void plate(Mesh& mesh, const std::vector<std::vector<glm::dvec2>>& polygons, double z, bool up,
           const UvMap& uv) {
    for (const auto& polygon : polygons) {
        // Only counter-clockwise polygons are accepted, and every vertex gets the same ±z normal.
        KORVANTA_CHECK(doubled_area(polygon) > 0, "plate: a clockwise polygon");
        std::vector<std::uint32_t> ids;
        for (glm::dvec2 p : polygon) {
            glm::dvec3 pos(p, z);
            ids.push_back(mesh.add({pos, {0, 0, up ? 1 : -1}, uv(pos)}));
        }
        fill(mesh, polygon, ids);
    }
}

void fill(Mesh& mesh, const std::vector<glm::dvec2>& polygon,
          const std::vector<std::uint32_t>& ids) {
    KORVANTA_CHECK(polygon.size() == ids.size(), "fill: one vertex per corner");
    // `triangulate` gives index triples into `polygon`; they are mapped through `ids` so existing
    // vertices, such as sweep ends, are reused.
    for (const auto& t : triangulate(polygon)) {
        mesh.triangle(ids[t[0]], ids[t[1]], ids[t[2]]);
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
    // The top region runs counter-clockwise over the top of the outer loop from the first chain's
    // right end to its left end. It then goes across the upper arcs of that chain's holes and
    // closes back to the start.
    walk_outer(top, chains.front().outer_right, chains.front().outer_left);
    over_holes(top, chains.front());
    regions.push_back(std::move(top));
    for (std::size_t i = 1; i < chains.size(); ++i) {
        const Chain& above = chains[i - 1];
        const Chain& below = chains[i];
        // Each band goes over the upper arcs of the lower chain's holes, up the right of the outer
        // loop, back under the upper chain's holes from right to left, and down the left side.
        // Chain endpoints and hole endpoints therefore appear in both neighbouring regions.
        std::vector<glm::dvec2> band{outer[below.outer_left]};
        over_holes(band, below);
        walk_outer(band, below.outer_right, above.outer_right);
        under_holes(band, above);
        walk_outer(band, above.outer_left, below.outer_left);
        // The left walk ends on `below.outer_left`, which already opened the band, so the
        // duplicate is dropped.
        band.pop_back();
        regions.push_back(std::move(band));
    }
    std::vector<glm::dvec2> bottom;
    // The bottom region goes around the lower part of the outer loop, then under the last chain's
    // holes from right to left.
    walk_outer(bottom, chains.back().outer_left, chains.back().outer_right);
    under_holes(bottom, chains.back());
    regions.push_back(std::move(bottom));
    return regions;
}

}  // namespace author
