#include <korvanta/links.h>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <korvanta/diag.h>
#include <korvanta/format.h>

namespace korvanta {
namespace {

std::string error_text(int err) {
    char buf[256];
    return strerror_r(err, buf, sizeof buf);  // the GNU form returns the text
}

void wait_for_child(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void* reap_child(void* arg) {
    wait_for_child(static_cast<pid_t>(reinterpret_cast<std::intptr_t>(arg)));
    return nullptr;
}

// Closes the descriptors it was given at the end of a scope.
struct FdCloser {
    int fds[2] = {-1, -1};
    ~FdCloser() {
        for (int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

// The environment as the program found it; children get this one, not the variables that the
// program set for its own libraries since.
struct StartEnvironment {
    std::vector<std::string> entries;
    std::vector<char*> pointers;
    bool kept = false;
};

StartEnvironment& start_environment() {
    static StartEnvironment env;
    return env;
}

char** child_environment() {
    StartEnvironment& env = start_environment();
    return env.kept ? env.pointers.data() : environ;
}

}  // namespace

void keep_start_environment() {
    StartEnvironment& env = start_environment();
    if (env.kept) {
        return;
    }
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        env.entries.emplace_back(*e);
    }
    for (std::string& entry : env.entries) {
        env.pointers.push_back(entry.data());
    }
    env.pointers.push_back(nullptr);
    env.kept = true;
}

void open_url(std::string_view url) {
    // An argument can't carry a NUL byte: refuse it rather than open a shortened link.
    if (url.find('\0') != std::string_view::npos) {
        print_err(format("[korvanta-native] couldn't open {}: {}", url, error_text(EINVAL)));
        return;
    }
    std::string arg(url);
    char program[] = "xdg-open";
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program, nullptr, nullptr, argv, child_environment());
    if (err != 0) {
        print_err(format("[korvanta-native] couldn't open {}: {}", url, error_text(err)));
        return;
    }
    // The caller never waits; this thread does, so the finished child doesn't stay a zombie.
    pthread_attr_t attr;
    pthread_t thread;
    int rc = pthread_attr_init(&attr);
    if (rc == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        rc = pthread_create(&thread, &attr, reap_child,
                            reinterpret_cast<void*>(static_cast<std::intptr_t>(pid)));
        pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        fatal("failed to spawn thread");
    }
}

bool query_reduced_motion() {
    FdCloser pipe_fds;
    // Close-on-exec, so that children started meanwhile on other threads (a browser from
    // `open_url`) don't keep the pipe open and stall the read below.
    if (pipe2(pipe_fds.fds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    // Standard error is not looked at: it goes nowhere rather than to our own.
    bool ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                 posix_spawn_file_actions_adddup2(&actions, pipe_fds.fds[1], 1) == 0 &&
                 posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
    pid_t pid = 0;
    if (ready) {
        char program[] = "gsettings";
        char get[] = "get";
        char schema[] = "org.gnome.desktop.interface";
        char key[] = "enable-animations";
        char* argv[] = {program, get, schema, key, nullptr};
        ready = posix_spawnp(&pid, program, &actions, nullptr, argv, child_environment()) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (!ready) {
        return false;
    }
    close(pipe_fds.fds[1]);
    pipe_fds.fds[1] = -1;

    // Only the first five bytes matter, but the pipe is drained so the child never blocks.
    char head[5];
    std::size_t head_len = 0;
    char buf[256];
    for (;;) {
        const ssize_t n = read(pipe_fds.fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (ssize_t i = 0; i < n && head_len < sizeof head; ++i) {
            head[head_len++] = buf[i];
        }
    }
    wait_for_child(pid);
    return head_len == sizeof head && std::memcmp(head, "false", sizeof head) == 0;
}

}  // namespace korvanta
