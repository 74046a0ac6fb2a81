/*
 * Derives a frame's pixel size from its logical size and a requested scale, capped by the
 * configured maximum, and works out the root size for its width.
 */
#include <korvanta/frame_size.h>

#include <algorithm>
#include <cmath>

#include <korvanta/config.h>
#include <korvanta/numeric.h>

namespace korvanta {

// fmin returns the other operand when one is NaN, so a NaN request falls to the cap.
float min_ignoring_nan(float a, float b) { return std::fmin(a, b); }

std::uint32_t pixel_extent(float logical, float scale) {
    // Rounds with saturation and never goes below one pixel.
    return std::max<std::uint32_t>(round_saturate<std::uint32_t>(logical * scale), 1);
}

FrameSize FrameSize::make(float logical_width, float logical_height, float requested_scale,
                          const RunnerConfig& config) {
    FrameSize s;
    s.logical_width = logical_width;
    s.logical_height = logical_height;
    s.root_size = korvanta::root_size(config.root_size_rule, logical_width);
    s.scale = config.max_render_scale ? min_ignoring_nan(requested_scale, *config.max_render_scale)
                                      : requested_scale;
    s.width = pixel_extent(logical_width, s.scale);
    s.height = pixel_extent(logical_height, s.scale);
    return s;
}

}  // namespace korvanta
