// The cartridges' per-frame records: `Parts::update` for the embedded scene's 24 cartridges on
// their ring (eleven visible), with the buffer write, and the host side alone, both leaving out
// what neither the camera nor its mirror image sees.
#include <benchmark/benchmark.h>

#include <korvanta/assets.h>
#include <korvanta/config.h>

#include "gpu/frame_uniforms.h"
#include "gpu/parts.h"
#include "gpu/shader_modules.h"
#include "../../tests/renderer/tower_poses.h"

namespace {

using namespace quorvanel;

// Members initialise in declaration order, so gpu, scene and tower exist before the layout and
// `parts` that use them; the constructor body then poses the tower and camera.
struct Setup {
    korvanta::gpu::GpuContext gpu = [] {
        auto created = korvanta::gpu::create_gpu_context(korvanta::RunnerConfig{}, nullptr);
        if (!created) {
            // Setup is built inside a static, where there is no benchmark state to skip with, so a
            // missing device stops the program.
            std::abort();
        }
        return std::move(created).value();
    }();
    scene::Scene scene = scene::Scene::load(korvanta::embedded_asset("scene/scene.json"));
    scene::Tower tower = scene::Tower::make(scene, korvanta::embedded_asset("scene/geometry.bin"));
    scene::Camera camera;
    gpu::GpuBindGroupLayout layout = gpu::create_bind_group_layout(
        gpu.device.get(), std::array<std::uint8_t, 7>{6, 3, 4, 1, 1, 1, 4}, "scene");
    gpu::SceneTextures none;
    gpu::Parts parts{gpu, layout.get(), scene, korvanta::embedded_asset("scene/geometry.bin"),
                     none};

    // The camera's view-projection and its mirror image's across the floor model, the two views
    // `Parts` culls against.
    std::array<glm::dmat4, 2> cameras{};

    Setup() {
        gpu::testing::place_on_ring(tower, 0.0);
        gpu::testing::rest_camera(camera, tower.front_position.y - 0.06);
        // 640 / 400 gives an aspect of 1.6.
        camera.aspect = 640.0 / 400.0;
        const scene::Camera mirrored = gpu::mirror_camera(camera, scene.floor.model).camera;
        cameras = {camera.projection() * camera.view(), mirrored.projection() * mirrored.view()};
    }
};

// Built on first use and shared by both cases, so `parts_build` sees the tower wherever
// `parts_update` last placed it.
Setup& setup() {
    static Setup s;
    return s;
}

void parts_update(benchmark::State& state) {
    Setup& s = setup();
    double front = 0;
    double drawn = 0, frames = 0;
    for (auto _ : state) {
        // A scrolling tower: every frame moves the cartridges and so the shell order.
        front += 0.01;
        // Only `update` is timed; moving the tower along the ring each frame is left out.
        state.PauseTiming();
        gpu::testing::place_on_ring(s.tower, front);
        state.ResumeTiming();
        s.parts.update(s.gpu.queue.get(), s.tower, s.scene, s.camera.position, s.cameras);
        // Instance count of the first range, averaged over frames into `drawn`.
        drawn += s.parts.instance_ranges()[0].count;
        ++frames;
    }
    // Lets the queued buffer writes complete before the counters are reported.
    s.gpu.wait_idle();
    state.counters["cartridges"] = static_cast<double>(s.tower.discs.size());
    state.counters["drawn"] = frames > 0 ? drawn / frames : 0;
}
BENCHMARK(parts_update)->Unit(benchmark::kMicrosecond);

void parts_build(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        s.parts.build(s.tower, s.scene, s.camera.position, s.cameras);
        benchmark::DoNotOptimize(s.parts.host_instances().data());
    }
}
BENCHMARK(parts_build)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
