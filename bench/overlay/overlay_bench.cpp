// The chrome's steady frame on the real device: the interaction step, the content and the upload
// of a frame that equals the one before. `buffer_writes` must stay 0.
#include <benchmark/benchmark.h>

#include <korvanta/assets.h>
#include <korvanta/config.h>
#include <korvanta/input.h>
#include <korvanta/overlay/overlay.h>

#include "app_config.h"

namespace {

using namespace korvanta;

// Times one steady overlay frame at 1440 x 900 logical (2880 x 1800 device, scale 2) with an input
// state that never changes, and sums the buffer writes each upload reports.
void BM_SteadyChromeFrame(benchmark::State& state) {
    RunnerConfig config;
    auto created = gpu::create_gpu_context(config, nullptr);
    if (!created) {
        // Without a device the case is skipped with an error instead of aborting, so the other
        // cases in the binary still run.
        state.SkipWithError("no GPU");
        return;
    }
    const gpu::GpuContext ctx = std::move(created).value();
    Overlay o(ctx);
    o.load_chrome(*quorvanel::make_runner_config(embedded_asset("fonts/Inter.ttf")).chrome);
    const InputState input;
    const OverlayViewport viewport{.logical_width = 1440,
                                   .logical_height = 900,
                                   .width = 2880,
                                   .height = 1800,
                                   .scale = 2,
                                   .root_size = 16};
    double t = 0;
    // The lambda captures t by reference, so each frame sees the clock the loops below advance;
    // every frame runs begin, interact, push and upload in that order.
    auto frame = [&] {
        o.begin_frame(t, 1 / 60.0f, viewport, false);
        o.interact(input);
        o.push_chrome(ctx);
        o.upload(ctx);
    };
    frame();
    o.start_reveal(false);
    // Warm-up frames at t = 0.5, 1.0, 1.5, 2.0 and 2.5 run after the reveal starts; timing then
    // begins at t = 3 + 1/60.
    for (t = 0.5; t < 3; t += 0.5) {
        frame();
    }
    std::size_t writes = 0;
    for (auto _ : state) {
        t += 1 / 60.0;
        frame();
        // Summed over every timed iteration, so a single frame that writes makes `buffer_writes`
        // non-zero.
        writes += o.last_upload.writes;
        benchmark::DoNotOptimize(o.instances.data());
    }
    state.counters["instances"] = static_cast<double>(o.instances.size());
    state.counters["buffer_writes"] = static_cast<double>(writes);
}
BENCHMARK(BM_SteadyChromeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
