// Frame statistics: per-frame CPU, acquire and present times and the GPU pass timer's records,
// reduced to summaries. A windowed run prints one "[stats]" line a second; a bench keeps every
// measured frame for its report. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace korvanta {

using StatsInstant = std::chrono::steady_clock::time_point;

// The statistic of one series of milliseconds; an empty series gives all zeros.
struct Summary {
    double mean = 0;
    std::uint64_t count = 0;
    double max = 0;
    double p50 = 0;
    double p95 = 0;
    double p99 = 0;
};

// Sorts `values` in place (total order) and reduces them.
Summary summarize(std::span<double> values);

// The GPU result of one timed frame.
struct GpuFrameRecord {
    std::vector<std::pair<std::string, double>> passes;  // ms per distinct name, first-seen order
    double busy = 0;                                     // ms, union of the pass intervals
    double span = 0;                                     // ms, first begin to last end
};

struct GpuFold {
    Summary busy;
    Summary span;
    std::vector<std::pair<std::string, Summary>> passes;  // name order, non-empty lists only
};

class FrameStats {
public:
    FrameStats();

    void record_frame(StatsInstant now, double cpu_ms, double acquire_ms);
    // Prints the "[stats]" line to standard error when a second has passed since the last one.
    void report(StatsInstant now);
    // The line `report` would print (without its line break), or none when it isn't due yet.
    // A composed line empties the period's series.
    std::optional<std::string> compose_report(StatsInstant now);
    GpuFold fold_gpu();
    // Empties the frame series, the GPU records and the skipped count.
    void reset();

    std::vector<double> cpu;
    std::vector<double> acquire;
    std::vector<double> present;
    std::vector<GpuFrameRecord> records;
    std::vector<double> busy;
    std::vector<double> span;
    std::map<std::string, std::vector<double>> passes;
    std::optional<StatsInstant> previous;
    std::optional<StatsInstant> last_report;
    std::string line;
    std::uint32_t skipped = 0;
};

}  // namespace korvanta
