// Collects one glyph outline from a font reader's drawing callbacks as quadratic curves in em
// units (y up). Lines become quadratics whose control point is their end point; cubics are split
// into at most 16 quadratics. Main thread; one collector per glyph.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace glyphs {

using Vec2 = std::array<float, 2>;

// A contour is its start point followed by (control, end) pairs: m segments, 2m + 1 points.
using Contour = std::vector<Vec2>;

class OutlineCollector {
public:
    // Every incoming coordinate is multiplied by `scale` (1 / units-per-em for em units).
    explicit OutlineCollector(float scale = 1.0f) : scale(scale) {}

    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float x1, float y1, float x, float y);
    void curve_to(float x1, float y1, float x2, float y2, float x, float y);
    void close();

    // The number of points stored so far over all contours.
    std::size_t point_count() const { return points_; }
    // True once a damaged outline went past `MAX_POINTS`; later points were not stored.
    bool overflowed() const { return overflowed_; }

    // More points than any text glyph has; a damaged font can stream far more.
    static constexpr std::size_t MAX_POINTS = 1u << 14;

    std::vector<Contour> contours;
    Vec2 current{0, 0};
    Vec2 start{0, 0};
    float scale;

private:
    void append(Vec2 p);

    std::size_t points_ = 0;
    bool overflowed_ = false;
};

// The number of quadratics that stand for the cubic p0..p3 within 1/4096 em: 1 to 16.
int cubic_piece_count(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3);

}  // namespace glyphs
