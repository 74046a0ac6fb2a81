// The reverb's cost: a transform pair of each size a level uses, and per stereo frame each
// partitioned level alone and the whole convolver with two 1.6 s responses at 48 kHz, in the
// master chain's 64-frame calls. Reports time_per_frame; the machine being shared, run with
// repetitions and read the median or the minimum.
#include <sound/convolver.h>
#include <sound/fft.h>
#include <sound/uniform_convolution.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr std::size_t RESPONSE_TAPS = 76800;  // 1.6 s at 48 kHz
constexpr std::size_t CALL_FRAMES = 64;
// Frames per iteration: several of the longest blocks, so every block step is in the mean.
constexpr std::size_t RUN_FRAMES = 16 * 2048;

std::vector<float> random_signal(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1, 1);
    std::vector<float> v(n);
    for (float& x : v) {
        x = dist(gen);
    }
    return v;
}

void report_frames(benchmark::State& state) {
    state.counters["time_per_frame"] = benchmark::Counter(
        static_cast<double>(RUN_FRAMES),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One forward and one inverse scrambled transform, as a block step runs them. Arg: the size.
void BM_FftPair(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const sound::Fft fft(size);
    auto re = random_signal(size, 1);
    auto im = random_signal(size, 2);
    for (auto _ : state) {
        fft.forward_scrambled(re.data(), im.data());
        fft.inverse_scrambled(re.data(), im.data());
        // Back to the input's scale, so that the values stay finite over the iterations.
        for (std::size_t i = 0; i < size; ++i) {
            re[i] /= static_cast<float>(size);
            im[i] /= static_cast<float>(size);
        }
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
}

// Args: block, partitions.
void BM_UniformConvolution(benchmark::State& state) {
    const auto block = static_cast<std::size_t>(state.range(0));
    const auto partitions = static_cast<std::size_t>(state.range(1));
    const auto h_left = random_signal(block * (partitions + 1), 1);
    const auto h_right = random_signal(block * (partitions + 1), 2);
    const auto x_left = random_signal(RUN_FRAMES, 3);
    const auto x_right = random_signal(RUN_FRAMES, 4);
    std::vector<float> y_left(RUN_FRAMES);
    std::vector<float> y_right(RUN_FRAMES);
    sound::UniformConvolution level(h_left, h_right, block, partitions);
    for (auto _ : state) {
        for (std::size_t i = 0; i < RUN_FRAMES; i += CALL_FRAMES) {
            level.process(&x_left[i], &x_right[i], &y_left[i], &y_right[i], CALL_FRAMES);
        }
        benchmark::DoNotOptimize(y_left.data());
        benchmark::DoNotOptimize(y_right.data());
    }
    report_frames(state);
}

void BM_Convolver(benchmark::State& state) {
    const auto h_left = random_signal(RESPONSE_TAPS, 1);
    const auto h_right = random_signal(RESPONSE_TAPS, 2);
    const auto x_left = random_signal(RUN_FRAMES, 3);
    const auto x_right = random_signal(RUN_FRAMES, 4);
    std::vector<float> y_left(RUN_FRAMES);
    std::vector<float> y_right(RUN_FRAMES);
    sound::Convolver convolver(h_left, h_right);
    for (auto _ : state) {
        for (std::size_t i = 0; i < RUN_FRAMES; i += CALL_FRAMES) {
            convolver.process(&x_left[i], &x_right[i], &y_left[i], &y_right[i], CALL_FRAMES);
        }
        benchmark::DoNotOptimize(y_left.data());
        benchmark::DoNotOptimize(y_right.data());
    }
    report_frames(state);
}

double minimum(const std::vector<double>& v) {
    double m = v.front();
    for (double x : v) {
        m = x < m ? x : m;
    }
    return m;
}

}  // namespace

BENCHMARK(BM_FftPair)
    ->Arg(512)
    ->Arg(4096)
    ->Arg(32768)
    ->Repetitions(7)
    ->ComputeStatistics("min", minimum)
    ->ReportAggregatesOnly();
BENCHMARK(BM_UniformConvolution)
    ->Args({256, 7})
    ->Args({2048, 36})
    ->Args({2048, 7})
    ->Args({16384, 4})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", minimum)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Convolver)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", minimum)
    ->ReportAggregatesOnly();

BENCHMARK_MAIN();
