#include <glyphs/outline.h>

#include <cmath>

#include <gtest/gtest.h>

namespace glyphs {
namespace {

TEST(OutlineCollector, StoresLinesAsQuadraticsInScaledUnits) {
    OutlineCollector c(0.5f);
    c.move_to(0, 0);
    c.line_to(4, 0);
    c.quad_to(4, 4, 0, 4);
    c.close();
    ASSERT_EQ(c.contours.size(), 1u);
    // Start, then (control, end) per segment; the line's control point is its end point and
    // the closing line back to the start is stored the same way.
    const std::vector<Vec2> expected{{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {0, 0}};
    EXPECT_EQ(c.contours[0], expected);
    EXPECT_EQ(c.current, (Vec2{0, 0}));
}

TEST(OutlineCollector, DropsDegenerateSegmentsAndPointsBeforeTheFirstMove) {
    OutlineCollector c;
    c.line_to(5, 5);  // no contour yet: only the current point moves
    c.quad_to(6, 6, 7, 7);
    EXPECT_TRUE(c.contours.empty());
    EXPECT_EQ(c.current, (Vec2{7, 7}));

    c.move_to(1, 1);
    c.line_to(1, 1);        // zero length
    c.quad_to(1, 1, 1, 1);  // a point
    c.curve_to(1, 1, 1, 1, 1, 1);
    ASSERT_EQ(c.contours.size(), 1u);
    EXPECT_EQ(c.contours[0].size(), 1u);
}

TEST(OutlineCollector, MoveClosesAnOpenContour) {
    OutlineCollector c;
    c.move_to(0, 0);
    c.line_to(1, 0);
    c.line_to(1, 1);
    c.move_to(5, 5);
    ASSERT_EQ(c.contours.size(), 2u);
    EXPECT_EQ(c.contours[0].back(), (Vec2{0, 0}));
    EXPECT_EQ(c.contours[0].size(), 7u);
    EXPECT_EQ(c.contours[1], (std::vector<Vec2>{{5, 5}}));
    EXPECT_EQ(c.start, (Vec2{5, 5}));
}

struct CubicCase {
    const char* name;
    Vec2 p0, p1, p2, p3;
    int pieces;  // ceil(cbrt(|p3 - 3 p2 + 3 p1 - p0| * sqrt(3)/36 * 4096)), clamped to 1..16
};

class CubicPieces : public ::testing::TestWithParam<CubicCase> {};

TEST_P(CubicPieces, CountFollowsTheErrorBound) {
    const CubicCase& k = GetParam();
    EXPECT_EQ(cubic_piece_count(k.p0, k.p1, k.p2, k.p3), k.pieces);
}

// |d| = 2 gives cbrt(394.15) = 7.33; |d| = 0.001 gives cbrt(0.197) = 0.58; |d| = 60 gives 22.
INSTANTIATE_TEST_SUITE_P(
    Cubics, CubicPieces,
    ::testing::Values(
        CubicCase{"arch", {0, 0}, {0, 1}, {1, 1}, {1, 0}, 8},
        CubicCase{"almost_straight", {0, 0}, {0.333f, 0.0005f}, {0.667f, 0.0005f}, {1, 0}, 1},
        CubicCase{"straight", {0, 0}, {1, 1}, {2, 2}, {3, 3}, 1},
        CubicCase{"loop", {0, 0}, {10, 10}, {-10, 10}, {0, 0}, 16}),
    [](const auto& info) { return std::string(info.param.name); });

Vec2 cubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, double t) {
    const double u = 1 - t;
    Vec2 r;
    for (int i = 0; i < 2; ++i) {
        r[i] = static_cast<float>(u * u * u * p0[i] + 3 * u * u * t * p1[i] +
                                  3 * u * t * t * p2[i] + t * t * t * p3[i]);
    }
    return r;
}

TEST(OutlineCollector, SplitCubicStaysWithinTheTolerance) {
    const Vec2 p0{0, 0}, p1{0, 1}, p2{1, 1}, p3{1, 0};
    OutlineCollector c;
    c.move_to(p0[0], p0[1]);
    c.curve_to(p1[0], p1[1], p2[0], p2[1], p3[0], p3[1]);
    ASSERT_EQ(c.contours.size(), 1u);
    const auto& pts = c.contours[0];
    const int n = 8;
    ASSERT_EQ(pts.size(), 2u * n + 1);
    EXPECT_EQ(pts.back(), p3);
    for (int i = 0; i < n; ++i) {
        // Piece i spans t in [i/n, (i+1)/n]; compare a few points of each quadratic with the
        // cubic at the same parameter.
        for (const double s : {0.25, 0.5, 0.75}) {
            const Vec2 a = pts[2 * i], b = pts[2 * i + 1], e = pts[2 * i + 2];
            Vec2 q;
            for (int k = 0; k < 2; ++k) {
                q[k] = static_cast<float>((1 - s) * (1 - s) * a[k] + 2 * (1 - s) * s * b[k] +
                                          s * s * e[k]);
            }
            const Vec2 exact = cubic(p0, p1, p2, p3, (i + s) / n);
            EXPECT_LE(std::hypot(q[0] - exact[0], q[1] - exact[1]), 1.0 / 4096) << i << " " << s;
        }
    }
}

TEST(OutlineCollector, StopsStoringPastItsPointBound) {
    OutlineCollector c;
    for (int i = 0; i < 100000; ++i) {
        c.move_to(static_cast<float>(i), 0);
        c.line_to(static_cast<float>(i), 1);
    }
    EXPECT_TRUE(c.overflowed());
    EXPECT_LE(c.point_count(), OutlineCollector::MAX_POINTS);
    std::size_t stored = 0;
    for (const auto& contour : c.contours) {
        stored += contour.size();
    }
    EXPECT_EQ(stored, c.point_count());
}

}  // namespace
}  // namespace glyphs
