/*
 * Tests Tower::make, which copies a Scene and its baked geometry into the per-cartridge state used
 * for drawing, and part_transform, which builds one part's matrix for one cartridge. Scenes come
 * from scene_with, which puts every part kind at its parent's origin and the spinner at x -0.018.
 * Cases then change one placement or one cartridge field. The expected matrices show a uniform
 * 0.95 scale applied around the part placement, the cartridge's position and turn, the spin about
 * the spinner for spinning parts, and the shutter slide when lifted.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>

#include "fixtures.h"

namespace scene {
namespace {

using testing::geometry_file;
using testing::placement;
using testing::scene_with;

constexpr double PI = glm::pi<double>();

// The two corners fix the Shell's pick box at (-1, -0.5, -0.25) to (1, 0.5, 0.25).
std::vector<std::uint8_t> two_vertex_shell() {
    return geometry_file({{-1, -0.5f, -0.25f}, {1, 0.5f, 0.25f}}, {});
}

void expect_near(const glm::dvec4& actual, const glm::dvec4& expected, const char* what) {
    for (int i = 0; i < 4; ++i) {
        // glm matrices index by column, so a dvec4 here is a whole column.
        EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " component " << i;
    }
}

TEST(TowerMake, CopiesTheScene) {
    auto file = two_vertex_shell();
    // Three cartridges: index and order both equal the position, live on even positions, and the
    // last shutter bound is 0.4 plus the position.
    Scene s = scene_with(3, 2, file.size());
    s.body.position = {0.5, 0, 0};
    // Only a parent written exactly "spinner" counts as spinning, with no case folding or
    // trimming.
    s.parts["Hub"] = placement("Spinner");   // case matters
    s.parts["Rim"] = placement("spinner ");  // so does a trailing space
    Tower t = Tower::make(s, file);

    ASSERT_EQ(t.discs.size(), 3u);
    EXPECT_EQ(t.discs[2].slot, 2u);
    EXPECT_EQ(t.discs[2].project, 2u);
    EXPECT_TRUE(t.discs[2].is_live);
    EXPECT_FALSE(t.discs[1].is_live);
    EXPECT_EQ(t.discs[1].bounds, (std::array<double, 4>{0.1, 0.2, 0.3, 1.4}));
    // The bounds read from the file are kept separately from the working bounds, and the two start
    // equal.
    EXPECT_EQ(t.discs[1].file_bounds, t.discs[1].bounds);
    // The orientation is a quaternion with w last, so (0, 0, 0, 1) is no turn.
    EXPECT_EQ(t.discs[0].orientation, glm::dvec4(0, 0, 0, 1));
    EXPECT_TRUE(t.discs[0].visible);

    EXPECT_TRUE(t.placements[static_cast<std::size_t>(PartKind::Disc)].spinning);
    EXPECT_FALSE(t.placements[static_cast<std::size_t>(PartKind::Hub)].spinning);
    EXPECT_FALSE(t.placements[static_cast<std::size_t>(PartKind::Rim)].spinning);
    EXPECT_FALSE(t.placements[static_cast<std::size_t>(PartKind::Shell)].spinning);

    EXPECT_EQ(t.pick_min, glm::dvec3(-1, -0.5, -0.25));
    EXPECT_EQ(t.pick_max, glm::dvec3(1, 0.5, 0.25));
    EXPECT_EQ(t.body_position, glm::dvec3(0.5, 0, 0));
    EXPECT_EQ(t.spinner_position, glm::dvec3(-0.018, 0, 0));
}

TEST(TowerMake, EmptyDiscListStillNeedsThePlacements) {
    auto file = two_vertex_shell();
    Tower t = Tower::make(scene_with(0, 2, file.size()), file);
    EXPECT_TRUE(t.discs.empty());
    // Placements are read even with no cartridges, so a missing part kind would still be fatal
    // here.
    EXPECT_EQ(t.placements[static_cast<std::size_t>(PartKind::Print)].scale, glm::dvec3(1));
}

TEST(TowerMakeDeathTest, MissingPartKindOrBrokenGeometryIsFatal) {
    auto file = two_vertex_shell();
    Scene s = scene_with(1, 2, file.size());
    // Removing one part kind is enough to stop make.
    s.parts.erase("Tab");
    EXPECT_DEATH(Tower::make(s, file), "the baked scene has no Tab");
    // A Shell of three vertices in a file that holds two fails the geometry check made during
    // make.
    EXPECT_DEATH(Tower::make(scene_with(1, 3, file.size()), file), "Shell mesh ends at vertex 3");
}

TEST(PartTransform, UnrotatedCartridgeAtTheOrigin) {
    auto file = two_vertex_shell();
    Scene s = scene_with(1, 2, file.size());
    s.parts["Shell"] = placement("body", {0.1, 0.2, 0.3}, {0.36, 0.36, 0.36});
    Tower t = Tower::make(s, file);
    // Cartridge 0 has no position, turn or spin, so only the 0.95 scale and the Shell's placement
    // appear.
    glm::dmat4 m = t.part_transform(0, PartKind::Shell, false);
    // S(0.95) x P(Shell): scale 0.95 * 0.36, translation 0.95 times the Shell's position.
    expect_near(m[0], {0.342, 0, 0, 0}, "column 0");
    expect_near(m[1], {0, 0.342, 0, 0}, "column 1");
    expect_near(m[2], {0, 0, 0.342, 0}, "column 2");
    expect_near(m[3], {0.095, 0.19, 0.285, 1}, "translation");
}

TEST(PartTransform, PlacedAndTurnedCartridge) {
    auto file = two_vertex_shell();
    Scene s = scene_with(1, 2, file.size());
    s.body.position = {0.1, 0, 0};
    Tower t = Tower::make(s, file);
    // The cartridge position is added after the scaling and is not itself multiplied by 0.95.
    t.discs[0].position = {1, 2, 3};
    t.discs[0].orientation = {0, std::sin(PI / 4), 0, std::cos(PI / 4)};  // 90 degrees about y
    glm::dmat4 m = t.part_transform(0, PartKind::Shell, false);
    // The turn takes x to -z; the body offset is scaled by 0.95 and turned with the cartridge.
    expect_near(m[0], {0, 0, -0.95, 0}, "column 0");
    // The body offset 0.1 along x becomes 0.095 after scaling and then -0.095 along z after the
    // quarter turn about y.
    expect_near(m[3], {1, 2, 3 - 0.095, 1}, "translation");
}

TEST(PartTransform, SpinTurnsSpinningPartsAboutTheSpinnerAxis) {
    auto file = two_vertex_shell();
    Scene s = scene_with(1, 2, file.size());
    s.parts["Disc"] = placement("spinner", {0.1, 0, 0});
    s.parts["Tab"] = placement("Spinner", {0.1, 0, 0});
    Tower t = Tower::make(s, file);

    t.discs[0].spin = PI;
    glm::dmat4 half = t.part_transform(0, PartKind::Disc, false);
    // A half turn: the part's offset from the spinner flips, its x axis reverses.
    expect_near(half[3], {0.95 * (-0.018 - 0.1), 0, 0, 1}, "half-turn translation");
    expect_near(half[0], {-0.95, 0, 0, 0}, "half-turn x axis");
    // The part-space point (-0.1, 0, 0) cancels the placement offset and lands on the scaled
    // spinner origin, which the turn leaves in place.
    expect_near(half * glm::dvec4(-0.1, 0, 0, 1), {0.95 * -0.018, 0, 0, 1}, "spinner origin");

    t.discs[0].spin = PI / 2;
    glm::dmat4 quarter = t.part_transform(0, PartKind::Disc, false);
    // A positive spin turns by -spin about z: x goes to -y.
    expect_near(quarter[0], {0, -0.95, 0, 0}, "quarter-turn x axis");

    // "Spinner" is not "spinner": the part hangs from the body and ignores the spin.
    glm::dmat4 fixed = t.part_transform(0, PartKind::Tab, false);
    // The fixed part ignores the spinner position too: 0.95 times 0.1 gives 0.095 from the body,
    // which is at the origin here.
    expect_near(fixed[3], {0.095, 0, 0, 1}, "fixed part translation");
    expect_near(fixed[0], {0.95, 0, 0, 0}, "fixed part x axis");
}

TEST(PartTransform, LiftMovesByTheShutterSlide) {
    auto file = two_vertex_shell();
    Tower t = Tower::make(scene_with(1, 2, file.size()), file);
    t.discs[0].slide = -0.13;
    glm::dmat4 lifted = t.part_transform(0, PartKind::Shutter, true);
    glm::dmat4 rest = t.part_transform(0, PartKind::Shutter, false);
    // The lift adds the slide along y under the same scale: 0.95 times -0.13 gives -0.1235.
    expect_near(lifted[3] - rest[3], {0, -0.1235, 0, 0}, "shutter lift");
}

TEST(PartTransformDeathTest, OutOfRangeNumbersAreFatal) {
    auto file = two_vertex_shell();
    Tower empty = Tower::make(scene_with(0, 2, file.size()), file);
    // Cartridge 0 does not exist when the tower has none.
    EXPECT_DEATH(empty.part_transform(0, PartKind::Shell, false), "no such cartridge");
    Tower one = Tower::make(scene_with(1, 2, file.size()), file);
    // A PartKind value cast from an integer is checked against the known kinds before use.
    EXPECT_DEATH(one.part_transform(0, static_cast<PartKind>(9), false), "no such part kind");
}

}  // namespace
}  // namespace scene
