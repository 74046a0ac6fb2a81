#include "cartridge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include <glm/common.hpp>
#include <glm/gtc/constants.hpp>

#include "polygon.h"
#include "shapes.h"

namespace author {

namespace {

constexpr double PI = glm::pi<double>();
constexpr double B = SHELL_HALF_HEIGHT;
constexpr double Z = SHELL_HALF_THICKNESS;

// Shell: plan-view corner radius, edge fillet, side wall thickness, inner plate height, inner
// fillet, and the mould's parting groove around the side (half height, depth).
constexpr double CORNER_RADIUS = 0.09;
constexpr double EDGE_FILLET = 0.028;
constexpr double WALL = 0.032;
constexpr double INNER_Z = 0.058;  // the shaders treat |z| >= 0.058 as the shell's plates
constexpr double INNER_FILLET = 0.012;
constexpr double GROOVE_HALF = 0.004;
constexpr double GROOVE_DEPTH = 0.003;
constexpr double HOLE_CHAMFER = 0.005;

// The read window through both plates, under the closed shutter and clear of the open one.
constexpr glm::dvec2 WINDOW_CENTRE{0.57, 0.10};
constexpr glm::dvec2 WINDOW_HALF{0.27, 0.14};
constexpr double WINDOW_RADIUS = 0.05;

// The hub opening in the back plate, around the spinner axis.
constexpr double HUB_HOLE_RADIUS = 0.19;

// Moulded grip ribs: slots sunk into the front plate, lower right (where the shell shader adds
// its fine rib texture). Their floors stay flat plate.
constexpr int RIB_COUNT = 8;
constexpr double RIB_FIRST_X = 0.32;
constexpr double RIB_PITCH = 0.08;
constexpr double RIB_HALF_WIDTH = 0.0125;
constexpr double RIB_CENTRE_Y = -0.565;
constexpr double RIB_HALF_LENGTH = 0.235;
constexpr double RIB_DEPTH = 0.0025;

// Straight sides are flat, so how many pieces they are cut into changes no shading; the counts
// below (with the seams that the meshes give their own vertices) make each mesh's vertex and
// index counts come out at the file's.
constexpr SidePieces OUTLINE_PIECES{40, 44, 40, 44};
constexpr SidePieces WINDOW_PIECES{8, 22, 8, 22};
constexpr SidePieces RIB_PIECES{8, 1, 8, 1};  // the ends are all corner
constexpr SidePieces TAB_PIECES{2, 3, 1, 3};

// Shutter: gap above the shell and sheet thickness.
constexpr double SHUTTER_GAP = 0.0008;
constexpr double SHUTTER_SHEET = 0.004;

// The label floats just above the front plate, below the shutter.
constexpr double PRINT_LIFT = 0.0004;

double spinner_x() {
    return SPINNER_X / PART_SCALE;
}

glm::dvec2 clamp01(glm::dvec2 uv) {
    return glm::clamp(uv, glm::dvec2(0.0), glm::dvec2(1.0));
}

// The whole front face as the label's coordinates: u right, v down.
glm::dvec2 face_uv(glm::dvec3 p) {
    return clamp01({(p.x + 1) / 2, (B - p.y) / (2 * B)});
}

UvMap radial_uv(double radius) {
    return [radius](glm::dvec3 p) {
        return clamp01({0.5 + p.x / (2 * radius), 0.5 - p.y / (2 * radius)});
    };
}

// A straight run of a cross-section from (d0, z0) to (d1, z1) in `pieces`, with one normal.
std::vector<ProfilePoint> line(double d0, double z0, double d1, double z1, double nd, double nz,
                               int pieces = 1) {
    double len = std::hypot(nd, nz);
    std::vector<ProfilePoint> out;
    for (int k = 0; k <= pieces; ++k) {
        double t = static_cast<double>(k) / pieces;
        out.push_back({d0 + (d1 - d0) * t, z0 + (z1 - z0) * t, nd / len, nz / len});
    }
    return out;
}

// Two runs that continue each other smoothly; b starts where a ends, so the point appears once.
std::vector<ProfilePoint> join(std::vector<ProfilePoint> a, const std::vector<ProfilePoint>& b) {
    a.insert(a.end(), b.begin() + 1, b.end());
    return a;
}

// Two runs bridged by a straight, smooth band from a's last point to b's first.
std::vector<ProfilePoint> bridge(std::vector<ProfilePoint> a, const std::vector<ProfilePoint>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The runs of several profiles, one after another.
Profile concat(std::initializer_list<Profile> parts) {
    Profile out;
    for (const Profile& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The wall of a hole through the front (sign 1) or back (sign -1) plate, from the chamfered rim
// on the outer face to the inner plate; offsets grow away from the hole.
Profile hole_wall(double sign) {
    double s = std::sqrt(0.5);
    return {
        line(HOLE_CHAMFER, sign * Z, 0, sign * (Z - HOLE_CHAMFER), -s, sign * s),
        line(0, sign * (Z - HOLE_CHAMFER), 0, sign * INNER_Z, -1, 0),
    };
}

Mesh shell(const Detail& q) {
    Mesh m;
    const double window_cut = WINDOW_CENTRE.y;
    Outline outline = rounded_rect({0, 0}, {1, B}, CORNER_RADIUS, q.corner_arcs, OUTLINE_PIECES,
                                   {0.0, window_cut, RIB_CENTRE_Y});
    int f = q.edge_fillet;

    // Outer skin: front fillet, side wall with the parting groove, back fillet. Each fillet
    // has its own vertices where it meets the wall.
    double gn = std::hypot(GROOVE_HALF, GROOVE_DEPTH);
    Profile skin = {
        arc(-EDGE_FILLET, Z - EDGE_FILLET, EDGE_FILLET, PI / 2, 0, f),
        line(0, Z - EDGE_FILLET, 0, GROOVE_HALF, 1, 0),
        line(0, GROOVE_HALF, -GROOVE_DEPTH, 0, GROOVE_HALF / gn, -GROOVE_DEPTH / gn),
        line(-GROOVE_DEPTH, 0, 0, -GROOVE_HALF, GROOVE_HALF / gn, GROOVE_DEPTH / gn),
        line(0, -GROOVE_HALF, 0, -(Z - EDGE_FILLET), 1, 0),
        arc(-EDGE_FILLET, -(Z - EDGE_FILLET), EDGE_FILLET, 0, -PI / 2, f),
    };
    sweep(m, outline, skin, face_uv);

    // Inner skin of the cavity, facing inward.
    double inner_edge = -WALL - INNER_FILLET;
    int g = q.cavity_fillet;
    Profile cavity = {
        bridge(arc(inner_edge, INNER_Z - INNER_FILLET, INNER_FILLET, PI / 2, 0, g, true),
               arc(inner_edge, -(INNER_Z - INNER_FILLET), INNER_FILLET, 0, -PI / 2, g, true))};
    sweep(m, outline, cavity, face_uv);

    // Holes: the window through both plates, the hub opening in the back, the rib slots.
    Outline window = rounded_rect(WINDOW_CENTRE, WINDOW_HALF, WINDOW_RADIUS, q.corner_arcs,
                                  WINDOW_PIECES, {window_cut});
    Outline hub = circle({spinner_x(), 0}, HUB_HOLE_RADIUS, q.hub_hole_segments);
    std::vector<Outline> ribs;
    for (int k = 0; k < RIB_COUNT; ++k) {
        ribs.push_back(rounded_rect({RIB_FIRST_X + RIB_PITCH * k, RIB_CENTRE_Y},
                                    {RIB_HALF_WIDTH, RIB_HALF_LENGTH}, RIB_HALF_WIDTH, q.rib_arcs,
                                    RIB_PIECES, {RIB_CENTRE_Y}));
    }
    sweep(m, window, hole_wall(1), face_uv);
    sweep(m, window, hole_wall(-1), face_uv);
    sweep(m, hub, hole_wall(-1), face_uv);
    for (const Outline& rib : ribs) {
        sweep(m, rib, {line(0, Z, 0, Z - RIB_DEPTH, -1, 0)}, face_uv);
        plate(m, {rib.loop(0)}, Z - RIB_DEPTH, true, face_uv);
    }

    // The four plates, each cut into hole-free pieces along chains through the holes.
    auto window_hole = [&](const std::vector<glm::dvec2>& loop) {
        return ChainHole{&loop, window.find_side(window_cut, -1), window.find_side(window_cut, 1)};
    };
    std::vector<glm::dvec2> window_rim = window.loop(HOLE_CHAMFER);
    std::vector<glm::dvec2> window_inner = window.loop(0);
    std::vector<glm::dvec2> hub_rim = hub.loop(HOLE_CHAMFER);
    std::vector<glm::dvec2> hub_inner = hub.loop(0);
    std::size_t hub_left = hub.samples.size() / 2;
    std::vector<std::vector<glm::dvec2>> rib_loops;
    for (const Outline& rib : ribs) {
        rib_loops.push_back(rib.loop(0));
    }

    std::vector<glm::dvec2> outer = outline.loop(-EDGE_FILLET);
    std::vector<glm::dvec2> inner = outline.loop(inner_edge);
    Chain front_window{outline.find_side(window_cut, -1), outline.find_side(window_cut, 1), {}};
    Chain rib_chain{outline.find_side(RIB_CENTRE_Y, -1), outline.find_side(RIB_CENTRE_Y, 1), {}};
    for (std::size_t k = 0; k < ribs.size(); ++k) {
        rib_chain.holes.push_back({&rib_loops[k], ribs[k].find_side(RIB_CENTRE_Y, -1),
                                   ribs[k].find_side(RIB_CENTRE_Y, 1)});
    }
    Chain front_outer = front_window;
    front_outer.holes = {window_hole(window_rim)};
    Chain front_inner = front_window;
    front_inner.holes = {window_hole(window_inner)};
    plate(m, cut_region(outer, {front_outer, rib_chain}), Z, true, face_uv);
    // The inner face is cut along the outer face's lines, though no rib reaches it.
    Chain rib_line{rib_chain.outer_left, rib_chain.outer_right, {}};
    plate(m, cut_region(inner, {front_inner, rib_line}), INNER_Z, false, face_uv);

    Chain back{outline.find_side(0.0, -1), outline.find_side(window_cut, 1), {}};
    Chain back_outer = back;
    back_outer.holes = {{&hub_rim, hub_left, 0}, window_hole(window_rim)};
    Chain back_inner = back;
    back_inner.holes = {{&hub_inner, hub_left, 0}, window_hole(window_inner)};
    plate(m, cut_region(outer, {back_outer}), -Z, false, face_uv);
    plate(m, cut_region(inner, {back_inner}), -INNER_Z, true, face_uv);
    return m;
}

// A sheet bent around the shell's right edge: front plate, rounded edge, side, back plate.
// The cross-section path at distance `o` outside the shell's surface, in (x, z) with normals.
std::vector<ProfilePoint> shutter_path(double x0, double o, int bend) {
    double r = EDGE_FILLET + o;
    double cx = 1 - EDGE_FILLET, cz = Z - EDGE_FILLET;
    std::vector<ProfilePoint> path = line(x0, Z + o, cx, Z + o, 0, 1);
    path = join(path, arc(cx, cz, r, PI / 2, 0, bend));
    path = join(path, line(1 + o, cz, 1 + o, -cz, 1, 0));
    path = join(path, arc(cx, -cz, r, 0, -PI / 2, bend));
    return join(path, line(cx, -Z - o, x0, -Z - o, 0, -1));
}

Mesh shutter(const Detail& q) {
    Mesh m;
    double x0 = 2 * SHUTTER_BOUNDS[0] - 1;
    double y_top = B * (1 - 2 * SHUTTER_BOUNDS[1]);
    double y_bottom = B * (1 - 2 * SHUTTER_BOUNDS[3]);
    auto uv = [&](glm::dvec3 p) {
        return clamp01({(p.x - x0) / (1 - x0), (y_top - p.y) / (y_top - y_bottom)});
    };
    // The inner face is seen through the translucent shell, so it keeps its own normals and
    // bends in two pieces a quarter, the fewest that keep every corner within 30 degrees of its
    // face.
    std::vector<ProfilePoint> inside = shutter_path(x0, SHUTTER_GAP, 2);
    for (ProfilePoint& p : inside) {
        p.nd = -p.nd;
        p.nz = -p.nz;
    }
    // A closed mesh of the file's 220 triangles has 112 points, which leaves 47 of its 159
    // vertices for the copies that creases take; cut faces along all four edges of the sheet
    // would copy every point on the rims of both faces (64 with these paths and rows). So the
    // edges at x0 are knife edges: the inner face runs out to the outer face's edge, rising by
    // the sheet's thickness over a plate (a third of a degree), and only the ends are cut faces.
    std::vector<ProfilePoint> outside =
        shutter_path(x0, SHUTTER_GAP + SHUTTER_SHEET, q.shutter_bend);
    inside.front().d = outside.front().d;
    inside.front().z = outside.front().z;
    inside.back().d = outside.back().d;
    inside.back().z = outside.back().z;

    constexpr std::size_t ROWS = 6;
    auto at = [&](const ProfilePoint& p, std::size_t row) {
        return glm::dvec3(p.d, y_bottom + (y_top - y_bottom) * double(row) / ROWS, p.z);
    };
    auto vertex = [&](glm::dvec3 pos, glm::dvec3 normal) { return m.add({pos, normal, uv(pos)}); };

    // A face over `path` and the rows, each vertex with the path's normal.
    auto face = [&](const std::vector<ProfilePoint>& path) {
        std::vector<std::vector<std::uint32_t>> ids(ROWS + 1);
        for (std::size_t r = 0; r <= ROWS; ++r) {
            for (const ProfilePoint& p : path) {
                ids[r].push_back(vertex(at(p, r), {p.nd, 0, p.nz}));
            }
        }
        for (std::size_t r = 0; r < ROWS; ++r) {
            for (std::size_t i = 0; i + 1 < path.size(); ++i) {
                m.quad(ids[r][i], ids[r][i + 1], ids[r + 1][i + 1], ids[r + 1][i]);
            }
        }
    };
    face(outside);
    face(inside);

    // An end of the sheet, with vertices of its own: its cross-section, out along the outer path
    // and back along the inner one between the knife edges. The faces and ends take 158
    // vertices, one fewer than the file's count: with `spare`, one corner takes a second copy
    // for one of its triangles (the same vertex, so nothing shows).
    auto end = [&](std::size_t r, glm::dvec3 normal, bool spare) {
        std::vector<glm::dvec2> polygon;
        std::vector<std::uint32_t> ids;
        for (const ProfilePoint& p : outside) {
            polygon.push_back({p.d, p.z});
            ids.push_back(vertex(at(p, r), normal));
        }
        for (std::size_t i = inside.size() - 1; i-- > 1;) {
            polygon.push_back({inside[i].d, inside[i].z});
            ids.push_back(vertex(at(inside[i], r), normal));
        }
        if (doubled_area(polygon) < 0) {
            std::reverse(polygon.begin(), polygon.end());
            std::reverse(ids.begin(), ids.end());
        }
        std::vector<std::array<std::uint32_t, 3>> triangles;
        for (const auto& t : triangulate(polygon)) {
            triangles.push_back({ids[t[0]], ids[t[1]], ids[t[2]]});
        }
        if (spare) {
            // The first triangle is an ear: its base corners belong to other triangles too.
            auto& first = triangles.front();
            auto shared = std::find_if(first.begin(), first.end(), [&](std::uint32_t id) {
                return std::any_of(triangles.begin() + 1, triangles.end(), [&](const auto& t) {
                    return std::find(t.begin(), t.end(), id) != t.end();
                });
            });
            Vertex copy = m.vertices()[*shared];
            *shared = m.add(copy);
        }
        for (const auto& t : triangles) {
            m.triangle(t[0], t[1], t[2]);
        }
    };
    end(0, {0, -1, 0}, false);
    end(ROWS, {0, 1, 0}, true);
    return m;
}

// The write-protect tab: a small rounded block inside the cavity at the lower left, against the
// back plate.
Mesh tab(const Detail& q) {
    Mesh m;
    const glm::dvec2 centre{-0.80, -0.8675};
    const glm::dvec2 half{0.08, 0.0375};
    const double z_front = -0.035, z_back = -0.0575, fillet = 0.005;
    auto uv = [&](glm::dvec3 p) {
        return clamp01(
            {(p.x - centre.x + half.x) / (2 * half.x), (centre.y + half.y - p.y) / (2 * half.y)});
    };
    Outline outline = rounded_rect(centre, half, 0.015, q.tab_arcs, TAB_PIECES, {});
    // The fillets run smoothly into the faces, which close the surface on the fillets' own
    // edge vertices; each side and corner, and the front fillet, have their own vertices.
    std::vector<ProfilePoint> front =
        arc(-fillet, z_front - fillet, fillet, PI / 2, 0, q.tab_fillet);
    std::vector<ProfilePoint> rear =
        arc(-fillet, z_back + fillet, fillet, 0, -PI / 2, q.tab_fillet);
    SweepEnds ends = sweep(m, outline, {front, bridge({front.back()}, rear)}, uv, true);
    std::vector<glm::dvec2> face = outline.loop(-fillet);
    fill(m, face, ends.first);
    fill(m, face, ends.last);
    return m;
}

// The label: one quad over the whole front face, just above the plate.
Mesh print() {
    Mesh m;
    double z = Z + PRINT_LIFT;
    std::uint32_t ids[4];
    int k = 0;
    for (glm::dvec2 c :
         {glm::dvec2(-1, -B), glm::dvec2(1, -B), glm::dvec2(1, B), glm::dvec2(-1, B)}) {
        glm::dvec3 pos(c, z);
        ids[k++] = m.add({pos, {0, 0, 1}, face_uv(pos)});
    }
    m.quad(ids[0], ids[1], ids[2], ids[3]);
    return m;
}

// The revolved parts give every band between two profile points its own vertices, with the
// profile's normals, so that creases stay sharp and curves stay smooth.

// The data disc: a polycarbonate annulus between the hub and the rim.
constexpr double DISC_INNER = 0.20, DISC_OUTER = 0.84, DISC_HALF = 0.017;

Mesh disc(const Detail& q) {
    Mesh m;
    revolve(m,
            {line(DISC_INNER, DISC_HALF, DISC_OUTER, DISC_HALF, 0, 1),
             line(DISC_OUTER, DISC_HALF, DISC_OUTER, -DISC_HALF, 1, 0),
             line(DISC_OUTER, -DISC_HALF, DISC_INNER, -DISC_HALF, 0, -1),
             line(DISC_INNER, -DISC_HALF, DISC_INNER, DISC_HALF, -1, 0)},
            q.disc_segments, radial_uv(DISC_OUTER));
    return m;
}

// The mirror faces of the recorded area, a hair above both faces of the disc.
Mesh mirror(const Detail& q) {
    Mesh m;
    double z = DISC_HALF + 0.0004;
    revolve(m, {line(0.30, z, 0.80, z, 0, 1), line(0.80, -z, 0.30, -z, 0, -1)}, q.mirror_segments,
            radial_uv(0.80));
    return m;
}

// The rim: a rounded bead around the disc's edge, its corners one piece each.
Mesh rim(const Detail& q) {
    Mesh m;
    const double r0 = 0.83, r1 = 0.866, h = 0.0205, c = 0.008;
    std::vector<ProfilePoint> bead = arc(r1 - c, h - c, c, 0, PI / 2, 1);
    bead = bridge(bead, arc(r0 + c, h - c, c, PI / 2, PI, 1));
    bead = bridge(bead, arc(r0 + c, -h + c, c, PI, 3 * PI / 2, 1));
    bead = bridge(bead, arc(r1 - c, -h + c, c, 3 * PI / 2, 2 * PI, 1));
    revolve(m, apart(bead, true), q.rim_segments, radial_uv(r1));
    return m;
}

// The hub: a moulded ring through the disc's centre with a bore and a groove on its face.
Mesh hub(const Detail& q) {
    Mesh m;
    const double bore = 0.045, outer = 0.205, top = 0.024, bottom = -0.022;
    double s = std::sqrt(0.5);
    revolve(m,
            concat({apart(line(bore, bottom, bore, top - 0.006, -1, 0)),
                    apart(line(bore, top - 0.006, bore + 0.006, top, -s, s)),
                    apart(line(bore + 0.006, top, 0.100, top, 0, 1, 2)),
                    apart(line(0.100, top, 0.105, top - 0.005, s, s)),
                    apart(line(0.105, top - 0.005, 0.115, top - 0.005, 0, 1)),
                    apart(line(0.115, top - 0.005, 0.120, top, -s, s)),
                    apart(line(0.120, top, 0.190, top, 0, 1, 2)),
                    apart(line(0.190, top, outer, top - 0.015, s, s)),
                    apart(line(outer, top - 0.015, outer, bottom + 0.008, 1, 0)),
                    apart(line(outer, bottom + 0.008, outer - 0.008, bottom, s, -s)),
                    apart(line(outer - 0.008, bottom, bore, bottom, 0, -1, 2))}),
            q.hub_segments, radial_uv(outer));
    return m;
}

// The clamp: a stamped metal plate on the back of the hub, with a raised ring and a rolled edge.
Mesh clamp(const Detail& q) {
    Mesh m;
    const double hole = 0.03, edge = 0.165, t = 0.003;
    const double face = -0.0225;  // against the hub; the rolled edge reaches back up to it
    double lo = face - t;         // the visible face
    double slope = std::hypot(0.015, 0.004);
    // The flat's last piece runs smoothly into the rolled edge.
    std::vector<ProfilePoint> flat = line(0.125, lo, edge - t, lo, 0, -1, 2);
    revolve(m,
            concat({apart(line(hole, face, hole, lo, -1, 0)),
                    apart(line(hole, lo, 0.06, lo, 0, -1, 2)),
                    apart(line(0.06, lo, 0.075, lo - 0.004, -0.004 / slope, -0.015 / slope)),
                    apart(line(0.075, lo - 0.004, 0.11, lo - 0.004, 0, -1, 3)),
                    apart(line(0.11, lo - 0.004, 0.125, lo, 0.004 / slope, -0.015 / slope)),
                    {{flat[0], flat[1]},
                     join({flat[1], flat[2]}, arc(edge - t, lo + t, t, -PI / 2, 0, q.clamp_roll))},
                    apart(line(edge, face, hole, face, 0, 1, 6))}),
            q.clamp_segments, radial_uv(edge));
    return m;
}

}  // namespace

std::vector<NamedMesh> build_cartridge(const Detail& detail) {
    std::vector<NamedMesh> out;
    out.push_back({"Clamp", clamp(detail)});
    out.push_back({"Disc", disc(detail)});
    out.push_back({"Hub", hub(detail)});
    out.push_back({"Mirror", mirror(detail)});
    out.push_back({"Print", print()});
    out.push_back({"Rim", rim(detail)});
    out.push_back({"Shell", shell(detail)});
    out.push_back({"Shutter", shutter(detail)});
    out.push_back({"Tab", tab(detail)});
    return out;
}

}  // namespace author
