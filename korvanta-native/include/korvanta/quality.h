// The render-scale quality controller: watches frame times, steps the scene's render scale down
// by 0.25 when frames miss the display's refresh interval and back up after a stretch of fast
// frames, never returning within 20 s to a scale that was too slow. The refresh rate is estimated
// from the fastest frames. Times are seconds; the scale is render-target pixels per logical pixel.
// Main thread; `step` runs once per frame with the raw frame time and never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <limits>

namespace korvanta {

// The display rates the budget snaps to, per second.
inline constexpr std::array<float, 12> REFRESH_RATES = {30,  48,  50,  60,  72,  75,
                                                        90,  100, 120, 144, 165, 240};

// The time one frame may take at the display rate nearest to 1 / `fastest_frame` (ties go to the
// lower rate), with 8 % headroom.
float frame_budget(float fastest_frame);

struct QualityController {
    static constexpr std::size_t SAMPLE_COUNT = 120;  // recent frame times for the rate estimate
    static constexpr std::size_t WINDOW_COUNT = 30;   // frame times judged together

    // Bounds from the display scale `scale` (NaN gives 2 and 1); starts at the upper bound.
    // A disabled controller (bench and capture runs) keeps its render scale.
    QualityController(float scale, bool enabled);

    // One frame of `dt` seconds; true when `render_scale` changed and the render targets need
    // rebuilding for it.
    bool step(float dt);

    // New bounds after the output's scale changed or the device was rebuilt: the render scale is
    // clamped into them and measuring starts over.
    void restart(float scale);

    // The most recent frame times, oldest overwritten first.
    std::array<float, SAMPLE_COUNT> samples{};
    std::size_t sample_count = 0;
    std::size_t sample_next = 0;
    std::array<float, WINDOW_COUNT> window{};
    std::size_t window_count = 0;
    std::array<float, SAMPLE_COUNT> sorted{};  // scratch for sorting

    float slow_scale = 0;  // scale at the last step down
    float max_scale = 2;
    float min_scale = 1;
    float render_scale = 2;
    float good_time = 0;  // seconds of frames in fast windows since the last change
    bool enabled = true;
    // Seconds in f64: an f32 sum of frame times stops growing after some days of 60 Hz frames
    // (sooner at higher rates), and the controller would never judge again.
    double clock = 0;  // sum of all frame times seen
    double window_start = 0;  // `clock` when the current window began
    double slow_time = -std::numeric_limits<double>::infinity();  // `clock` at the last step down

private:
    void set_bounds(float scale);
    void start_window();
};

}  // namespace korvanta
