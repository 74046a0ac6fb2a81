/*
 * Collects per-frame CPU, acquire and present times plus GPU frame records, and once at least a
 * second has passed since the last report, composes a one-line text report and clears the series.
 * record_frame appends CPU and acquire samples and derives present intervals from consecutive
 * calls. fold_gpu regroups the GPU records into busy, span and per-pass series. summarize turns
 * each series into count, mean, max and nearest-rank percentiles, sorting the series in place.
 * compose_report must be called repeatedly: its first call only starts the one-second window.
 */
#include <korvanta/stats.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <korvanta/diag.h>
#include <korvanta/format.h>

namespace korvanta {
namespace {

// Capacity reserved for every series, so up to this many samples per report window are pushed
// without reallocating.
constexpr std::size_t SERIES_ROOM = 512;

// IEEE total order: negative NaN < -inf < ... < -0 < +0 < ... < +inf < NaN.
std::int64_t total_order_key(double v) {
    std::int64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // Positive doubles already order correctly by their bits. For negative ones, flipping all bits
    // but the sign reverses the order, so more negative values get smaller keys. For example, -0.0
    // has bits INT64_MIN, which maps to -1, just below the key 0 of +0.0.
    return bits < 0 ? bits ^ INT64_MAX : bits;
}

double ms_between(StatsInstant from, StatsInstant to) {
    // A reversed interval counts as zero milliseconds rather than a negative time.
    if (to < from) {
        return 0;
    }
    const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    // Whole seconds and the nanosecond remainder are converted separately, so very large counts
    // lose less precision than a direct conversion of the whole count would.
    const double seconds = static_cast<double>(d / 1'000'000'000) +
                           static_cast<double>(d % 1'000'000'000) / 1e9;
    return seconds * 1000.0;
}

}  // namespace

// Sorts the caller's span in place. An empty span yields a default Summary, and the percentiles
// below index into the sorted data.
Summary summarize(std::span<double> values) {
    const std::size_t n = values.size();
    if (n == 0) {
        return {};
    }
    std::sort(values.begin(), values.end(),
              [](double a, double b) { return total_order_key(a) < total_order_key(b); });
    // Starting at -0.0 keeps the sum of a series made only of -0.0 negative zero. A start of +0.0
    // would turn it into +0.0.
    double sum = -0.0;
    for (double v : values) {
        sum += v;
    }
    auto percentile = [&](double q) {
        // Nearest rank: the index is ceil(q*n)-1, clamped to [0, n-1]. With n = 10, p95 gives
        // ceil(9.5) = 10 and index 9, and p50 gives ceil(5) = 5 and index 4.
        const double k = std::ceil(q * static_cast<double>(n));
        const std::size_t ki = k > 0 ? static_cast<std::size_t>(k) : 0;
        const std::size_t index = ki == 0 ? 0 : std::min(ki, n) - 1;
        return values[index];
    };
    return Summary{.mean = sum / static_cast<double>(n),
                   .count = n,
                   .max = values.back(),
                   .p50 = percentile(0.5),
                   .p95 = percentile(0.95),
                   .p99 = percentile(0.99)};
}

FrameStats::FrameStats() {
    cpu.reserve(SERIES_ROOM);
    acquire.reserve(SERIES_ROOM);
    present.reserve(SERIES_ROOM);
    records.reserve(SERIES_ROOM);
    busy.reserve(SERIES_ROOM);
    span.reserve(SERIES_ROOM);
}

void FrameStats::record_frame(StatsInstant now, double cpu_ms, double acquire_ms) {
    cpu.push_back(cpu_ms);
    acquire.push_back(acquire_ms);
    // The first frame ever recorded has no predecessor and adds no present sample. previous
    // survives reset(), so intervals run across report boundaries.
    if (previous) {
        present.push_back(ms_between(*previous, now));
    }
    previous = now;
}

GpuFold FrameStats::fold_gpu() {
    // busy, span and the per-pass lists are rebuilt from records on every call. Pass names stay in
    // the map with their capacity, and names with no sample this window are skipped below.
    busy.clear();
    span.clear();
    for (auto& [name, list] : passes) {
        list.clear();
    }
    for (const GpuFrameRecord& r : records) {
        busy.push_back(r.busy);
        span.push_back(r.span);
        for (const auto& [name, ms] : r.passes) {
            auto& list = passes[name];
            // A newly created list gets its room once. Later windows reuse it after clear().
            if (list.capacity() == 0) {
                list.reserve(SERIES_ROOM);
            }
            list.push_back(ms);
        }
    }
    GpuFold fold{.busy = summarize(busy), .span = summarize(span), .passes = {}};
    for (auto& [name, list] : passes) {
        if (!list.empty()) {
            fold.passes.emplace_back(name, summarize(list));
        }
    }
    return fold;
}

// busy, span and passes are left alone because fold_gpu rebuilds them. previous and last_report
// are kept so timing continues across windows.
void FrameStats::reset() {
    cpu.clear();
    acquire.clear();
    present.clear();
    records.clear();
    skipped = 0;
}

std::optional<std::string> FrameStats::compose_report(StatsInstant now) {
    // The first call only starts the window, and the check below then returns nothing because no
    // time has passed.
    if (!last_report) {
        last_report = now;
    }
    // A clock that went backwards also returns nothing and leaves the window start unchanged.
    if (now < *last_report || ms_between(*last_report, now) < 1000.0) {
        return std::nullopt;
    }
    last_report = now;
    const Summary c = summarize(cpu);
    const Summary a = summarize(acquire);
    const Summary p = summarize(present);
    const GpuFold g = fold_gpu();

    // line is a member, so its buffer is reused from report to report.
    line.clear();
    line += format("[stats] {}{} frames | cpu {:.2} ms (p95 {:.2}) | acquire {:.2} ms", "",
                   c.count, c.mean, c.p95, a.mean);
    // The GPU part appears only when some GPU record made it into this window.
    if (g.span.count > 0) {
        line += format(" | gpu {:.2} ms (p95 {:.2}, span {:.2})", g.busy.mean, g.busy.p95,
                       g.span.mean);
    }
    line += format(" | present {:.2} ms (p95 {:.2})", p.mean, p.p95);
    if (skipped > 0) {
        line += format(" | skipped {}", skipped);
    }
    if (!g.passes.empty()) {
        line += "\n        passes:";
        for (const auto& [name, s] : g.passes) {
            line += format(" {} {:.2}", name, s.mean);
        }
    }
    // All series are cleared after composing, so the next report covers only the frames since this
    // one.
    reset();
    return line;
}

void FrameStats::report(StatsInstant now) {
    if (auto text = compose_report(now)) {
        // Nothing is printed on calls that fall inside the one-second window.
        print_err(*text);
    }
}

}  // namespace korvanta
