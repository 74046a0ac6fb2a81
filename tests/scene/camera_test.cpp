/*
 * Tests of the scene camera's math: the perspective matrix and its zero-to-one depth range, the
 * view as the inverse of the world matrix, look_at's quaternions including the cases where the
 * view direction is parallel to up, recovering a quaternion from a rotation basis, and
 * unprojecting points given in normalized device coordinates. Quaternions are dvec4 with w last,
 * so the identity is (0, 0, 0, 1), and an unrotated camera looks along -z. The unprojection tests
 * rely on the default Camera having a 22 degree field of view, near 0.1 and far 20.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "scene/camera.h"
#include "scene/tower.h"

namespace scene {
namespace {

void expect_vec_near(const glm::dvec3& a, const glm::dvec3& b, double tol, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " component " << i;
}

TEST(CameraProjection, MatchesTheReferenceEntries) {
    Camera c;
    c.fov = 22.0;
    c.aspect = 1.6;
    c.near = 0.1;
    c.far = 20.0;
    glm::dmat4 p = c.projection();  // p[column][row]
    EXPECT_NEAR(p[0][0], 3.2153, 1e-4);
    EXPECT_NEAR(p[1][1], 5.1446, 1e-4);
    EXPECT_NEAR(p[2][2], -1.005025, 1e-6);
    EXPECT_NEAR(p[3][2], -0.100503, 1e-6);
    EXPECT_EQ(p[2][3], -1.0);
    EXPECT_EQ(p[3][3], 0.0);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            // Only the diagonal's first three entries and the two depth entries may be non-zero.
            bool used = (col == row && col < 3) || (col == 3 && row == 2) || (col == 2 && row == 3);
            if (!used) {
                EXPECT_EQ(p[col][row], 0.0) << "(" << row << ", " << col << ")";
            }
        }
}

TEST(CameraProjection, NearMapsToZeroDepthAndFarToOne) {
    Camera c;
    glm::dmat4 p = c.projection();
    // Points on the view axis at -near and -far map to depths 0 and 1 after the divide by w.
    glm::dvec4 n = p * glm::dvec4(0, 0, -c.near, 1);
    glm::dvec4 f = p * glm::dvec4(0, 0, -c.far, 1);
    EXPECT_NEAR(n.z / n.w, 0.0, 1e-12);
    EXPECT_NEAR(f.z / f.w, 1.0, 1e-12);
}

TEST(CameraView, IsTheInverseOfTheWorldMatrix) {
    Camera c;
    c.orientation = glm::normalize(glm::dvec4(0.3, -0.5, 0.2, 0.8));
    c.position = {1.5, -2.0, 7.25};
    glm::dmat4 id = c.view() * c.world();
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(id[col][row], col == row ? 1.0 : 0.0, 1e-12);
}

TEST(LookAt, EyeOnTheTargetLooksAlongMinusZ) {
    // An eye sitting on its target has no direction to look along; the result is the identity
    // rather than NaN.
    glm::dvec4 q = look_at({2, 3, 4}, {2, 3, 4}, {0, 1, 0});
    EXPECT_EQ(q, glm::dvec4(0, 0, 0, 1));
}

TEST(LookAt, EyeStraightAboveStaysFiniteAndLooksDown) {
    glm::dvec4 q = look_at({0, 5, 0}, {0, 0, 0}, {0, 1, 0});
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(std::isfinite(q[i]));
    EXPECT_NEAR(glm::length(q), 1.0, 1e-12);
    // Rotating -z by the quaternion gives the camera's forward direction.
    glm::dvec3 forward = rotate(q, {0, 0, -1});
    expect_vec_near(forward, {0, -1, 0}, 1e-3, "forward");
    EXPECT_GT(forward.z, -1.0);  // nudged by the tiny z offset, not along x
    EXPECT_NEAR(forward.x, 0.0, 1e-15);
}

TEST(LookAt, UpAlongZNudgesAlongX) {
    // The view direction is parallel to up = +z: the nudge goes to x instead.
    glm::dvec4 q = look_at({0, 0, 3}, {0, 0, 0}, {0, 0, 1});
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(std::isfinite(q[i]));
    glm::dvec3 forward = rotate(q, {0, 0, -1});
    expect_vec_near(forward, {0, 0, -1}, 1e-3, "forward");
    EXPECT_LT(forward.x, 0.0);
    EXPECT_NEAR(forward.y, 0.0, 1e-15);
}

TEST(LookAt, PointsTheCameraAtTheTargetWithUpKeptUp) {
    struct Case {
        glm::dvec3 eye, target;
    } cases[] = {
        {{0, 0, 5}, {0, 0, 0}},       {{5, 0, 0}, {0, 0, 0}},    {{-3, 1, -2}, {0.5, 0.2, 1}},
        {{0, 1.2, -6}, {0, 0.8, 0}},  {{1, -4, 0.5}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        glm::dvec4 q = look_at(c.eye, c.target, {0, 1, 0});
        EXPECT_NEAR(glm::length(q), 1.0, 1e-12);
        expect_vec_near(rotate(q, {0, 0, -1}), glm::normalize(c.target - c.eye), 1e-12, "forward");
        glm::dvec3 right = rotate(q, {1, 0, 0});
        // A zero y on the right vector means the camera has no roll, and a positive y on the up
        // vector means it is not upside down.
        EXPECT_NEAR(right.y, 0.0, 1e-12);  // no roll
        EXPECT_GT(rotate(q, {0, 1, 0}).y, 0.0);
    }
}

// The four axis-aligned quaternions each make a different component the largest, so together they
// reach every branch of the recovery.
TEST(QuaternionFromBasis, EveryBranchRoundTripsThroughTheRotationMatrix) {
    const glm::dvec4 cases[] = {
        {0, 0, 0, 1},                                 // w-dominant
        {1, 0, 0, 0},                                 // x-dominant
        {0, 1, 0, 0},                                 // y-dominant
        {0, 0, 1, 0},                                 // z-dominant
        glm::normalize(glm::dvec4(0.9, 0.1, -0.2, 0.3)),
        glm::normalize(glm::dvec4(-0.1, 0.8, 0.3, 0.2)),
        glm::normalize(glm::dvec4(0.2, -0.3, 0.9, -0.1)),
        glm::normalize(glm::dvec4(0.1, 0.2, 0.3, 0.9)),
    };
    for (const glm::dvec4& q : cases) {
        glm::dmat4 m = rotation(q);
        glm::dvec4 back = quaternion_from_basis(glm::dvec3(m[0]), glm::dvec3(m[1]), glm::dvec3(m[2]));
        // q and -q give the same rotation, so the recovered quaternion is flipped onto q's side
        // before comparing.
        double sign = glm::dot(back, q) < 0 ? -1.0 : 1.0;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(sign * back[i], q[i], 1e-12) << i;
    }
}

TEST(CameraUnproject, ScreenCentreAtDepthZeroIsTheNearPlaneCentre) {
    Camera c;
    c.aspect = 1.6;
    c.position = {0.5, 1.0, 6.0};
    c.orientation = look_at(c.position, {0, 0.2, 0}, {0, 1, 0});
    glm::dvec3 forward = glm::normalize(glm::dvec3(0, 0.2, 0) - c.position);
    // Depth 0 at the screen centre is the near plane's centre, 0.1 along forward; depth 1 is the
    // far plane's, 20 along.
    expect_vec_near(c.unproject({0, 0, 0}), c.position + 0.1 * forward, 1e-12, "near centre");
    expect_vec_near(c.unproject({0, 0, 1}), c.position + 20.0 * forward, 1e-9, "far centre");
}

TEST(CameraUnproject, CornerOfTheNearPlane) {
    Camera c;
    c.aspect = 2.0;
    // Half the 22 degree field of view: tan(11 degrees) is about 0.19438, so at the near plane of
    // 0.1 the half-height is about 0.01944 and, at aspect 2, the half-width about 0.03888.
    double t = std::tan(11.0 * 3.14159265358979323846 / 180.0);
    expect_vec_near(c.unproject({1, 1, 0}), {0.1 * 2.0 * t, 0.1 * t, -0.1}, 1e-12, "corner");
    expect_vec_near(c.unproject({-1, -1, 0}), {-0.1 * 2.0 * t, -0.1 * t, -0.1}, 1e-12, "corner");
}

}  // namespace
}  // namespace scene
