// Shape builders for the cartridge: closed outlines in a plane, surfaces swept along them or
// revolved about the z axis, and flat plates with holes. Everything is in the mesh's own units.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <glm/vec2.hpp>

#include "mesh.h"

namespace author {

// One sample of a closed outline: a point of the outline's skeleton and the outward normal
// there. The outline at offset d is skeleton + (radius + d) * normal, so outlines at different
// offsets correspond sample for sample and shared boundaries get bit-identical vertices.
struct OutlineSample {
    glm::dvec2 skeleton;
    glm::dvec2 normal;
};

struct Outline {
    std::vector<OutlineSample> samples;  // counter-clockwise
    double radius = 0;
    // Samples where one piece of the outline (a side, a corner) gives way to the next, in
    // order; a sweep may give each piece its own vertices there.
    std::vector<std::size_t> joins;

    glm::dvec2 at(std::size_t i, double offset) const {
        return samples[i].skeleton + (radius + offset) * samples[i].normal;
    }
    std::vector<glm::dvec2> loop(double offset) const;
    // The sample on the right (side > 0) or left (side < 0) straight side at height y.
    std::size_t find_side(double y, int side) const;
};

// How many equal pieces each straight side of a rounded rectangle is cut into.
struct SidePieces {
    int right = 1;
    int top = 1;
    int left = 1;
    int bottom = 1;
};

// A rectangle with rounded corners: centre, half extents, corner radius. Corners get
// `arc_segments` pieces; the straight sides are cut into `pieces`, and on the two vertical sides
// the cut nearest each height in `side_ys` moves to that height exactly. A side of zero length
// has no samples.
Outline rounded_rect(glm::dvec2 centre, glm::dvec2 half, double radius, int arc_segments,
                     SidePieces pieces, const std::vector<double>& side_ys);

// A circle of `segments` samples (even), the first at angle 0.
Outline circle(glm::dvec2 centre, double radius, int segments);

// A point of a cross-section: offset along the outline's normal (or radius, when revolving),
// height z, and the surface normal in the same two axes.
struct ProfilePoint {
    double d;
    double z;
    double nd;
    double nz;
};
// A smooth run of profile points; consecutive runs meet at creases with their own vertices.
using Profile = std::vector<std::vector<ProfilePoint>>;

// Every piece of `run` as a run of its own, so that each band of the surface has its own
// vertices; the normals stay those of the run. A closed run also gives its closing piece.
Profile apart(const std::vector<ProfilePoint>& run, bool closed = false);

using UvMap = std::function<glm::dvec2(glm::dvec3)>;

// The surface swept by `profile` along the closed `outline`. With `split_joins` every piece of
// the outline (see `Outline::joins`) gets its own vertices. Gives the vertices of the first
// point of the first run and of the last point of the last run, one per outline sample, so that
// a plate can close the surface on them.
struct SweepEnds {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> last;
};
SweepEnds sweep(Mesh& mesh, const Outline& outline, const Profile& profile, const UvMap& uv,
                bool split_joins = false);

// The surface of revolution of `profile` (d is the radius) about the z axis.
void revolve(Mesh& mesh, const Profile& profile, int segments, const UvMap& uv);

// A flat plate at height z facing +z (up) or -z, over the given hole-free polygons.
void plate(Mesh& mesh, const std::vector<std::vector<glm::dvec2>>& polygons, double z, bool up,
           const UvMap& uv);

// Triangles over a simple polygon (counter-clockwise in the plane the caller projected it to)
// whose corners are the existing vertices `ids`.
void fill(Mesh& mesh, const std::vector<glm::dvec2>& polygon,
          const std::vector<std::uint32_t>& ids);

// Cuts a region with holes into hole-free polygons. Each chain runs from a sample of the outer
// loop on its left side, through holes (entering each at its leftmost vertex `left`, leaving at
// its rightmost `right`), to a sample of the outer loop on its right side. Chains are listed top
// to bottom, their holes left to right; every hole lies on exactly one chain; loops are
// counter-clockwise. Gives the regions between consecutive chains, top first.
struct ChainHole {
    const std::vector<glm::dvec2>* loop;
    std::size_t left;
    std::size_t right;
};
struct Chain {
    std::size_t outer_left;
    std::size_t outer_right;
    std::vector<ChainHole> holes;
};
std::vector<std::vector<glm::dvec2>> cut_region(const std::vector<glm::dvec2>& outer,
                                                const std::vector<Chain>& chains);

// A quarter-circle run of a cross-section: centre (d, z), radius, from angle a0 to a1 (radians)
// in `segments` pieces; `inward` turns the normals toward the centre.
std::vector<ProfilePoint> arc(double d, double z, double radius, double a0, double a1, int segments,
                              bool inward = false);

}  // namespace author
