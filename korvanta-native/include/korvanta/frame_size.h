// The output size of a run: logical size, render-target pixels, render scale and the chrome's
// root size. Computed from the window, or headless from the command line. Main thread.
#pragma once

#include <cstdint>

namespace korvanta {

struct RunnerConfig;

struct FrameSize {
    float logical_width = 0;
    float logical_height = 0;
    std::uint32_t width = 1;   // render-target pixels, at least 1
    std::uint32_t height = 1;
    float scale = 1;           // render-target pixels per logical pixel
    float root_size = 16;

    // A logical size drawn at `requested_scale`, capped by the configuration's render-scale cap.
    static FrameSize make(float logical_width, float logical_height, float requested_scale,
                          const RunnerConfig& config);

    bool operator==(const FrameSize&) const = default;
};

// The smaller of the two, where NaN yields the other value.
float min_ignoring_nan(float a, float b);

// round(logical x scale), halves away from zero, saturated to u32 and raised to at least 1.
std::uint32_t pixel_extent(float logical, float scale);

}  // namespace korvanta
