/*
 * Animates a float from `from` to `target`, starting at `start` after a delay, shaped by a cubic
 * Bézier easing curve running from (0,0) to (1,1) with control points taken from `curve`. progress
 * turns a time into a clamped fraction of the scaled duration. ease inverts the curve's x(s) with
 * Newton steps, falling back to bisection. retarget restarts from the current value; a reversal
 * back toward `origin` gets a shortened duration.
 */
#include <korvanta/tween.h>

#include <algorithm>
#include <cmath>

namespace korvanta {
namespace {

struct Progress {
    float p;
    float d;
    float e;
};

Progress progress(const Tween& tw, double t) {
    const float d = tw.duration * tw.time_factor;
    // The delay is scaled by time_factor only when the factor is below 1.
    const float e = static_cast<float>(t - tw.start) - std::min(tw.time_factor, 1.0f) * tw.delay;
    float p;
    if (d > 0) {
        p = std::clamp(e / d, 0.0f, 1.0f);
    } else {
        // A zero duration jumps straight to the end once the delay has passed.
        p = e >= 0 ? 1.0f : 0.0f;
    }
    return {p, d, e};
}

}  // namespace

float Tween::ease(const std::array<float, 4>& curve, float p) {
    if (p <= 0) {
        return 0;
    }
    if (p >= 1) {
        return 1;
    }
    const auto [x1, y1, x2, y2] = curve;
    // When both control points lie on the diagonal, the curve is the identity and no solving is
    // needed.
    if (x1 == y1 && x2 == y2 && !std::isnan(x1) && !std::isnan(x2)) {
        return p;
    }
    auto x_of = [&](float s) {
        const float u = 1 - s;
        return 3 * u * u * s * x1 + 3 * u * s * s * x2 + s * s * s;
    };
    auto y_of = [&](float s) {
        const float u = 1 - s;
        return 3 * u * u * s * y1 + 3 * u * s * s * y2 + s * s * s;
    };
    constexpr float EPS = 1e-6f;

    float s = p;
    bool newton_gave_up = false;
    // Newton iteration on x(s) = p, starting from s = p, for at most 7 steps.
    for (int i = 0; i < 7; ++i) {
        const float err = x_of(s) - p;
        if (std::fabs(err) < EPS) {
            return y_of(s);
        }
        const float u = 1 - s;
        const float slope = 3 * u * u * x1 + 6 * u * s * (x2 - x1) + 3 * s * s * (1 - x2);
        if (std::fabs(slope) < EPS) {
            newton_gave_up = true;
            break;
        }
        s = s - err / slope;
    }
    if (!newton_gave_up && std::fabs(x_of(s) - p) < EPS) {
        return y_of(s);
    }

    // Fallback: bisection narrows [low, high] toward x(s) = p for up to 32 halvings.
    float low = 0;
    float high = 1;
    s = p;
    for (int i = 0; i < 32; ++i) {
        const float x = x_of(s);
        if (std::fabs(x - p) < EPS) {
            break;
        }
        if (p > x) {
            low = s;
        } else {
            high = s;
        }
        s = (low + high) / 2;
    }
    return y_of(s);
}

float Tween::ease(float p) const { return ease(curve, p); }

float Tween::value(double t) const {
    const Progress pr = progress(*this, t);
    return from + (target - from) * ease(pr.p);
}

void Tween::retarget(float new_target, double t) {
    if (new_target == target) {
        return;
    }
    const Progress pr = progress(*this, t);
    const float m = from + (target - from) * ease(pr.p);
    // The animation is over once progress reaches 1, or once the delay has elapsed when the
    // duration is zero.
    const bool over = (pr.p >= 1 && pr.d > 0) || (pr.e >= 0 && pr.d <= 0);
    if (over || from == target) {
        origin = m;
        time_factor = 1;
    } else if (new_target != origin) {  // NaN differs from everything
        origin = m;
        time_factor = 1;
    } else {
        // Reversal: the way back takes only the share of the duration already eased.
        const float eased = ease(pr.p);
        // origin becomes the old target, so retargeting back to it later again counts as a
        // reversal.
        origin = target;
        // With time_factor 1 and eased 0.3, the way back takes 0.3 of the duration. A second
        // reversal at eased 0.5 gives 0.5*0.3+1-0.3 = 0.85.
        time_factor = std::min(std::fabs(eased * time_factor + 1 - time_factor), 1.0f);
    }
    from = m;
    target = new_target;
    start = t;
}

}  // namespace korvanta
