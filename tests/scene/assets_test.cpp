// Invariants of the committed "scene/scene.json" and "scene/geometry.bin", as the program
// embeds them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <korvanta/assets.h>

#include "scene/data.h"
#include "scene/geometry.h"
#include "scene/tower.h"

namespace scene {
namespace {

// Loads the embedded JSON and geometry once per test; the helpers below read raw vertices and
// indices straight out of the geometry bytes using the ranges the parsed scene gives.
class EmbeddedScene : public ::testing::Test {
protected:
    void SetUp() override {
        auto json = korvanta::find_asset("scene/scene.json");
        auto bin = korvanta::find_asset("scene/geometry.bin");
        // Any missing asset stops the test here, before the parser or the byte readers touch it.
        ASSERT_TRUE(json && bin) << "the scene assets are not embedded";
        geometry_file = *bin;
        auto parsed = Scene::parse(*json);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        scene = std::move(parsed).value();
    }

    // Vertex i of a part lies at (vertex_offset + i) * 32 bytes; the 64-bit arithmetic keeps large
    // offsets from wrapping before the multiply.
    PartVertex vertex(const GeometryPart& p, std::uint32_t i) const {
        PartVertex v;
        std::memcpy(&v, geometry_file.data() + (std::uint64_t{p.vertex_offset} + i) * 32, 32);
        return v;
    }
    // Indices are 4 bytes each and follow the vertex block, which starts at index_bytes_offset;
    // the value read is local to the part, so vertex() adds the part's vertex_offset to it.
    std::uint32_t index(const GeometryPart& p, std::uint32_t i) const {
        std::uint32_t v;
        std::memcpy(&v,
                    geometry_file.data() + scene.geometry.index_bytes_offset +
                        (std::uint64_t{p.index_offset} + i) * 4,
                    4);
        return v;
    }
    // The corners of the triangle whose first index value is `first`, in winding order.
    std::array<PartVertex, 3> triangle(const GeometryPart& p, std::uint32_t first) const {
        return {vertex(p, index(p, first)), vertex(p, index(p, first + 1)),
                vertex(p, index(p, first + 2))};
    }

    korvanta::Bytes geometry_file;
    Scene scene;
};

// Read as column-major, elements 3, 7 and 11 plus 15 form the bottom row, so these checks require
// an affine matrix with no projective part.
void expect_model(const Matrix& m, const char* what) {
    EXPECT_EQ(m[3], 0.0) << what;
    EXPECT_EQ(m[7], 0.0) << what;
    EXPECT_EQ(m[11], 0.0) << what;
    EXPECT_EQ(m[15], 1.0) << what;
}

// Twenty-four cartridges over twelve projects: cartridge i shows project i % 12, and cartridges
// 12..23 repeat the slugs of 0..11 in the same order.
TEST_F(EmbeddedScene, CartridgesAndProjects) {
    ASSERT_EQ(scene.discs.size(), 24u);
    std::set<std::string> slugs;
    // Lowercase letters and digits in runs joined by single hyphens: "ab-c1" matches, "ab--c",
    // "-ab" and "Ab" do not.
    const std::regex path_safe("[a-z0-9]+(-[a-z0-9]+)*");
    for (std::size_t i = 0; i < scene.discs.size(); ++i) {
        const Disc& d = scene.discs[i];
        EXPECT_EQ(d.order, i);
        EXPECT_EQ(d.index, i % 12);  // the application relies on it
        EXPECT_TRUE(d.is_live);
        EXPECT_EQ(d.shutter_bounds, (std::array<double, 4>{0.6020833333333333, 0.35294117647058826,
                                                           1, 0.6411764705882353}));
        for (const char* name : {"Disc", "Mirror", "Rim", "Hub", "Tab", "Clamp", "Shutter"}) {
            EXPECT_TRUE(d.parts.count(name)) << "cartridge " << i << " lacks " << name;
        }
        const Project& p = d.project;
        EXPECT_TRUE(std::regex_match(p.slug, path_safe)) << p.slug;
        ASSERT_TRUE(p.url.has_value());
        EXPECT_THAT(*p.url, ::testing::StartsWith("https://"));
        EXPECT_TRUE(p.video.has_value());
        if (i < 12) {
            EXPECT_TRUE(slugs.insert(p.slug).second) << "slug repeated: " << p.slug;
        } else {
            EXPECT_EQ(p.slug, scene.discs[i - 12].project.slug);
        }
    }
    EXPECT_EQ(slugs.size(), 12u);
}

TEST_F(EmbeddedScene, PlacementsAndRoom) {
    for (std::string_view name : PART_NAMES) {
        // These five parts turn with the spinner; every other part, the Shutter included, hangs
        // from the still body.
        bool spins =
            name == "Clamp" || name == "Disc" || name == "Hub" || name == "Mirror" || name == "Rim";
        EXPECT_EQ(scene.part(name).parent, spins ? "spinner" : "body") << name;
    }
    EXPECT_EQ(scene.part("Shell").scale, (std::array<double, 3>{0.36, 0.36, 0.36}));
    EXPECT_EQ(scene.body.position, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(scene.spinner.position, (std::array<double, 3>{-0.018, 0, 0}));

    ASSERT_EQ(scene.fog.clouds.size(), 26u);
    for (const auto& cloud : scene.fog.clouds) {
        // Components 3 through 6 of each cloud must lie in [0, 1]; the first three are left
        // unchecked.
        for (int k = 3; k < 7; ++k) {
            EXPECT_GE(cloud[k], 0.0f);
            EXPECT_LE(cloud[k], 1.0f);
        }
    }
    expect_model(scene.floor.model, "floor");
    expect_model(scene.screen.model, "screen");
    expect_model(scene.screen.light.model, "light");
    expect_model(scene.screen.volume.model, "volume");
    // The floor lies below the tower (cartridges hang around y 0.3, 0.32 tall each way).
    EXPECT_LT(scene.floor.model[13], 0.3 - 0.33);
    // Element 9 is the y of the model's third column, so the floor's local z axis maps almost onto
    // world up.
    EXPECT_GT(scene.floor.model[9], 0.99);  // its normal points up
}

TEST_F(EmbeddedScene, GeometryRangesLieInTheFile) {
    ASSERT_EQ(scene.geometry.parts.size(), 9u);
    std::uint64_t ibo = scene.geometry.index_bytes_offset;
    ASSERT_LE(ibo, geometry_file.size());
    // The index block must start on a vertex boundary, and the rest of the file must hold whole
    // 4-byte indices.
    EXPECT_EQ(ibo % 32, 0u);
    EXPECT_EQ((geometry_file.size() - ibo) % 4, 0u);
    for (std::string_view name : PART_NAMES) {
        const GeometryPart p = scene.geometry.part(name);
        EXPECT_GT(p.vertex_count, 0u) << name;
        // Each part's vertices must end at or before the index block, and its indices at or before
        // the file's end.
        EXPECT_LE((std::uint64_t{p.vertex_offset} + p.vertex_count) * 32, ibo) << name;
        EXPECT_LE(ibo + (std::uint64_t{p.index_offset} + p.index_count) * 4, geometry_file.size())
            << name;
        EXPECT_EQ(p.index_count % 3, 0u) << name;
    }
    // check_geometry ends the test on the first range it rejects, so nothing later reads outside
    // the file.
    check_geometry(scene.geometry, geometry_file);  // fatal on any broken range
}

// The baked layout: every mesh's range, in this order, back to back in both arrays. (That each
// index lies inside its mesh is checked above by check_geometry and below, value by value.)
TEST_F(EmbeddedScene, GeometryHasTheBakedLayout) {
    // Offsets and counts are in vertices and indices, not bytes; each range starts where the one
    // before it ends, e.g. Disc at 0 + 5,184 after Clamp.
    struct Range {
        const char* name;
        std::uint32_t vertex_offset, vertex_count, index_offset, index_count;
    };
    const Range layout[] = {
        {"Clamp", 0, 5'184, 0, 17'280},           {"Disc", 5'184, 768, 17'280, 2'304},
        {"Hub", 5'952, 1'792, 19'584, 5'376},     {"Mirror", 7'744, 768, 24'960, 2'304},
        {"Print", 8'512, 4, 27'264, 6},           {"Rim", 8'516, 1'152, 27'270, 3'456},
        {"Shell", 9'668, 11'388, 30'726, 47'016}, {"Shutter", 21'056, 159, 77'742, 660},
        {"Tab", 21'215, 429, 78'402, 1'788},
    };
    // 21,644 vertices at 32 bytes make 692,608, and 80,190 indices at 4 bytes make 320,760;
    // together they are the 1,013,368 bytes of the file, with Tab's ranges ending at exactly those
    // counts.
    EXPECT_EQ(geometry_file.size(), 1'013'368u);
    EXPECT_EQ(scene.geometry.index_bytes_offset, 21'644u * VERTEX_BYTES);
    EXPECT_EQ(scene.geometry.index_bytes_offset, 692'608u);
    EXPECT_EQ(geometry_file.size() - scene.geometry.index_bytes_offset, 80'190u * INDEX_BYTES);
    EXPECT_EQ(scene.geometry.parts.size(), std::size(layout));
    for (const Range& r : layout) {
        const GeometryPart p = scene.geometry.part(r.name);
        EXPECT_EQ(p.vertex_offset, r.vertex_offset) << r.name;
        EXPECT_EQ(p.vertex_count, r.vertex_count) << r.name;
        EXPECT_EQ(p.index_offset, r.index_offset) << r.name;
        EXPECT_EQ(p.index_count, r.index_count) << r.name;
    }
}

TEST_F(EmbeddedScene, MeshesAreSound) {
    for (std::string_view name : PART_NAMES) {
        const GeometryPart p = scene.geometry.part(name);
        // worst_uv takes max(-c, c - 1) over both coordinates, which is positive only for a uv
        // outside [0, 1]; a uv of 1.2 gives 0.2 and fails.
        double worst_normal = 0, worst_uv = 0;
        for (std::uint32_t i = 0; i < p.vertex_count; ++i) {
            PartVertex v = vertex(p, i);
            double len = std::hypot(v.normal[0], v.normal[1], v.normal[2]);
            worst_normal = std::max(worst_normal, std::abs(len - 1));
            for (float c : v.uv) {
                worst_uv = std::max({worst_uv, double{-c}, double{c} - 1});
            }
        }
        EXPECT_LT(worst_normal, 1e-6) << name;
        EXPECT_LE(worst_uv, 0.0) << name;
        for (std::uint32_t i = 0; i < p.index_count; ++i) {
            // ASSERT stops at the first stray index, since later index-driven reads would run past
            // the part.
            ASSERT_LT(index(p, i), p.vertex_count) << name;
        }
    }
}

TEST_F(EmbeddedScene, ShellBoxIsExactAndItsPlatesAreFlat) {
    // The box must match to the last bit, since Tower's pick_max is checked against the same
    // numbers below.
    PickBox box = shell_pick_box(scene.geometry, geometry_file);
    EXPECT_EQ(box.min, glm::dvec3(-1, -0.9444563388824463, -0.0715353861451149));
    EXPECT_EQ(box.max, glm::dvec3(1, 0.9444563388824463, 0.0715353861451149));
    // The shell shaders treat faces facing +-z as the plates and expect them at |z| >= 0.058.
    const GeometryPart shell = scene.geometry.part("Shell");
    for (std::uint32_t i = 0; i < shell.vertex_count; ++i) {
        PartVertex v = vertex(shell, i);
        // Only vertices whose normal is within about 18 degrees of the z axis count as plate
        // vertices.
        if (std::abs(v.normal[2]) >= 0.95f) {
            ASSERT_GE(std::abs(v.position[2]), 0.058f) << "vertex " << i;
        }
    }
}

// Every part but the Mirror's and the Print's faces encloses a volume.
constexpr std::string_view CLOSED_PARTS[] = {"Clamp", "Disc",    "Hub", "Rim",
                                             "Shell", "Shutter", "Tab"};

// Widens the float position to double so cross products and volume sums add up without float
// rounding.
glm::dvec3 position(const PartVertex& v) {
    return {v.position[0], v.position[1], v.position[2]};
}

// Closed parts have no gaps: with vertices matched by position, every edge is shared by exactly
// two triangles, once in each direction.
TEST_F(EmbeddedScene, ClosedPartsAreWatertight) {
    for (std::string_view name : CLOSED_PARTS) {
        const GeometryPart p = scene.geometry.part(name);
        using Point = std::tuple<float, float, float>;
        // Edges are keyed by exact float positions, so split vertices that share a position still
        // meet, and each key is directed from one corner to the next.
        std::map<std::pair<Point, Point>, int> edges;
        for (std::uint32_t t = 0; t < p.index_count; t += 3) {
            Point c[3];
            std::array<PartVertex, 3> corners = triangle(p, t);
            for (int k = 0; k < 3; ++k) {
                const PartVertex& v = corners[static_cast<std::size_t>(k)];
                c[k] = {v.position[0], v.position[1], v.position[2]};
            }
            for (int k = 0; k < 3; ++k) {
                ++edges[{c[k], c[(k + 1) % 3]}];
            }
        }
        std::size_t open = 0;
        for (const auto& [edge, count] : edges) {
            auto reverse = edges.find({edge.second, edge.first});
            // A closed surface needs each directed edge once and its reverse once: a boundary edge
            // has no reverse, and two triangles sharing an edge in the same direction give a count
            // of 2.
            if (count != 1 || reverse == edges.end() || reverse->second != 1) {
                ++open;
            }
        }
        EXPECT_EQ(open, 0u) << name;
    }
}

// Watertight, a part could still be wound inside out as a whole, with every normal turned
// inward to match: its signed volume, from the positions and the winding alone, would be
// negative.
TEST_F(EmbeddedScene, ClosedPartsWindOutward) {
    for (std::string_view name : CLOSED_PARTS) {
        const GeometryPart p = scene.geometry.part(name);
        double volume = 0;
        for (std::uint32_t t = 0; t < p.index_count; t += 3) {
            std::array<PartVertex, 3> c = triangle(p, t);
            // Each triangle adds the signed volume of its tetrahedron with the origin; for a
            // closed surface the sum does not depend on the origin and is positive only when the
            // winding faces outward, e.g. 1 for a unit cube.
            volume += glm::dot(position(c[0]), glm::cross(position(c[1]), position(c[2]))) / 6;
        }
        EXPECT_GT(volume, 0) << name;
    }
}

// Each corner's normal lies within 30 degrees of its triangle's face (taken from the winding),
// so shading follows the surface. The Rim's rounded corners are one piece each, 45 degrees in
// its profile, and being revolved in 72 segments it may turn half a step (2.5 degrees) more.
TEST_F(EmbeddedScene, CornerNormalsLieNearTheirFaces) {
    for (std::string_view name : PART_NAMES) {
        // The Rim's bound is 47.5 degrees; every other part must stay within 30.
        const double bound = name == "Rim" ? 45 + 2.5 : 30;
        const GeometryPart p = scene.geometry.part(name);
        double worst = 0;
        std::size_t over = 0;
        for (std::uint32_t t = 0; t < p.index_count; t += 3) {
            std::array<PartVertex, 3> c = triangle(p, t);
            // The face normal comes from the winding alone, edges from corner 0 to 1 and 0 to 2,
            // so an inverted triangle shows up as corners about 180 degrees off.
            glm::dvec3 face = glm::normalize(
                glm::cross(position(c[1]) - position(c[0]), position(c[2]) - position(c[0])));
            for (const PartVertex& v : c) {
                glm::dvec3 n = glm::normalize(glm::dvec3(v.normal[0], v.normal[1], v.normal[2]));
                // The clamp keeps rounding slightly past plus or minus 1 from making acos return
                // NaN.
                double angle = glm::degrees(std::acos(std::clamp(glm::dot(face, n), -1.0, 1.0)));
                worst = std::max(worst, angle);
                over += angle > bound ? 1 : 0;
            }
        }
        EXPECT_EQ(over, 0u) << name << ": the worst corner is " << worst << " degrees off";
    }
}

TEST_F(EmbeddedScene, TowerBuildsFromTheEmbeddedFiles) {
    // The Tower's pick box is the shell box, and its spinning flags follow the spinner or body
    // parents checked above.
    Tower t = Tower::make(scene, geometry_file);
    EXPECT_EQ(t.discs.size(), 24u);
    EXPECT_EQ(t.pick_max, glm::dvec3(1, 0.9444563388824463, 0.0715353861451149));
    EXPECT_TRUE(t.placements[static_cast<std::size_t>(PartKind::Clamp)].spinning);
    EXPECT_FALSE(t.placements[static_cast<std::size_t>(PartKind::Shutter)].spinning);
}

}  // namespace
}  // namespace scene
