#include <korvanta/diag.h>

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace korvanta {
namespace {

// The full name; the system's copy is cut to 15 bytes.
thread_local std::string t_thread_name;
const pid_t g_main_pid = getpid();

void write_all(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void write_line(int fd, std::string_view line) noexcept {
    // One write per line keeps lines from different threads whole. Small lines avoid the heap so
    // that the allocation-failure path can use this too.
    char buf[512];
    if (line.size() < sizeof buf) {
        line.copy(buf, line.size());
        buf[line.size()] = '\n';
        write_all(fd, std::string_view(buf, line.size() + 1));
        return;
    }
    write_all(fd, line);
    write_all(fd, "\n");
}

}  // namespace

void print_err(std::string_view line) { write_line(STDERR_FILENO, line); }

void print_out(std::string_view line) {
    std::fflush(stdout);
    write_line(STDOUT_FILENO, line);
}

std::string_view thread_name_prefix(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) {
        return name;
    }
    std::size_t n = limit;
    // Back off continuation bytes so that a multi-byte character is never split.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
        --n;
    }
    return name.substr(0, n);
}

void set_thread_name(std::string_view name) {
    t_thread_name.assign(name);
    const std::string prefix(thread_name_prefix(name));
    pthread_setname_np(pthread_self(), prefix.c_str());
}

std::string_view thread_name() {
    if (!t_thread_name.empty()) {
        return t_thread_name;
    }
    return gettid() == g_main_pid ? "main" : "unnamed";
}

void fatal(std::string_view message, std::source_location where) {
    std::string line = "thread '";
    line += thread_name();
    line += "' failed at ";
    line += where.file_name();
    line += ':';
    line += std::to_string(where.line());
    line += ": ";
    line += message;
    print_err(line);
    std::abort();
}

void allocation_failed(std::size_t bytes) {
    // No heap here: the heap is what just failed.
    char buf[96];
    int n = std::snprintf(buf, sizeof buf, "memory allocation of %zu bytes failed", bytes);
    write_line(STDERR_FILENO, std::string_view(buf, n > 0 ? static_cast<std::size_t>(n) : 0));
    std::abort();
}

}  // namespace korvanta
