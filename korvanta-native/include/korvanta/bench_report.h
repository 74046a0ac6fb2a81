// The bench's report: summary lines on standard output and, on request, the same figures as a
// JSON document. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <korvanta/stats.h>

namespace korvanta {

struct BenchFigures {
    std::uint32_t frames = 0;
    std::uint32_t warmup = 0;
    double total_ms = 0;
    Summary cpu;
    GpuFold gpu;
    float width = 0;
    float height = 0;
    float scale = 0;
};

// The figures of a finished bench from its statistics.
BenchFigures bench_figures(FrameStats& stats, std::uint32_t frames, std::uint32_t warmup,
                           double total_ms, float width, float height, float scale);

// Each line without its line break.
std::vector<std::string> bench_lines(const BenchFigures& f);
// The whole JSON document. A bench of no frames has no time a frame: its "throughput" is null.
std::string bench_json(const BenchFigures& f);

// Prints the lines and writes the JSON file when a path is given; a file that can't be written
// is reported and changes nothing else.
void bench_report(const BenchFigures& f, const std::optional<std::string>& json_path);

}  // namespace korvanta
