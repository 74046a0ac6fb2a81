#include <korvanta/run.h>

#include <chrono>
#include <cstdlib>

#include <korvanta/diag.h>
#include <korvanta/headless.h>
#include <korvanta/window/window_runner.h>
#include <korvanta/options.h>

namespace korvanta {

int run(RunnerConfig config) {
    const char* stats_env = std::getenv("KORVANTA_STATS");
    const RunOptions options = parse_run_options(
        program_args(), stats_env ? std::optional<std::string_view>(stats_env) : std::nullopt);
    apply_run_options(options, config);

    if (options.mode.kind != RunMode::Windowed) {
        return run_headless(config, options);
    }
    return run_windowed(std::move(config), options, std::chrono::steady_clock::now());
}

}  // namespace korvanta
