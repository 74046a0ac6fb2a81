// The program's run: reads the command line and goes one of three ways: a window, a headless
// bench or a headless capture. Main thread.
#pragma once

#include <korvanta/config.h>

namespace korvanta {

// Returns the process's exit status when the program is done.
int run(RunnerConfig config);

}  // namespace korvanta
