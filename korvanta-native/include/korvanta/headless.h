// The headless run: a bench or a capture into an offscreen texture on a synthetic clock.
// Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <korvanta/config.h>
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

// Gives the process's exit status: 0, or 1 when there is no usable GPU, the capture can't be
// written or the reference picture doesn't open.
int run_headless(const RunnerConfig& config, const RunOptions& options);

}  // namespace korvanta
