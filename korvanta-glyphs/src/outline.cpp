/*
 * Builds contours point by point as callbacks arrive. move_to opens a contour, line_to and quad_to
 * append a (control, end) pair, curve_to appends one pair per quadratic piece of a cubic, and
 * close adds a line back to the start. Every point goes through append, which drops points that
 * arrive before the first move_to and stops at MAX_POINTS. current and start track the pen, so
 * zero-length segments and needless closing lines are dropped.
 */
#include <glyphs/outline.h>

#include <algorithm>
#include <cmath>

namespace glyphs {

namespace {

// The error of a quadratic standing for a cubic piece of length 1/n is |d|·√3/36 / n³; the
// tolerance is 1/4096 em.
constexpr float CUBIC_ERROR_FACTOR = 0.048112523f;
constexpr float INVERSE_TOLERANCE = 4096.0f;
constexpr int MAX_CUBIC_PIECES = 16;

bool same(Vec2 a, Vec2 b) {
    return a[0] == b[0] && a[1] == b[1];
}

Vec2 cubic_at(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t) {
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
    return {a * p0[0] + b * p1[0] + c * p2[0] + d * p3[0],
            a * p0[1] + b * p1[1] + c * p2[1] + d * p3[1]};
}

Vec2 cubic_slope(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t) {
    const float u = 1.0f - t;
    const float a = 3.0f * u * u, b = 6.0f * u * t, c = 3.0f * t * t;
    return {a * (p1[0] - p0[0]) + b * (p2[0] - p1[0]) + c * (p3[0] - p2[0]),
            a * (p1[1] - p0[1]) + b * (p2[1] - p1[1]) + c * (p3[1] - p2[1])};
}

}  // namespace

int cubic_piece_count(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
    // d is the cubic's third difference, p3 − 3p2 + 3p1 − p0, and the error falls with the cube of
    // the piece count. Example: |d| = 1 em gives 1 · 0.0481 · 4096 ≈ 197, whose cube root is about
    // 5.8, so the cubic becomes 6 pieces.
    const float dx = p3[0] - 3.0f * p2[0] + 3.0f * p1[0] - p0[0];
    const float dy = p3[1] - 3.0f * p2[1] + 3.0f * p1[1] - p0[1];
    const float pieces =
        std::ceil(std::cbrt(std::hypot(dx, dy) * CUBIC_ERROR_FACTOR * INVERSE_TOLERANCE));
    // NaN from a damaged outline fails both comparisons and ends up at one piece.
    if (!(pieces >= 1.0f)) {
        return 1;
    }
    return pieces >= MAX_CUBIC_PIECES ? MAX_CUBIC_PIECES : static_cast<int>(pieces);
}

void OutlineCollector::append(Vec2 p) {
    if (contours.empty()) {
        return;
    }
    // Once set, overflowed_ stays set, and every later point is dropped.
    if (points_ >= MAX_POINTS) {
        overflowed_ = true;
        return;
    }
    contours.back().push_back(p);
    ++points_;
}

void OutlineCollector::move_to(float x, float y) {
    close();
    const Vec2 p{x * scale, y * scale};
    // The pen still moves on overflow, so later segments keep measuring from the right point.
    if (points_ >= MAX_POINTS) {
        overflowed_ = true;
    } else {
        contours.push_back(Contour{p});
        ++points_;
    }
    current = p;
    start = p;
}

void OutlineCollector::line_to(float x, float y) {
    const Vec2 p{x * scale, y * scale};
    if (same(p, current)) {
        return;
    }
    append(p);
    append(p);
    current = p;
}

void OutlineCollector::quad_to(float x1, float y1, float x, float y) {
    const Vec2 c{x1 * scale, y1 * scale};
    const Vec2 p{x * scale, y * scale};
    if (same(current, c) && same(c, p)) {
        return;
    }
    append(c);
    append(p);
    current = p;
}

void OutlineCollector::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
    const Vec2 p0 = current;
    const Vec2 p1{x1 * scale, y1 * scale};
    const Vec2 p2{x2 * scale, y2 * scale};
    const Vec2 p3{x * scale, y * scale};
    const int n = cubic_piece_count(p0, p1, p2, p3);
    for (int i = 1; i <= n; ++i) {
        const float t0 = static_cast<float>(i - 1) / static_cast<float>(n);
        const float t1 = static_cast<float>(i) / static_cast<float>(n);
        const float third = (t1 - t0) / 3.0f;
        const Vec2 s = cubic_at(p0, p1, p2, p3, t0);
        // The last piece ends exactly on p3 rather than on a re-evaluated point, so later same()
        // checks and close compare against the exact end.
        const Vec2 e = i == n ? p3 : cubic_at(p0, p1, p2, p3, t1);
        const Vec2 d0 = cubic_slope(p0, p1, p2, p3, t0);
        const Vec2 d1 = cubic_slope(p0, p1, p2, p3, t1);
        // c1 and c2 are this piece's own cubic control points, taken from the slopes scaled by a
        // third of its parameter span.
        const Vec2 c1{s[0] + d0[0] * third, s[1] + d0[1] * third};
        const Vec2 c2{e[0] - d1[0] * third, e[1] - d1[1] * third};
        // q = (3(c1 + c2) − (s + e)) / 4 is the single quadratic control point that stands in for
        // c1 and c2.
        const Vec2 q{(3.0f * (c1[0] + c2[0]) - (s[0] + e[0])) * 0.25f,
                     (3.0f * (c1[1] + c2[1]) - (s[1] + e[1])) * 0.25f};
        if (same(s, q) && same(q, e)) {
            continue;
        }
        append(q);
        append(e);
        current = e;
    }
}

void OutlineCollector::close() {
    // When the pen already sits on the start, nothing is added, so a contour closed by its own
    // last segment gets no zero-length line.
    if (same(current, start)) {
        return;
    }
    append(start);
    append(start);
    current = start;
}

}  // namespace glyphs
