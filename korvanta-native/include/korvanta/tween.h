// A scalar that eases toward a target along a cubic Bezier curve, in the manner of a CSS
// transition, and can be retargeted at any moment without jumping. Main thread.
#pragma once

#include <array>

namespace korvanta {

struct Tween {
    std::array<float, 4> curve{0, 0, 1, 1};  // x1, y1, x2, y2 of a Bezier from (0, 0) to (1, 1)
    double start = 0;                        // frame time at which the current leg began
    float delay = 0;                         // seconds before the value moves, scaled by time_factor
    float duration = 0;                      // seconds a full leg lasts
    float from = 0;
    float origin = 0;       // where the current leg came from, for a reversal
    float time_factor = 1;  // share of duration (and delay) the current leg takes
    float target = 0;

    float value(double t) const;
    void retarget(float new_target, double t);
    float ease(float p) const;

    // The curve easing of progress p, for any curve.
    static float ease(const std::array<float, 4>& curve, float p);
};

}  // namespace korvanta
