// The command line. Options match by exact name; a value option takes the next argument as it
// stands; the first occurrence decides; a malformed value counts as not given; unknown arguments
// are ignored. Main thread, except `program_args`, which any thread may call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

struct RunnerConfig;

// The process arguments, program path first; collected once, on first use.
const std::vector<std::string>& program_args();

// Number syntax shared by the options.
std::optional<std::uint32_t> parse_u32(std::string_view s);
std::optional<double> parse_f64(std::string_view s);
std::optional<float> parse_f32(std::string_view s);
// Removes leading and trailing Unicode white space.
std::string_view trim_space(std::string_view s);
bool is_valid_utf8(std::string_view s);

// Lookups over one argument list.
class Args {
public:
    explicit Args(std::span<const std::string> args) : args_(args) {}

    bool flag(std::string_view name) const;
    // The argument after the first occurrence of `name` that has one.
    std::optional<std::string_view> value(std::string_view name) const;
    std::optional<std::uint32_t> u32(std::string_view name) const;
    std::optional<double> number(std::string_view name) const;
    std::optional<std::array<float, 2>> pair(std::string_view name, char separator) const;

private:
    std::span<const std::string> args_;
};

// The same lookups over `program_args`.
std::optional<std::uint32_t> option_u32(std::string_view name);
std::optional<double> option_number(std::string_view name);
std::optional<std::array<float, 2>> option_pair(std::string_view name, char separator);

// The numbers of a ","-separated list; pieces that don't parse are skipped.
class NumberListIter {
public:
    explicit NumberListIter(std::string_view list) : rest_(list), done_(false) {}
    std::optional<float> next();

private:
    std::string_view rest_;
    bool done_;
};

struct RunMode {
    enum Kind : std::uint8_t { Windowed, Bench, Capture };
    Kind kind = Windowed;
    std::uint32_t frames = 0;  // Bench: measured frames
    std::string path;          // Capture: the PNG file to write
};

struct RunOptions {
    RunMode mode;
    double at = 2.0;
    std::uint32_t warmup = 60;
    double fps = 60;
    float width = 1440;
    float height = 900;
    float scale = 2.0f;
    std::optional<std::array<float, 4>> pointer_move;
    bool orbit = false;
    std::optional<std::array<float, 2>> pointer;
    std::optional<std::string> compare;
    double tolerance = 2.0;
    std::optional<std::string> json;
    std::optional<std::uint32_t> latency;
    std::optional<std::string> present;
    bool fullscreen = false;
    bool reduced_motion = false;
    bool stats = false;
};

// Reads the options from `args`; `stats_env` is the value of KORVANTA_STATS, if set.
RunOptions parse_run_options(std::span<const std::string> args,
                             std::optional<std::string_view> stats_env);

// Folds "--present" and "--latency" into the configuration.
void apply_run_options(const RunOptions& options, RunnerConfig& config);

}  // namespace korvanta
