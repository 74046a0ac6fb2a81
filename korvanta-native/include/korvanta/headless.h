// The headless run: a bench or a capture into an offscreen texture on a synthetic clock.
// Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <korvanta/config.h>
#include <korvanta/frame_size.h>
#include <korvanta/options.h>

namespace korvanta {

struct HeadlessSchedule {
    std::uint64_t total = 0;         // frames to run, warm-up included
    std::uint64_t warmup_index = 0;  // the frame at which measuring starts; never in a capture
};

HeadlessSchedule headless_schedule(const RunOptions& options);

// The synthetic pointer of frame i of `total` at frame time t: a straight move, an orbit or a
// resting point, the first that the options ask for; none without any.
std::optional<std::array<float, 2>> synthetic_pointer(const RunOptions& options, std::uint64_t i,
                                                      std::uint64_t total, double t);

// Why a run can't have `size` on a GPU whose textures have at most `limit` pixels a side: pixels
// beyond the limit, or a logical side, which sizes the half-resolution targets whatever the
// scale, that isn't a number from 0 to the limit. None when it can.
std::optional<std::string> refused_size(const FrameSize& size, std::uint32_t limit);

// Gives the process's exit status: 0, or 1 when there is no usable GPU (the OpenGL ES fallback
// can't draw the scene), the size doesn't fit it, the capture can't be written, the reference
// picture doesn't open, or the GPU reported errors during the run.
int run_headless(const RunnerConfig& config, const RunOptions& options);

}  // namespace korvanta
