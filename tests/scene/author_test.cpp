// The authoring tool on coarse settings: quick, and the same invariants as the committed files.
#include <cmath>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

#include <korvanta/assets.h>

#include "author.h"
#include "polygon.h"
#include "scene/geometry.h"
#include "scene/tower.h"
#include "shapes.h"

namespace author {
namespace {

// Sixteen segments for every revolved part and two or three steps for arcs and fillets keep each
// build fast while producing the same kinds of meshes as the defaults.
const Detail COARSE{.disc_segments = 16,
                    .mirror_segments = 16,
                    .rim_segments = 16,
                    .hub_segments = 16,
                    .clamp_segments = 16,
                    .hub_hole_segments = 16,
                    .corner_arcs = 3,
                    .rib_arcs = 2,
                    .edge_fillet = 2,
                    .cavity_fillet = 2,
                    .clamp_roll = 2,
                    .shutter_bend = 2,
                    .tab_arcs = 2,
                    .tab_fillet = 2};

TEST(SceneAuthor, IsDeterministicAndReadsBack) {
    Assets a = make_assets(COARSE);
    Assets b = make_assets(COARSE);
    // Two builds from the same detail must give identical geometry bytes and scene text.
    EXPECT_EQ(a.geometry.bytes, b.geometry.bytes);
    EXPECT_EQ(a.scene, b.scene);

    // The scene text is reinterpreted as bytes without copying, since parse takes a byte span.
    auto parsed = scene::Scene::parse(
        {reinterpret_cast<const std::uint8_t*>(a.scene.data()), a.scene.size()});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // The shell box does not change with detail: the coarse build gives the same exact extents as
    // the embedded files.
    scene::PickBox box = scene::shell_pick_box(parsed->geometry, a.geometry.bytes);
    EXPECT_EQ(box.min, glm::dvec3(-1, -0.9444563388824463, -0.0715353861451149));
    EXPECT_EQ(box.max, glm::dvec3(1, 0.9444563388824463, 0.0715353861451149));
}

// The committed file is what the tool makes now: the same meshes in the same places. (Bytes may
// differ in the last bits with another compiler's floating point.)
TEST(SceneAuthor, DefaultsMakeTheEmbeddedLayout) {
    auto json = korvanta::find_asset("scene/scene.json");
    auto bin = korvanta::find_asset("scene/geometry.bin");
    ASSERT_TRUE(json && bin) << "the scene assets are not embedded";
    auto embedded = scene::Scene::parse(*json);
    ASSERT_TRUE(embedded.ok()) << embedded.error();
    // The default detail is the one the committed files were made with; only offsets and counts
    // are compared, not the bytes.
    Assets made = make_assets();
    EXPECT_EQ(made.geometry.bytes.size(), bin->size());
    EXPECT_EQ(made.geometry.geometry.index_bytes_offset, embedded->geometry.index_bytes_offset);
    for (std::string_view name : scene::PART_NAMES) {
        scene::GeometryPart a = made.geometry.geometry.part(name),
                            b = embedded->geometry.part(name);
        EXPECT_EQ(std::tie(a.vertex_offset, a.vertex_count, a.index_offset, a.index_count),
                  std::tie(b.vertex_offset, b.vertex_count, b.index_offset, b.index_count))
            << name;
    }
}

TEST(SceneAuthor, MeshesFaceOutwardCoarseAndAsCommitted) {
    // Every cartridge mesh is checked twice, once at coarse detail and once at the default
    // Detail{}.
    for (const Detail& detail : {COARSE, Detail{}}) {
        for (const NamedMesh& m : build_cartridge(detail)) {
            MeshReport r = report(m.name, m.mesh);
            EXPECT_GT(r.triangles, 0u) << m.name;
            EXPECT_EQ(r.facing_errors, 0u) << m.name;
            EXPECT_EQ(r.dropped, 0u) << m.name;
            EXPECT_GT(r.smallest_triangle_area, 1e-9) << m.name;
            // Mirror and Print are open surfaces, so a signed volume says nothing about them.
            if (m.name != "Mirror" && m.name != "Print") {  // the others are closed
                EXPECT_GT(r.volume, 0) << m.name;
            }
        }
    }
}

// A unit cube with every normal pointing out, then in: the mesh winds each face to agree with
// its normals, so the second is inside out, yet no corner faces away from its triangle. Only
// the volume, from positions and winding, tells them apart.
TEST(SceneAuthor, ReportsTheVolumeOfAMeshTurnedInsideOut) {
    for (double facing : {1.0, -1.0}) {
        Mesh m;
        for (int axis = 0; axis < 3; ++axis) {
            for (double side : {0.0, 1.0}) {
                glm::dvec3 normal(0);
                // The normal points along the axis, away from the cube when facing is 1 and into
                // it when facing is -1: the face at side 0 gets -facing.
                normal[axis] = facing * (side * 2 - 1);
                std::uint32_t ids[4];
                for (int k = 0; k < 4; ++k) {
                    glm::dvec3 p(0);
                    p[axis] = side;
                    // k = 0..3 visit (0,0), (1,0), (1,1), (0,1) in the other two axes, a loop
                    // around the square face.
                    p[(axis + 1) % 3] = k == 1 || k == 2 ? 1 : 0;
                    p[(axis + 2) % 3] = k >= 2 ? 1 : 0;
                    ids[k] = m.add({p, normal, {0, 0}});
                }
                m.quad(ids[0], ids[1], ids[2], ids[3]);
            }
        }
        MeshReport r = report("cube", m);
        EXPECT_EQ(r.facing_errors, 0u) << facing;
        EXPECT_LT(r.worst_corner_angle, 1e-3) << facing;
        // The unit cube's volume is 1, so the inside-out cube reports exactly -1.
        EXPECT_NEAR(r.volume, facing, 1e-12);
    }
}

// Sums each triangle's doubled area, requiring every one to be counterclockwise and non-flat, then
// halves the total.
double area(const std::vector<glm::dvec2>& p, const std::vector<std::array<std::uint32_t, 3>>& t) {
    double sum = 0;
    for (const auto& tri : t) {
        std::vector<glm::dvec2> corners{p[tri[0]], p[tri[1]], p[tri[2]]};
        double a = doubled_area(corners);
        EXPECT_GT(a, 0) << "a triangle is clockwise or flat";
        sum += a;
    }
    return sum / 2;
}

TEST(Triangulate, CoversAConcavePolygonWithStraightRuns) {
    // An L shape whose long sides carry extra collinear vertices: area 3.
    std::vector<glm::dvec2> l = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 1}};
    // Any triangulation of a simple polygon with n vertices has n - 2 triangles, here 6, even with
    // the collinear vertices kept.
    auto tris = triangulate(l);
    EXPECT_EQ(tris.size(), l.size() - 2);
    // The L is a 2 by 1 bar plus a 1 by 1 square on top, area 3.
    EXPECT_NEAR(area(l, tris), 3.0, 1e-12);
}

TEST(CutRegion, PiecesCoverThePlateMinusItsHoles) {
    Outline outer = rounded_rect({0, 0}, {2, 1}, 0.2, 3, {7, 14, 7, 14}, {0.0, -0.5});
    Outline hole = rounded_rect({-0.8, 0}, {0.4, 0.3}, 0.1, 3, {4, 6, 4, 6}, {0.0});
    Outline round = circle({0.8, -0.5}, 0.25, 12);
    auto outer_loop = outer.loop(0);
    auto hole_loop = hole.loop(0);
    auto round_loop = round.loop(0);
    // Each chain cuts across the plate between two sides of the outer outline, passing through one
    // hole, so the plate falls into pieces with no holes left.
    std::vector<Chain> chains = {
        {outer.find_side(0.0, -1),
         outer.find_side(0.0, 1),
         {{&hole_loop, hole.find_side(0.0, -1), hole.find_side(0.0, 1)}}},
        {outer.find_side(-0.5, -1), outer.find_side(-0.5, 1), {{&round_loop, 6, 0}}},
    };
    double total = 0;
    for (const auto& piece : cut_region(outer_loop, chains)) {
        total += area(piece, triangulate(piece));
    }
    // The pieces must tile the plate exactly: its area minus both holes, with no overlap or gap
    // beyond 1e-9.
    double expected =
        (doubled_area(outer_loop) - doubled_area(hole_loop) - doubled_area(round_loop)) / 2;
    EXPECT_NEAR(total, expected, 1e-9);
}

}  // namespace
}  // namespace author
