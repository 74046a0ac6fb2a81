#include "gpu/parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>

#include <glm/geometric.hpp>

#include "gpu/frame_uniforms.h"
#include "gpu/shader_modules.h"
#include "view_fixture.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using testing::pop_validation;
using testing::SceneSetup;

constexpr std::uint8_t SCENE_KINDS[] = {6, 3, 4, 1, 1, 1, 4};

GpuContext& context() {
    static GpuContext ctx = t::make_context();
    return ctx;
}

// Parts of the embedded scene without pictures: their records are what these tests read.
struct PartsSetup : SceneSetup {
    GpuBindGroupLayout layout =
        create_bind_group_layout(context().device.get(), SCENE_KINDS, "scene");
    SceneTextures none;
    Parts parts{context(), layout.get(), scene, korvanta::embedded_asset("scene/geometry.bin"),
                none};
};

double distance(const PartInstance& p, const glm::dvec3& eye) {
    return glm::length(glm::dvec3(p.model[12], p.model[13], p.model[14]) - eye);
}

TEST(Parts, GroupsStartAtTheirSlotsWithTheVisibleCartridgesInOrder) {
    PartsSetup s;
    for (scene::DiscState& d : s.tower.discs) {
        d.visible = false;
    }
    const std::size_t shown[] = {2, 5, 6, 11, 20};
    for (std::size_t i : shown) {
        s.tower.discs[i].visible = true;
    }
    s.parts.build(s.tower, s.scene, s.camera.position);
    const auto ranges = s.parts.instance_ranges();
    const auto records = s.parts.host_instances();
    for (std::size_t g = 0; g < 9; ++g) {
        EXPECT_EQ(ranges[g].first, g * 24);
        EXPECT_EQ(ranges[g].count, 5u);
    }
    // The opaque groups keep the scene's order; the cartridge number is extra.y.
    for (std::size_t g = 0; g < 7; ++g) {
        for (std::size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(records[g * 24 + k].extra[1], static_cast<float>(shown[k])) << g;
        }
    }
    // Shells and prints farthest first, the same cartridges.
    for (std::size_t g : {7u, 8u}) {
        std::set<float> numbers;
        for (std::size_t k = 0; k < 5; ++k) {
            numbers.insert(records[g * 24 + k].extra[1]);
            if (k > 0 && g == 7) {
                EXPECT_GE(distance(records[g * 24 + k - 1], s.camera.position),
                          distance(records[g * 24 + k], s.camera.position));
            }
            EXPECT_EQ(records[8 * 24 + k].extra[1], records[7 * 24 + k].extra[1]);
        }
        EXPECT_EQ(numbers, (std::set<float>{2, 5, 6, 11, 20}));
    }
}

TEST(Parts, EqualDistancesKeepTheSceneOrder) {
    PartsSetup s;
    // Every cartridge at one point: all distances equal.
    for (scene::DiscState& d : s.tower.discs) {
        d.position = {0, 0.3, -0.45};
        d.visible = true;
    }
    s.parts.build(s.tower, s.scene, s.camera.position);
    for (std::size_t k = 0; k < 24; ++k) {
        EXPECT_EQ(s.parts.host_instances()[7 * 24 + k].extra[1], static_cast<float>(k));
    }
}

TEST(Parts, NoVisibleCartridgeDrawsNothing) {
    PartsSetup s;
    for (scene::DiscState& d : s.tower.discs) {
        d.visible = false;
    }
    s.parts.build(s.tower, s.scene, s.camera.position);
    for (const InstanceRange& r : s.parts.instance_ranges()) {
        EXPECT_EQ(r.count, 0u);
    }
}

TEST(Parts, RecordsCarryTheMaterialsOfTheirPart) {
    PartsSetup s;
    s.tower.discs[0].slot = 0;
    s.tower.discs[2].slot = 2;
    s.tower.discs[2].screen_light = 0.25;
    s.tower.discs[2].bounds = {0.1, 0.2, 0.3, 0.4};
    for (scene::DiscState& d : s.tower.discs) {
        d.visible = false;
    }
    s.tower.discs[0].visible = true;
    s.tower.discs[2].visible = true;
    s.parts.build(s.tower, s.scene, s.camera.position);
    const auto records = s.parts.host_instances();
    const scene::Disc& disc = s.scene.discs[2];
    // Rim of cartridge 2, the second visible one.
    const scene::Plain& rim = disc.parts.at("Rim");
    const PartInstance& r = records[2 * 24 + 1];
    EXPECT_EQ(r.color, (Vec4{rim.color[0], rim.color[1], rim.color[2], rim.roughness}));
    EXPECT_EQ(r.extra, (Vec4{0, 2, rim.metalness, rim.anisotropy}));
    EXPECT_EQ(r.bounds, (Vec4{0, 0, 0, 0}));
    // The normal matrix of a rotation and uniform scale is the rotation over the scale.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(r.normal_matrix[c * 4 + 3], 0.0f);
    }
    // Shells: slot phases and the screen light; the shell order may put 2 first.
    for (std::size_t k = 0; k < 2; ++k) {
        const PartInstance& shell = records[7 * 24 + k];
        if (shell.extra[1] == 2) {
            EXPECT_NEAR(shell.surface[2], 0.854, 1e-6);
            EXPECT_NEAR(shell.surface[3], 0.131, 1e-6);
            EXPECT_EQ(shell.emissive[3], 0.25f);
            EXPECT_EQ(shell.shell, (Vec4{disc.shell.rim_strength, disc.shell.edge_depth,
                                         disc.shell.scatter, disc.shell.transmission}));
            EXPECT_EQ(shell.extra[0], disc.shell.live_edge);
        } else {
            EXPECT_NEAR(shell.surface[2], 0.618, 1e-6);
            EXPECT_NEAR(shell.surface[3], 0.377, 1e-6);
        }
        const PartInstance& print = records[8 * 24 + k];
        EXPECT_EQ(print.color, (Vec4{1, 1, 1, 1}));
        if (print.extra[1] == 2) {
            EXPECT_EQ(print.bounds, (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
        }
    }
}

TEST(Parts, APartWithoutAMaterialIsBlackAndNotMetal) {
    SceneSetup base;
    base.scene.discs[0].parts.erase("Hub");
    base.scene.discs[0].parts["Rim"].metalness = 0.75f;
    GpuBindGroupLayout layout =
        create_bind_group_layout(context().device.get(), SCENE_KINDS, "scene");
    SceneTextures none;
    Parts parts(context(), layout.get(), base.scene, korvanta::embedded_asset("scene/geometry.bin"),
                none);
    parts.build(base.tower, base.scene, base.camera.position);
    // Cartridge 0 is the first visible one.
    const PartInstance& hub = parts.host_instances()[3 * 24];
    EXPECT_EQ(hub.color, (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(hub.extra, (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(parts.host_instances()[2 * 24].extra[2], 0.75f);
}

// The clip matrix of a camera at `eye` looking at `target`, 22 degrees high at 16:10.
glm::dmat4 clip_of(const scene::Camera& c) {
    return c.projection() * c.view();
}

scene::Camera camera_at(const glm::dvec3& eye, const glm::dvec3& target) {
    scene::Camera c;
    c.aspect = 1.6;
    c.position = eye;
    c.orientation = scene::look_at(eye, target, {0, 1, 0});
    return c;
}

TEST(PartsCull, ABoxIsDroppedOnlyWhenItLiesBeyondOneClipPlane) {
    // From the origin down -z: the view reaches tan(11 deg) * 5 = 0.97 up at 5 away, 0.1 to 20.
    const glm::dmat4 clip = clip_of(camera_at({0, 0, 0}, {0, 0, -1}));
    struct Case {
        const char* what;
        MeshBox box;
        bool seen;
    };
    const Case cases[] = {
        {"ahead", {{-0.1, -0.1, -5.1}, {0.1, 0.1, -4.9}}, true},
        {"across the top edge", {{-0.1, 0.9, -5.1}, {0.1, 1.1, -4.9}}, true},
        {"wider than the view on every side", {{-50, -50, -6}, {50, 50, -4}}, true},
        {"around the camera", {{-1, -1, -1}, {1, 1, 1}}, true},
        {"above the top", {{-0.1, 1.1, -5.1}, {0.1, 1.3, -4.9}}, false},
        {"behind", {{-0.1, -0.1, 4.9}, {0.1, 0.1, 5.1}}, false},
        {"nearer than near", {{-0.01, -0.01, -0.05}, {0.01, 0.01, -0.02}}, false},
        {"beyond far", {{-0.1, -0.1, -25}, {0.1, 0.1, -21}}, false},
        // Half of it behind the camera, where w < 0: still all right of the right plane.
        {"right, reaching behind", {{2, -0.1, -1}, {3, 0.1, 1}}, false},
        {"empty", {glm::dvec3(1), glm::dvec3(-1)}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(may_be_seen(clip, c.box), c.seen) << c.what;
    }
}

// One cartridge, the front one of the ring, moved to `position` (facing +z) and alone visible.
void only(scene::Tower& tower, std::size_t disc, const glm::dvec3& position) {
    for (scene::DiscState& d : tower.discs) {
        d.visible = false;
    }
    tower.discs[disc].visible = true;
    tower.discs[disc].position = position;
    tower.discs[disc].orientation = {0, 0, 0, 1};
    tower.discs[disc].spin = 0.4;
}

TEST(PartsCull, CartridgesNoCameraSeesAreLeftOut) {
    PartsSetup s;
    const scene::Camera ahead = camera_at({0, 0, 0}, {0, 0, -1});
    // Low over the floor (y = -0.28), looking down at the mirror image of a cartridge that hangs
    // high above the view: 4 ahead and 20 degrees up, its image lies 22.5 degrees down.
    const glm::dvec3 eye{0, -0.18, 0};
    const glm::dvec3 high{0, -0.18 + 4 * std::tan(20.0 * std::numbers::pi / 180.0), -4};
    const scene::Camera down = camera_at(eye, {0, -0.56 - high.y, -4});
    const MirroredCamera mirror = mirror_camera(down, s.scene.floor.model);
    ASSERT_TRUE(mirror.above_floor);
    const glm::dmat4 down_only[] = {clip_of(down)};
    const glm::dmat4 down_and_mirror[] = {clip_of(down), clip_of(mirror.camera)};
    const glm::dmat4 straight[] = {clip_of(ahead)};
    struct Case {
        const char* what;
        glm::dvec3 position;
        double slide;
        std::span<const glm::dmat4> cameras;
        bool kept;
    };
    const Case cases[] = {
        {"straight ahead", {0, 0, -3}, 0, straight, true},
        {"behind the camera", {0, 0, 3}, 0, straight, false},
        {"far to the side", {6, 0, -3}, 0, straight, false},
        // The shell half as high as 0.944 * 0.36 * 0.95 = 0.32: 1.18 ... 1.82, over the top.
        {"above the view", {0, 1.5, -5}, 0, straight, false},
        // The shutter slides 0.95 * slide down, into the view.
        {"above, its shutter pulled into the view", {0, 1.5, -5}, -1.0, straight, true},
        {"seen only in the floor", high, 0, down_and_mirror, true},
        {"in the floor, no mirror drawn", high, 0, down_only, false},
    };
    for (const Case& c : cases) {
        only(s.tower, 3, c.position);
        s.tower.discs[3].slide = c.slide;
        s.parts.build(s.tower, s.scene, s.camera.position, c.cameras);
        for (std::size_t g = 0; g < 9; ++g) {
            EXPECT_EQ(s.parts.instance_ranges()[g].count, c.kept ? 1u : 0u) << c.what << " " << g;
        }
        if (c.kept) {
            EXPECT_EQ(s.parts.host_instances()[7 * 24].extra[1], 3.0f) << c.what;
        }
    }
}

TEST(PartsCull, TheKeptCartridgesKeepTheirOrders) {
    PartsSetup s;
    // A row across the view 4 ahead, every other one pushed far out to the right.
    for (scene::DiscState& d : s.tower.discs) {
        d.visible = false;
    }
    const std::size_t row[] = {1, 4, 7, 9, 15, 22};
    for (std::size_t k = 0; k < std::size(row); ++k) {
        scene::DiscState& d = s.tower.discs[row[k]];
        d.visible = true;
        d.orientation = {0, 0, 0, 1};
        d.position = {k % 2 == 0 ? -0.8 + 0.3 * static_cast<double>(k) : 40.0, 0,
                      -4 - 0.1 * static_cast<double>(k)};
    }
    const scene::Camera eye = camera_at({0, 0, 0}, {0, 0, -1});
    const glm::dmat4 cameras[] = {clip_of(eye)};
    s.parts.build(s.tower, s.scene, eye.position, cameras);
    const auto records = s.parts.host_instances();
    // Scene order in the opaque groups; 15 is farthest, then 7, then 1.
    const float scene_order[] = {1, 7, 15};
    const float farthest_first[] = {15, 7, 1};
    for (std::size_t g = 0; g < 9; ++g) {
        ASSERT_EQ(s.parts.instance_ranges()[g].count, 3u) << g;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(records[g * 24 + k].extra[1], g < 7 ? scene_order[k] : farthest_first[k])
                << g << " " << k;
        }
    }
}

TEST(Parts, MaterialPipelinesByPartKind) {
    const std::uint8_t want[] = {1, 1, 3, 3, 3, 0, 2};
    for (std::size_t g = 0; g < 7; ++g) {
        EXPECT_EQ(material_kind(g), want[g]) << g;
    }
}

}  // namespace
}  // namespace quorvanel::gpu
