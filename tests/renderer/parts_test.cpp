#include "gpu/parts.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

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
    GpuBindGroupLayout layout = create_bind_group_layout(context().device.get(), SCENE_KINDS,
                                                         "scene");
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
    GpuBindGroupLayout layout = create_bind_group_layout(context().device.get(), SCENE_KINDS, "scene");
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

TEST(Parts, MaterialPipelinesByPartKind) {
    const std::uint8_t want[] = {1, 1, 3, 3, 3, 0, 2};
    for (std::size_t g = 0; g < 7; ++g) {
        EXPECT_EQ(material_kind(g), want[g]) << g;
    }
}

}  // namespace
}  // namespace quorvanel::gpu
