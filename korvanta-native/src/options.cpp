/*
 * Reads the program's command line and turns its options into run settings. The arguments are
 * captured at start-up through .init_array, or read from /proc/self/cmdline if that never ran,
 * checked to be UTF-8 and cached by program_args. Args finds flags and name-value pairs, where the
 * value is the argument after the name. The number parsers accept only strict decimal text, and
 * trim_space strips Unicode white space. parse_run_options builds a RunOptions from the arguments,
 * and apply_run_options copies its present mode and latency into a RunnerConfig.
 */
#include <korvanta/options.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <korvanta/config.h>
#include <korvanta/diag.h>

namespace korvanta {
namespace {

// glibc hands argc and argv to the functions of .init_array; this keeps them for program_args.
int g_argc = 0;
// Stays null if the .init_array entry below was never called, which sends collect_args to its
// fallback.
char** g_argv = nullptr;

// The third parameter, the environment, is not used.
void capture_args(int argc, char** argv, char**) {
    g_argc = argc;
    g_argv = argv;
}

// Placing this pointer in .init_array makes the loader call capture_args before main; gnu::used
// keeps the otherwise unreferenced variable from being dropped.
[[gnu::section(".init_array"), gnu::used]] void (*const g_capture_args)(int, char**, char**) =
    capture_args;

std::vector<std::string> collect_args() {
    std::vector<std::string> args;
    if (g_argv != nullptr) {
        // Stop at a null entry too: a test framework may have removed arguments in place.
        for (int i = 0; i < g_argc && g_argv[i] != nullptr; ++i) {
            args.emplace_back(g_argv[i]);
        }
    } else {
        // Fallback: the kernel's copy of the command line, one NUL-terminated argument after
        // another.
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t at = 0;
        while (at < all.size()) {
            const std::size_t end = all.find('\0', at);
            // Example: "a\0bc\0" gives "a" and "bc". The trailing NUL makes at equal the size, so
            // no empty entry follows. A final piece with no NUL runs to the end.
            args.push_back(all.substr(at, end - at));
            at = end == std::string::npos ? all.size() : end + 1;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!is_valid_utf8(args[i])) {
            // A single non-UTF-8 argument stops the program, naming its index.
            fatal(format("the command-line argument {} can't be converted to UTF-8", i));
        }
    }
    return args;
}

// Decodes one UTF-8 character at the front of s, or none.
struct Decoded {
    char32_t c;
    std::size_t len;
};

// Returns nullopt for empty input, a bad lead byte, a truncated sequence, a bad continuation byte
// or a value that is not a scalar.
std::optional<Decoded> decode_front(std::string_view s) {
    if (s.empty()) {
        return std::nullopt;
    }
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len;
    char32_t c;
    if (b0 < 0x80) {
        return Decoded{b0, 1};
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
    } else {
        return std::nullopt;
    }
    if (s.size() < len) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Example: C3 A9 starts with c = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{c, len};
}

// The White_Space property of Unicode.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool iequals(std::string_view a, std::string_view b) {
    // Compares byte by byte with tolower, so only single-byte letters fold.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Optional sign, then inf, infinity, nan (any case) or digits with an optional point and an
// optional exponent.
bool is_decimal(std::string_view s) {
    // is_decimal accepts a sign, then one of the three words or digits with an optional point and
    // an optional exponent.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        s.remove_prefix(1);
    }
    if (iequals(s, "inf") || iequals(s, "infinity") || iequals(s, "nan")) {
        return true;
    }
    // Consumes the run of digits at the front of s and returns its length, so the checks below
    // read on from there.
    auto digits = [&s] {
        std::size_t n = 0;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9') {
            ++n;
        }
        s.remove_prefix(n);
        return n;
    };
    std::size_t mantissa = digits();
    if (!s.empty() && s[0] == '.') {
        s.remove_prefix(1);
        mantissa += digits();
    }
    // A point with no digits on either side, such as "." or ".e5", is not a number.
    if (mantissa == 0) {
        return false;
    }
    if (!s.empty() && (s[0] == 'e' || s[0] == 'E')) {
        s.remove_prefix(1);
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
            s.remove_prefix(1);
        }
        if (digits() == 0) {
            return false;
        }
    }
    // Anything left over, such as the "x" in "1.5x", rejects the whole text.
    return s.empty();
}

template <class F>
std::optional<F> parse_float(std::string_view s) {
    if (!is_decimal(s)) {
        return std::nullopt;
    }
    // from_chars refuses a leading '+'. s is not empty here, because is_decimal rejects empty
    // text.
    if (s[0] == '+') {
        s.remove_prefix(1);
    }
    F v{};
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars leaves v unchanged when out of range, so the value is recomputed by strtof or
    // strtod.
    if (ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, both correctly rounded by strto*.
        const std::string copy(s);
        if constexpr (std::is_same_v<F, float>) {
            v = std::strtof(copy.c_str(), nullptr);
        } else {
            v = std::strtod(copy.c_str(), nullptr);
        }
    } else if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

const std::vector<std::string>& program_args() {
    // Built once on the first call; every later call returns the same vector.
    static const std::vector<std::string> args = collect_args();
    return args;
}

bool is_valid_utf8(std::string_view s) {
    while (!s.empty()) {
        auto d = decode_front(s);
        if (!d) {
            return false;
        }
        s.remove_prefix(d->len);
    }
    return true;
}

std::string_view trim_space(std::string_view s) {
    // From the front, each leading character that decodes and is white space is removed; an
    // invalid byte stops the trim.
    while (auto d = decode_front(s)) {
        if (!is_space(d->c)) {
            break;
        }
        s.remove_prefix(d->len);
    }
    // From the back: find the start of the last character.
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        // Steps back over continuation bytes, those matching 10xxxxxx, to the lead byte of the
        // last character.
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
            --start;
        }
        auto d = decode_front(s.substr(start));
        // Stops if the tail is not exactly one valid character or is not white space.
        if (!d || d->len != s.size() - start || !is_space(d->c)) {
            break;
        }
        s.remove_suffix(d->len);
    }
    return s;
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
    }
    // Only digits after an optional '+' are allowed, which rules out '-' and spaces.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t v = 0;
    // Values above 4294967295, such as "4294967296", give result_out_of_range and so nullopt.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

std::optional<double> parse_f64(std::string_view s) { return parse_float<double>(s); }
std::optional<float> parse_f32(std::string_view s) { return parse_float<float>(s); }

bool Args::flag(std::string_view name) const {
    return std::any_of(args_.begin(), args_.end(), [&](const std::string& a) { return a == name; });
}

std::optional<std::string_view> Args::value(std::string_view name) const {
    // The first match wins. A name as the very last argument has no value, and the loop never
    // reads past the end.
    for (std::size_t i = 0; i + 1 < args_.size(); ++i) {
        if (args_[i] == name) {
            return std::string_view(args_[i + 1]);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> Args::u32(std::string_view name) const {
    auto v = value(name);
    return v ? parse_u32(*v) : std::nullopt;
}

std::optional<double> Args::number(std::string_view name) const {
    auto v = value(name);
    return v ? parse_f64(*v) : std::nullopt;
}

// Splits at the first separator and trims each side. Example: "1280x720" with 'x' gives {1280,
// 720}, and " 3 , 4 " with ',' gives {3, 4}.
std::optional<std::array<float, 2>> Args::pair(std::string_view name, char separator) const {
    auto v = value(name);
    if (!v) {
        return std::nullopt;
    }
    const std::size_t at = v->find(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    auto a = parse_f32(trim_space(v->substr(0, at)));
    auto b = parse_f32(trim_space(v->substr(at + 1)));
    if (!a || !b) {
        return std::nullopt;
    }
    return std::array<float, 2>{*a, *b};
}

// Each call wraps the cached arguments in a fresh Args.
std::optional<std::uint32_t> option_u32(std::string_view name) {
    return Args(program_args()).u32(name);
}
std::optional<double> option_number(std::string_view name) {
    return Args(program_args()).number(name);
}
std::optional<std::array<float, 2>> option_pair(std::string_view name, char separator) {
    return Args(program_args()).pair(name, separator);
}

// Pieces that do not parse are skipped. Example: "1,,x,2" yields 1, then 2, then nullopt.
std::optional<float> NumberListIter::next() {
    while (!done_) {
        const std::size_t comma = rest_.find(',');
        std::string_view piece = rest_.substr(0, comma);
        // The last piece has no comma after it; once it is taken, later calls return nullopt.
        if (comma == std::string_view::npos) {
            done_ = true;
        } else {
            rest_.remove_prefix(comma + 1);
        }
        if (auto v = parse_f32(trim_space(piece))) {
            return v;
        }
    }
    return std::nullopt;
}

RunOptions parse_run_options(std::span<const std::string> argv,
                             std::optional<std::string_view> stats_env) {
    const Args args(argv);
    RunOptions o;
    // An unparsable --size leaves the width and height as they were.
    if (auto size = args.pair("--size", 'x')) {
        o.width = (*size)[0];
        o.height = (*size)[1];
    }
    // --capture takes priority over --bench when both are given.
    if (auto path = args.value("--capture")) {
        o.mode.kind = RunMode::Capture;
        o.mode.path = std::string(*path);
        // A capture time that is never reached would run forever.
        if (auto at = args.number("--at"); at && std::isfinite(*at)) {
            o.at = *at;
        }
    } else if (args.flag("--bench")) {
        o.mode.kind = RunMode::Bench;
        // "--bench 300" gives 300. A bare --bench, or one followed by a non-number, falls back to
        // --frames and then to 600.
        o.mode.frames = args.u32("--bench").value_or(args.u32("--frames").value_or(600));
    }
    if (auto list = args.value("--move")) {
        NumberListIter it(*list);
        std::array<float, 4> m{};
        std::size_t n = 0;
        // Every number is counted, but only a list of exactly four is used; "1,2,3,4,5" is
        // dropped.
        while (auto v = it.next()) {
            if (n < 4) {
                m[n] = *v;
            }
            ++n;
        }
        if (n == 4) {
            o.pointer_move = m;
        }
    }
    // A frame rate that is not a positive finite number gives no usable time step.
    if (auto fps = args.number("--fps"); fps && std::isfinite(*fps) && *fps > 0) {
        o.fps = *fps;
    }
    if (auto v = args.value("--compare")) {
        o.compare = std::string(*v);
    }
    o.fullscreen = args.flag("--fullscreen");
    o.orbit = args.flag("--orbit");
    o.reduced_motion = args.flag("--reduced-motion");
    if (args.flag("--stats")) {
        o.stats = true;
    } else if (stats_env) {
        // --stats wins. Without it, the variable turns stats on when it is valid UTF-8, not empty
        // and not "0".
        o.stats = is_valid_utf8(*stats_env) && !stats_env->empty() && *stats_env != "0";
    }
    if (auto v = args.value("--json")) {
        o.json = std::string(*v);
    }
    o.latency = args.u32("--latency");
    if (auto v = args.value("--scale")) {
        // A --scale that does not parse gives 2.0; with no --scale the field keeps its default.
        o.scale = parse_f32(*v).value_or(2.0f);
    }
    o.pointer = args.pair("--pointer", ',');
    if (auto v = args.value("--present")) {
        o.present = std::string(*v);
    }
    o.tolerance = args.number("--tolerance").value_or(2.0);
    o.warmup = args.u32("--warmup").value_or(60);
    return o;
}

void apply_run_options(const RunOptions& options, RunnerConfig& config) {
    if (options.present) {
        std::string lower = *options.present;
        // Lowercases ASCII only; other bytes pass through unchanged.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return c < 0x80 ? std::tolower(c) : c; });
        // Each known name maps to a numeric present mode. An unknown name leaves
        // config.present_mode untouched.
        if (lower == "fifo" || lower == "vsync") {
            config.present_mode = 0;
        } else if (lower == "immediate") {
            config.present_mode = 1;
        } else if (lower == "mailbox") {
            config.present_mode = 2;
        }
    }
    if (options.latency) {
        // A latency of 0 is raised to 1.
        config.frame_latency = std::max<std::uint32_t>(*options.latency, 1);
    }
}

}  // namespace korvanta
