/*
 * Formats a benchmark run's frame-time figures as console lines and, when asked, as a JSON file.
 * bench_figures gathers the frame counts, the CPU summary and the GPU figures into one
 * BenchFigures. bench_report then prints bench_lines and, when a path is given, writes bench_json
 * to it through write_whole. Values that aren't finite, such as the per-frame time of a run with
 * no frames, are written to JSON as null. A failed save is printed, not returned.
 */
#include <korvanta/bench_report.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <korvanta/diag.h>
#include <korvanta/format.h>

#include "write_all.h"

namespace korvanta {
namespace {

double ms_per_frame(const BenchFigures& f) {
    // No frames gives infinity, which json_number then writes as null.
    return f.frames == 0 ? std::numeric_limits<double>::infinity()
                         : f.total_ms / static_cast<double>(f.frames);
}

double frames_per_second(const BenchFigures& f) {
    // For example, 600 frames in 5000 ms give 120 frames a second here and 8.333 ms a frame from
    // ms_per_frame.
    return f.frames == 0 ? 0.0 : static_cast<double>(f.frames) * 1000.0 / f.total_ms;
}

std::string statistic_text(const Summary& s) {
    return format("avg {:.3} ms, p50 {:.3}, p95 {:.3}, p99 {:.3}, max {:.3}", s.mean, s.p50, s.p95,
                  s.p99, s.max);
}

// JSON has no infinity or NaN: a value that isn't finite is written as null.
std::string json_number(double v) {
    return std::isfinite(v) ? format("{:.4}", v) : std::string("null");
}

// The shortest text of a float, which reads back as the same value; null when it isn't finite.
std::string json_shortest(float v) {
    return std::isfinite(v) ? format("{}", v) : std::string("null");
}

std::string statistic_object(const Summary& s) {
    return format("{{\"average\": {}, \"maximum\": {}, \"p50\": {}, \"p95\": {}, \"p99\": {}}",
                  json_number(s.mean), json_number(s.max), json_number(s.p50), json_number(s.p95),
                  json_number(s.p99));
}

// Returns the system's error text, or none when the whole text was written.
std::optional<std::string> write_whole(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::string(std::strerror(errno));
    }
    std::optional<std::string> error = stats_detail::write_all(fd, text.data(), text.size());
    // The file is always closed; a close failure is reported only when the write itself succeeded,
    // so the first error is the one returned.
    if (::close(fd) != 0 && !error) {
        error = std::strerror(errno);
    }
    return error;
}

}  // namespace

BenchFigures bench_figures(FrameStats& stats, std::uint32_t frames, std::uint32_t warmup,
                           double total_ms, float width, float height, float scale) {
    // The GPU part, with its busy, span and per-pass figures, comes from stats.fold_gpu().
    return BenchFigures{.frames = frames,
                        .warmup = warmup,
                        .total_ms = total_ms,
                        .cpu = summarize(stats.cpu),
                        .gpu = stats.fold_gpu(),
                        .width = width,
                        .height = height,
                        .scale = scale};
}

std::vector<std::string> bench_lines(const BenchFigures& f) {
    std::vector<std::string> lines;
    lines.push_back(
        format("[bench] {} frames measured after {} warm-up frames", f.frames, f.warmup));
    lines.push_back(format("[bench] cpu (update + encode + submit): {}", statistic_text(f.cpu)));
    // A zero busy count means no GPU timings were gathered, so both GPU lines and the pass list
    // are replaced by one explanation.
    if (f.gpu.busy.count > 0) {
        lines.push_back(
            format("[bench] gpu busy (union of timed passes): {}", statistic_text(f.gpu.busy)));
        lines.push_back(format("[bench] gpu span (first pass start to last pass end): {}",
                               statistic_text(f.gpu.span)));
        for (const auto& [name, s] : f.gpu.passes) {
            lines.push_back(format("[bench]   {}: {}", name, statistic_text(s)));
        }
    } else {
        lines.emplace_back("[bench] gpu: no timestamps (the adapter lacks TIMESTAMP_QUERY or no "
                           "pass asked for one)");
    }
    lines.push_back(format("[bench] throughput: {:.3} ms a frame ({} frames a second, 2 frames in "
                           "flight)",
                           ms_per_frame(f), frames_per_second(f)));
    return lines;
}

std::string bench_json(const BenchFigures& f) {
    // A default-constructed Summary fills the three allocation objects, which keeps those keys in
    // the document with whatever values Summary starts with.
    const Summary none{};
    std::string out = "{\n";
    // warmup goes only to the console lines, not to the JSON.
    out += format("  \"frames\": {},\n", f.frames);
    out += format("  \"width\": {},\n", json_shortest(f.width));
    out += format("  \"height\": {},\n", json_shortest(f.height));
    out += format("  \"scale\": {},\n", json_shortest(f.scale));
    out += format("  \"cpu\": {},\n", statistic_object(f.cpu));
    out += format("  \"gpu\": {},\n", statistic_object(f.gpu.busy));
    out += format("  \"span\": {},\n", statistic_object(f.gpu.span));
    out += format("  \"allocations\": {},\n", statistic_object(none));
    out += format("  \"update_allocations\": {},\n", statistic_object(none));
    out += format("  \"render_allocations\": {},\n", statistic_object(none));
    out += format("  \"throughput\": {},\n", json_number(ms_per_frame(f)));
    out += "  \"passes\": {\n";
    // A comma follows every pass except the last, since JSON allows no trailing comma.
    for (std::size_t i = 0; i < f.gpu.passes.size(); ++i) {
        const auto& [name, s] = f.gpu.passes[i];
        // Quoted by the JSON library, so that any name keeps the document valid.
        out += format("    {}: {}{}\n", nlohmann::json(name).dump(), statistic_object(s),
                      i + 1 < f.gpu.passes.size() ? "," : "");
    }
    out += "  }\n}\n";
    return out;
}

void bench_report(const BenchFigures& f, const std::optional<std::string>& json_path) {
    for (const std::string& line : bench_lines(f)) {
        print_out(line);
    }
    if (!json_path) {
        return;
    }
    // A failed save is only printed; the console lines have already gone out.
    if (auto error = write_whole(*json_path, bench_json(f))) {
        print_err(format("[korvanta-native] the bench report didn't save: {}", *error));
    }
}

}  // namespace korvanta
