// Diagnostics and fatal errors. Diagnostic lines go to standard error whole, one write each, so
// lines from different threads never interleave. A broken invariant is fatal: it names the
// failing thread and the source location, then aborts without unwinding.
// Any thread may call these.
#pragma once

#include <cstddef>
#include <source_location>
#include <string_view>

#include <korvanta/format.h>

namespace korvanta {

// Writes `line` and a newline to standard error.
void print_err(std::string_view line);
// Writes `line` and a newline to standard output and flushes it.
void print_out(std::string_view line);

[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

[[noreturn]] void allocation_failed(std::size_t bytes);

// Names the calling thread: the full name is kept for diagnostics, the system gets the longest
// prefix that fits its 15-byte limit.
void set_thread_name(std::string_view name);
// The full name given to `set_thread_name`; "main" on the main thread, "unnamed" elsewhere.
std::string_view thread_name();
// The longest prefix of `name` of at most `limit` bytes that does not split a UTF-8 sequence.
std::string_view thread_name_prefix(std::string_view name, std::size_t limit = 15);

}  // namespace korvanta

// A broken contract: fatal with the failing condition's message.
#define KORVANTA_CHECK(cond, message)                                                             \
    do {                                                                                          \
        if (!(cond)) [[unlikely]]                                                                 \
            ::korvanta::fatal(message);                                                           \
    } while (0)
