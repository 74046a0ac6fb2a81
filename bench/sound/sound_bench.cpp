// The soundtrack's render cost: one whole song cycle at 48 kHz in the mixer's 1024-frame calls,
// with the level message the application sends at rest every 1/60 s. Reports audio seconds per
// wall-clock second and the slowest call against the real-time budget of a call (21.3 ms).
#include <sound/track.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr float RATE = 48000;
constexpr std::size_t CALL_FRAMES = 1024;

void BM_SoundtrackCycle(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(
        std::ceil((sound::FIRST_STEP_SECONDS + sound::SONG_STEPS * sound::STEP_SECONDS) * RATE));
    const double budget_ms = 1000.0 * CALL_FRAMES / RATE;
    std::vector<float> left(CALL_FRAMES);
    std::vector<float> right(CALL_FRAMES);
    double wall_seconds = 0;
    double worst_call_ms = 0;
    std::size_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto synth = sound::make_track(RATE);
        state.ResumeTiming();
        std::size_t next_message = 0;
        std::size_t message_index = 0;
        for (std::size_t done = 0; done < frames;) {
            if (done == next_message) {
                const float level[] = {0, 0, 1};
                synth->message(level);
                ++message_index;
                next_message = static_cast<std::size_t>(
                    std::llround(static_cast<double>(message_index) * RATE / 60));
            }
            const std::size_t n = std::min({CALL_FRAMES, frames - done, next_message - done});
            const auto start = std::chrono::steady_clock::now();
            synth->render(std::span(left).first(n), std::span(right).first(n));
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(left.data());
            const double ms = std::chrono::duration<double, std::milli>(end - start).count();
            wall_seconds += ms / 1000;
            worst_call_ms = std::max(worst_call_ms, ms);
            done += n;
        }
        ++cycles;
    }
    const double audio_seconds = static_cast<double>(frames * cycles) / RATE;
    state.counters["realtime_factor"] = audio_seconds / wall_seconds;
    state.counters["worst_call_ms"] = worst_call_ms;
    state.counters["worst_call_of_budget"] = worst_call_ms / budget_ms;
}

}  // namespace

BENCHMARK(BM_SoundtrackCycle)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
