#include <korvanta/run.h>

#include <cstdlib>

#include <korvanta/diag.h>
#include <korvanta/options.h>

namespace korvanta {

void run(RunnerConfig config) {
    const char* stats_env = std::getenv("KORVANTA_STATS");
    const RunOptions options = parse_run_options(
        program_args(), stats_env ? std::optional<std::string_view>(stats_env) : std::nullopt);
    apply_run_options(options, config);

    // The window and the headless runs are not built yet: say which mode was chosen.
    switch (options.mode.kind) {
    case RunMode::Capture:
        print_err(format("[korvanta-native] capture to {} at {} s: the headless run is not built yet",
                         options.mode.path, options.at));
        break;
    case RunMode::Bench:
        print_err(format("[korvanta-native] bench of {} frames: the headless run is not built yet",
                         options.mode.frames));
        break;
    case RunMode::Windowed:
        print_err("[korvanta-native] windowed run: the window is not built yet");
        break;
    }
}

}  // namespace korvanta
