/*
 * Tests the uniform block that frame_block builds from a camera, target size, time, scene and
 * cover value, along with mirror_camera, which reflects a camera in the floor plane, and the
 * render-target size helpers. The helpers build a floor raised to y = −0.2, a scene with a known
 * screen-light model and cameras aimed with look_at, and column_major applies a Mat4 to a vector
 * so that clip positions and inverses can be checked by hand.
 */
#include "gpu/frame_uniforms.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "gpu/view.h"

namespace quorvanel::gpu {
namespace {

// A floor in the plane y = -0.2 whose local z (its normal) points up.
scene::Matrix raised_floor() {
    // Column-major: local x stays x, local y goes to −z, local z goes to +y, and the translation
    // puts the plane at y = −0.2.
    return {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, -0.2, 0, 1};
}

// A scene whose screen light faces +x: first axis along -z, second along +y.
scene::Scene lit_scene() {
    scene::Scene s;
    s.screen.light.width = 4.8;
    s.screen.light.height = 2.7;
    // Columns give a first axis (0, 0, −2), a second (0, 3, 0) and a centre (0.5, 1.25, −3); the
    // axis lengths of 2 and 3 do not scale the light's extents, which come from width and height.
    s.screen.light.model = {0, 0, -2, 0, 0, 3, 0, 0, 1, 0, 0, 0, 0.5, 1.25, -3, 1};
    s.floor.model = raised_floor();
    return s;
}

scene::Camera camera_at(glm::dvec3 eye, glm::dvec3 target) {
    scene::Camera c;
    c.position = eye;
    c.orientation = scene::look_at(eye, target, {0, 1, 0});
    return c;
}

glm::dvec3 forward(const scene::Camera& c) { return scene::rotate(c.orientation, {0, 0, -1}); }
glm::dvec3 up(const scene::Camera& c) { return scene::rotate(c.orientation, {0, 1, 0}); }

// Entry c·4 + r is column c, row r; index 14 is column 3, row 2.
glm::dvec4 column_major(const Mat4& m, const glm::dvec4& v) {
    glm::dvec4 out(0.0);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[r] += m[c * 4 + r] * v[c];
        }
    }
    return out;
}

TEST(FrameBlock, ProjectionEntriesForTheDefaultLens) {
    scene::Camera c;
    c.aspect = 1.6;
    const Frame f = frame_block(c, 640, 400, 0, 0, lit_scene(), 0);
    // Entry 0 is entry 5 over the aspect (5.1446 / 1.6 ≈ 3.2153), and entries 10 and 14 match near
    // 0.1 and far 20 with depth mapped to 0…1: −20/19.9 and −20·0.1/19.9.
    EXPECT_NEAR(f.projection[0], 3.2153, 1e-4);
    EXPECT_NEAR(f.projection[5], 5.1446, 1e-4);
    EXPECT_NEAR(f.projection[10], -1.005025, 1e-6);
    EXPECT_NEAR(f.projection[14], -0.100503, 1e-6);  // row 2, column 3
    EXPECT_EQ(f.projection[11], -1.0f);              // row 3, column 2
    EXPECT_EQ(f.projection[15], 0.0f);
}

TEST(FrameBlock, FixedLightingTimeClipAndResolution) {
    scene::Camera c = camera_at({1, 2, 3}, {0, 0.5, 0});
    const Frame f = frame_block(c, 640, 400, 12.5, 1.0 / 60, lit_scene(), 0);
    EXPECT_EQ(f.time, (Vec4{12.5f, static_cast<float>(1.0 / 60), 0.75f, -2.2f}));
    EXPECT_EQ(f.key, (Vec4{-0.3925585f, 0.91960096f, -0.015227386f, 1.6f}));
    // Near plane, far plane, then the floor height −0.2 taken from raised_floor's translation.
    EXPECT_EQ(f.clip, (Vec4{0.1f, 20.0f, -0.2f, 0.0f}));
    EXPECT_EQ(f.resolution, (Vec4{640, 400, 1.0f / 640, 1.0f / 400}));
    EXPECT_EQ(f.camera, (Vec4{1, 2, 3, 1}));
    // The light's centre and half extents along its own (normalised) axes.
    EXPECT_EQ(f.area, (Vec4{0.5f, 1.25f, -3, 0}));
    // Half of the 4.8 width along the normalised first axis (−z) gives −2.4, and half of the 2.7
    // height along +y gives 1.35.
    EXPECT_NEAR(f.area_width[2], -2.4f, 1e-6);
    EXPECT_NEAR(f.area_width[0], 0, 1e-6);
    EXPECT_NEAR(f.area_height[1], 1.35f, 1e-6);
    EXPECT_EQ(f.area_height[3], 0.0f);
}

TEST(FrameBlock, MatricesPutTheLookedAtPointInTheMiddleAndInvertEachOther) {
    const glm::dvec3 target{0, 0.5, 0};
    scene::Camera c = camera_at({1, 2, 3}, target);
    c.aspect = 1.6;
    const Frame f = frame_block(c, 640, 400, 0, 0, lit_scene(), 0);
    // The looked-at point must land at clip x = y = 0 after the divide by w, with a depth strictly
    // inside 0…1.
    const glm::dvec4 clip = column_major(f.view_projection, glm::dvec4(target, 1));
    EXPECT_NEAR(clip.x / clip.w, 0, 1e-6);
    EXPECT_NEAR(clip.y / clip.w, 0, 1e-6);
    const double depth = clip.z / clip.w;
    EXPECT_GT(depth, 0);
    EXPECT_LT(depth, 1);
    const glm::dvec4 back = column_major(f.inverse_view_projection, clip);
    EXPECT_NEAR(back.x / back.w, target.x, 1e-4);
    EXPECT_NEAR(back.y / back.w, target.y, 1e-4);
    EXPECT_NEAR(back.z / back.w, target.z, 1e-4);
    // The view matrix takes the eye to the origin.
    const glm::dvec4 eye = column_major(f.view, glm::dvec4(1, 2, 3, 1));
    EXPECT_NEAR(glm::length(glm::dvec3(eye)), 0, 1e-6);
}

TEST(FrameBlock, AreaLightDimsWithTheCover) {
    struct Row {
        double cover;
        Vec4 colour;
    };
    // Full cover gives 0.4 of the uncovered colour (0.7121681 × 0.4 = 0.2848672), and the
    // half-cover row is not the midpoint of the other two; alpha stays 1.
    const Row rows[] = {
        {1.0, {0.2848672f, 0.2602998f, 0.2320127f, 1}},
        {0.0, {0.7121681f, 0.6507496f, 0.5800317f, 1}},
        {0.5, {0.7912979f * 0.63f, 0.7230551f * 0.63f, 0.6444797f * 0.63f, 1}},
    };
    for (const Row& row : rows) {
        const Frame f = frame_block(scene::Camera{}, 1, 1, 0, 0, lit_scene(), row.cover);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(f.area_color[i], row.colour[i], 1e-6) << row.cover << " " << i;
        }
    }
}

TEST(MirroredCamera, ReflectsPositionViewAndUpInTheFloor) {
    const scene::Camera c = camera_at({1, 2, 3}, {0, 0.5, 0});
    // Reflecting y = 2 in the plane y = −0.2 gives −0.2 − 2.2 = −2.4, while x and z are unchanged.
    const MirroredCamera m = mirror_camera(c, raised_floor());
    EXPECT_TRUE(m.above_floor);
    EXPECT_NEAR(m.camera.position.x, 1, 1e-12);
    EXPECT_NEAR(m.camera.position.y, -2.4, 1e-12);
    EXPECT_NEAR(m.camera.position.z, 3, 1e-12);
    const glm::dvec3 f = forward(c), mf = forward(m.camera);
    EXPECT_NEAR(mf.x, f.x, 1e-9);
    EXPECT_NEAR(mf.y, -f.y, 1e-9);
    EXPECT_NEAR(mf.z, f.z, 1e-9);
    // A reflection turns the frame's handedness, so the look-at's up is the mirrored up's
    // projection: its height flips sign.
    EXPECT_LT(up(m.camera).y * up(c).y, 0);
    EXPECT_EQ(m.camera.fov, c.fov);
    EXPECT_EQ(m.camera.aspect, c.aspect);
    // The stored world matrix must equal the mirrored camera's own world() bit for bit.
    const glm::dmat4 world = m.camera.world();
    for (int col = 0; col < 4; ++col) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(m.world[col][r], world[col][r]);
        }
    }
}

TEST(MirroredCamera, MirroredTwiceIsTheOriginal) {
    const scene::Camera cameras[] = {camera_at({1, 2, 3}, {0, 0.5, 0}),
                                     camera_at({1.47, 0.86, 3.94}, {0, 0.5, -0.45}),
                                     camera_at({-2, 0.1, 0.5}, {3, 1, -1})};
    for (const scene::Camera& c : cameras) {
        const MirroredCamera once = mirror_camera(c, raised_floor());
        const MirroredCamera twice = mirror_camera(once.camera, raised_floor());
        EXPECT_NEAR(glm::length(twice.camera.position - c.position), 0, 1e-12);
        EXPECT_NEAR(glm::length(forward(twice.camera) - forward(c)), 0, 1e-9);
        EXPECT_NEAR(glm::length(up(twice.camera) - up(c)), 0, 1e-9);
    }
}

TEST(MirroredCamera, BelowTheFloorIsNotAbove) {
    // A camera exactly on the plane at y = −0.2 counts as above it.
    EXPECT_FALSE(mirror_camera(camera_at({1, -1, 3}, {0, 0.5, 0}), raised_floor()).above_floor);
    EXPECT_TRUE(mirror_camera(camera_at({1, -0.2, 3}, {0, 0.5, 0}), raised_floor()).above_floor);
}

TEST(TargetSizes, RoundHalvesAwayAndNeverGoBelowOne) {
    struct Row {
        float w, h, scale;
        TargetSizes want;
    };
    // Scene size is the window size times the scale, half size is the window size halved
    // regardless of scale, and beam size is half the scene size, each rounded half away from zero
    // and floored at 1; for example 721 × 1.5 = 1081.5 gives 1082, and 900 × 1.75 / 2 = 787.5
    // gives 788.
    const Row rows[] = {
        {1440, 900, 2.0f, {2880, 1800, 720, 450, 1440, 900}},
        {1280, 721, 1.5f, {1920, 1082, 640, 361, 960, 541}},
        {3, 5, 1.0f, {3, 5, 2, 3, 2, 3}},
        {1, 1, 1.0f, {1, 1, 1, 1, 1, 1}},
        {0, -4, 1.0f, {1, 1, 1, 1, 1, 1}},
        {NAN, 10, 1.0f, {1, 10, 1, 5, 1, 5}},
        {1440, 900, 1.75f, {2520, 1575, 720, 450, 1260, 788}},
    };
    for (const Row& r : rows) {
        const TargetSizes s = target_sizes(r.w, r.h, r.scale);
        EXPECT_EQ(s.scene_width, r.want.scene_width) << r.w << "x" << r.h << "@" << r.scale;
        EXPECT_EQ(s.scene_height, r.want.scene_height) << r.w << "x" << r.h << "@" << r.scale;
        EXPECT_EQ(s.half_width, r.want.half_width) << r.w << "x" << r.h;
        EXPECT_EQ(s.half_height, r.want.half_height) << r.w << "x" << r.h;
        EXPECT_EQ(s.beam_width, r.want.beam_width) << r.w << "x" << r.h << "@" << r.scale;
        EXPECT_EQ(s.beam_height, r.want.beam_height) << r.w << "x" << r.h << "@" << r.scale;
    }
    // Extents beyond the 32-bit range clamp to its maximum.
    EXPECT_EQ(target_extent(5e9f), 4294967295u);
    // The count is floor(log2 of the larger side) + 1: 2880 gives 11 + 1 = 12, and 256 gives 9.
    EXPECT_EQ(full_levels(2880, 1800), 12u);
    EXPECT_EQ(full_levels(720, 450), 10u);
    EXPECT_EQ(full_levels(256, 144), 9u);
    EXPECT_EQ(full_levels(1, 1), 1u);
}

}  // namespace
}  // namespace quorvanel::gpu
