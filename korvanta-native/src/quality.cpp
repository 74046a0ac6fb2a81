#include <korvanta/quality.h>

#include <algorithm>
#include <cmath>

#include <korvanta/frame_size.h>

namespace korvanta {
namespace {

constexpr float SCALE_STEP = 0.25f;
constexpr double IGNORED_START = 1.0;  // seconds at start-up that are never measured
constexpr float LONGEST_FRAME = 0.25f;  // longer frames are stalls, not measured
constexpr double SETTLE_TIME = 1.0;     // after a change, seconds before a window begins
constexpr float GOOD_TIME_TO_RISE = 3.0f;
constexpr double SLOW_SCALE_BLOCK = 20.0;  // seconds before returning to a scale that was slow
constexpr std::size_t JUDGED_COUNT = 28;   // the two slowest frames of a window are ignored

float clamp_scale(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

float frame_budget(float fastest_frame) {
    const float estimate = 1.0f / fastest_frame;
    float rate = REFRESH_RATES[0];
    for (float candidate : REFRESH_RATES) {
        if (std::fabs(candidate - estimate) < std::fabs(rate - estimate)) {
            rate = candidate;
        }
    }
    return (1.0f / rate) * 1.08f;
}

QualityController::QualityController(float scale, bool enabled_) : enabled(enabled_) {
    set_bounds(scale);
    render_scale = max_scale;
}

void QualityController::set_bounds(float scale) {
    max_scale = min_ignoring_nan(scale, 2.0f);
    min_scale = min_ignoring_nan(scale, 1.0f);
}

void QualityController::start_window() {
    window_count = 0;
    window_start = clock;
    good_time = 0;
}

void QualityController::restart(float scale) {
    set_bounds(scale);
    render_scale = clamp_scale(render_scale, min_scale, max_scale);
    start_window();
}

bool QualityController::step(float dt) {
    // A non-finite step would poison the clock for good; no real frame has one.
    if (!std::isfinite(dt)) {
        return false;
    }
    clock += dt;
    if (clock < IGNORED_START || dt > LONGEST_FRAME || dt <= 0 || !enabled) {
        return false;
    }
    samples[sample_next] = dt;
    sample_next = (sample_next + 1) % SAMPLE_COUNT;
    sample_count = std::min(sample_count + 1, SAMPLE_COUNT);

    if (clock - window_start < SETTLE_TIME) {
        return false;
    }
    window[window_count++] = dt;
    if (window_count < WINDOW_COUNT) {
        return false;
    }

    // Summed in f64: in f32, 28 frames of 18.0 ms would average 18.0000048 ms and miss a
    // 60 Hz budget of 18.0000011 ms that they meet.
    double total = 0;
    for (float v : window) {
        total += v;
    }
    std::copy(window.begin(), window.end(), sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + WINDOW_COUNT);
    double judged = 0;
    for (std::size_t i = 0; i < JUDGED_COUNT; ++i) {
        judged += sorted[i];
    }
    const auto mean = static_cast<float>(judged / static_cast<double>(JUDGED_COUNT));
    window_count = 0;

    // The fastest 5 % of recent frames stand for the display's refresh interval.
    std::copy(samples.begin(), samples.begin() + sample_count, sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + sample_count);
    const float budget = frame_budget(sorted[sample_count / 20]);

    const float before = render_scale;
    if (mean > budget) {
        if (render_scale > min_scale) {
            slow_scale = render_scale;
            slow_time = clock;
            render_scale = clamp_scale(render_scale - SCALE_STEP, min_scale, max_scale);
            start_window();
        }
    } else {
        good_time += static_cast<float>(total);
        const float candidate = std::min(render_scale + SCALE_STEP, max_scale);
        const bool blocked = candidate >= slow_scale && clock - slow_time < SLOW_SCALE_BLOCK;
        if (good_time >= GOOD_TIME_TO_RISE && candidate > render_scale && !blocked) {
            render_scale = clamp_scale(candidate, min_scale, max_scale);
            start_window();
        }
    }
    return render_scale != before;
}

}  // namespace korvanta
