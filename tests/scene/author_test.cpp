// The authoring tool on coarse settings: quick, and the same invariants as the committed files.
#include <cmath>

#include <gtest/gtest.h>

#include "author.h"
#include "polygon.h"
#include "scene/geometry.h"
#include "shapes.h"

namespace author {
namespace {

const Detail COARSE{.revolve_segments = 16, .arc_segments = 3, .fillet_segments = 2, .step = 0.3};

TEST(SceneAuthor, IsDeterministicAndReadsBack) {
    Assets a = make_assets(COARSE);
    Assets b = make_assets(COARSE);
    EXPECT_EQ(a.geometry.bytes, b.geometry.bytes);
    EXPECT_EQ(a.scene, b.scene);

    auto parsed = scene::Scene::parse(
        {reinterpret_cast<const std::uint8_t*>(a.scene.data()), a.scene.size()});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    scene::PickBox box = scene::shell_pick_box(parsed->geometry, a.geometry.bytes);
    EXPECT_EQ(box.min, glm::dvec3(-1, -0.9444563388824463, -0.0715353861451149));
    EXPECT_EQ(box.max, glm::dvec3(1, 0.9444563388824463, 0.0715353861451149));
}

TEST(SceneAuthor, CoarseMeshesFaceOutward) {
    for (const NamedMesh& m : build_cartridge(COARSE)) {
        MeshReport r = report(m.name, m.mesh);
        EXPECT_GT(r.triangles, 0u) << m.name;
        EXPECT_EQ(r.facing_errors, 0u) << m.name;
        EXPECT_EQ(r.dropped, 0u) << m.name;
        EXPECT_GT(r.smallest_triangle_area, 1e-9) << m.name;
    }
}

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
    auto tris = triangulate(l);
    EXPECT_EQ(tris.size(), l.size() - 2);
    EXPECT_NEAR(area(l, tris), 3.0, 1e-12);
}

TEST(CutRegion, PiecesCoverThePlateMinusItsHoles) {
    Outline outer = rounded_rect({0, 0}, {2, 1}, 0.2, 3, 0.25, {0.0, -0.5});
    Outline hole = rounded_rect({-0.8, 0}, {0.4, 0.3}, 0.1, 3, 0.1, {0.0});
    Outline round = circle({0.8, -0.5}, 0.25, 12);
    auto outer_loop = outer.loop(0);
    auto hole_loop = hole.loop(0);
    auto round_loop = round.loop(0);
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
    double expected =
        (doubled_area(outer_loop) - doubled_area(hole_loop) - doubled_area(round_loop)) / 2;
    EXPECT_NEAR(total, expected, 1e-9);
}

}  // namespace
}  // namespace author
