#include <korvanta/run.h>

#include <cstdlib>

#include <korvanta/diag.h>
#include <korvanta/headless.h>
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
    // The window is not built yet: say so.
    print_err("[korvanta-native] windowed run: the window is not built yet");
    return 0;
}

}  // namespace korvanta
