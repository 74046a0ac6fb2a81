// The headless run: a bench or a capture into an offscreen texture on a synthetic clock.
// Main thread.
#pragma once

#include <korvanta/config.h>
#include <korvanta/options.h>

namespace korvanta {

// Gives the process's exit status: 0, or 1 when there is no usable GPU.
int run_headless(const RunnerConfig& config, const RunOptions& options);

}  // namespace korvanta
