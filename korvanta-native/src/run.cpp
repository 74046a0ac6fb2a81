#include <korvanta/run.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <korvanta/diag.h>
#include <korvanta/headless.h>
#include <korvanta/links.h>
#include <korvanta/window/window_runner.h>
#include <korvanta/options.h>

namespace korvanta {
namespace {

// The window system and the GPU drivers want a private runtime folder; machines without a login
// session (CI, a bare X server) have none. Ours is /tmp/quorvanel-UID, used only when it is a real
// folder that we own and nobody else can enter.
void ensure_runtime_dir() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir != '\0') {
        return;
    }
    const std::string path = "/tmp/quorvanel-" + std::to_string(getuid());
    mkdir(path.c_str(), 0700);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 077) == 0) {
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
}

// A standard stream that the caller closed would be the number of the next file opened (the X
// connection, a GPU driver's file), and our lines would be written into it. Filled in order, so
// each open takes the number being checked.
void keep_standard_streams_open() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        }
    }
}

}  // namespace

int run(RunnerConfig config) {
    keep_standard_streams_open();
    keep_start_environment();
    ensure_runtime_dir();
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
