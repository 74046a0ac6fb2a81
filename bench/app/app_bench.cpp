// One frame of the application's update (the frame step to the video screen, without the
// overlay) on the embedded scene, with the sound, opener and clip starter as stand-ins. The
// counting allocator reports heap use per frame; a frame that allocates fails the case.
#include <benchmark/benchmark.h>

#include <korvanta/assets.h>

#include "heap_watch.h"
#include "quorvanel/steps.h"

namespace quorvanel {
namespace {

struct QuietSound final : SoundControl {
    void play() override {}
    void pause() override {}
    bool push(const korvanta::audio::SynthMessage& m) override {
        benchmark::DoNotOptimize(m.count);
        return true;
    }
};

struct NoOpener final : UrlOpener {
    void open(std::string_view) override {}
};

struct NoClips final : ClipStarter {
    korvanta::Result<ClipPlayback> start(korvanta::Bytes) override {
        return korvanta::Error{"no clips in the benchmark"};
    }
};

void BM_FrameUpdate(benchmark::State& state) {
    korvanta::FrameSize size{.logical_width = 1440, .logical_height = 900, .width = 2880,
                             .height = 1800, .scale = 2, .root_size = 16};
    auto app = make_app_state(scene::Scene::load(korvanta::embedded_asset("scene/scene.json")),
                              korvanta::embedded_asset("scene/geometry.bin"),
                              {.size = size, .windowed = true});
    app->sound_on = true;
    QuietSound sound;
    NoOpener opener;
    NoClips clips;
    NoChrome chrome;
    FrameServices services{sound, opener, clips, chrome};
    WindowRequests requests;
    korvanta::InputState input;
    update_app(*app, FrameInput{input, 0, false}, services, requests);
    // Scrolling all the time, so that the tower and the cues have work every frame.
    input.wheel_count = 1;
    input.wheel[1] = 20;

    std::int64_t frames = 0;
    int allocations = 0;
    {
        const korvanta::testing::HeapWatch watch;
        for (auto _ : state) {
            update_app(*app, FrameInput{input, 1.0f / 60, false}, services, requests);
            benchmark::DoNotOptimize(app->camera.position);
            ++frames;
        }
        allocations = watch.allocations();
    }
    state.counters["allocations"] = allocations;
    if (allocations != 0) {
        state.SkipWithError("a frame allocated");
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_FrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvanel

BENCHMARK_MAIN();
