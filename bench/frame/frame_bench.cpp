// The whole scene against a bare pass, headless at 1440 x 900, scale 1, on the real device.
//
// "scene_vs_bare" renders N frames of each and reports the wall time per frame of both (each frame
// waited for), their `ratio`, the CPU side of a scene frame (recording and submission) and each
// scene pass's share (in percent), timed by waiting for the queue after every pass. The bare pass is a clear
// and one full-screen textured draw with the upscale shader. The front project's clip plays, as it
// does in the program. "cpu_side" times the recording and submission of a scene frame by kind of
// frame, "pass_cost" the cheapest pass a frame records. "construction" sets the renderer's
// construction beside a bare device bring-up and splits it into its heaviest steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <numeric>
#include <string>

#include <korvanta/assets.h>
#include <korvanta/config.h>
#include <korvanta/format.h>
#include <korvanta/gpu/frame_target.h>
#include <korvanta/video/playback.h>
#include <korvanta/video/software.h>

#include "gpu/environment.h"
#include "gpu/lookup_tables.h"
#include "gpu/mipmaps.h"
#include "gpu/view.h"
#include "gpu/view_internal.h"
#include "../../tests/renderer/tower_poses.h"

namespace {

using namespace quorvanel;
using Clock = std::chrono::steady_clock;
namespace kg = korvanta::gpu;

constexpr std::uint32_t WIDTH = 1440, HEIGHT = 900;

// This thread's processor time, which a busy machine's waits for a core do not inflate.
double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

kg::GpuContext bring_up() {
    auto created = kg::create_gpu_context(korvanta::RunnerConfig{}, nullptr);
    if (!created) {
        std::fprintf(stderr, "no GPU: %s\n", created.error().c_str());
        std::abort();
    }
    return std::move(created).value();
}

kg::GpuTexture make_target(const kg::GpuContext& gpu, WGPUTextureFormat format,
                           WGPUTextureUsage usage) {
    WGPUTextureDescriptor d{};
    d.label = kg::view_of("bench target");
    d.usage = usage;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {WIDTH, HEIGHT, 1};
    d.format = format;
    d.mipLevelCount = 1;
    d.sampleCount = 1;
    return kg::GpuTexture(wgpuDeviceCreateTexture(gpu.device.get(), &d));
}

void submit(const kg::GpuContext& gpu, WGPUCommandEncoder encoder) {
    const kg::GpuCommandBuffer commands(wgpuCommandEncoderFinish(encoder, nullptr));
    const WGPUCommandBuffer list[] = {commands.get()};
    wgpuQueueSubmit(gpu.queue.get(), 1, list);
}

// The front project's clip, started on its decode thread.
std::optional<gpu::ClipFeed> start_front_clip(const scene::Scene& scene,
                                              const scene::Tower& tower) {
    for (const scene::Disc& disc : scene.discs) {
        if (disc.index != tower.front_project || !disc.project.video) {
            continue;
        }
        const auto bytes =
            korvanta::find_asset(korvanta::format("videos/{}.mp4", disc.project.slug));
        if (!bytes) {
            return std::nullopt;
        }
        auto track = korvanta::open_video(*bytes);
        if (!track) {
            return std::nullopt;
        }
        const korvanta::VideoColour colour = korvanta::read_video_colour(
            track->sps.empty() ? std::nullopt
                               : std::optional<std::span<const std::uint8_t>>(track->sps[0]));
        auto shared = korvanta::start_video(std::move(*track), korvanta::software_decode_env());
        if (!shared) {
            return std::nullopt;
        }
        return gpu::ClipFeed{*shared, 0, colour};
    }
    return std::nullopt;
}

// Submits and waits after every pass, adding each one's time to its label.
class PassTimer final : public gpu::PassObserver {
public:
    PassTimer(const kg::GpuContext& gpu, kg::GpuCommandEncoder& encoder)
        : gpu_(gpu), encoder_(encoder) {}

    WGPUCommandEncoder after_pass(std::string_view label, WGPUCommandEncoder encoder) override {
        submit(gpu_, encoder);
        gpu_.wait_idle();
        shares[std::string(label)] += ms_since(mark);
        encoder_ =
            kg::GpuCommandEncoder(wgpuDeviceCreateCommandEncoder(gpu_.device.get(), nullptr));
        mark = Clock::now();
        return encoder_.get();
    }

    std::map<std::string, double> shares;
    Clock::time_point mark;

private:
    const kg::GpuContext& gpu_;
    kg::GpuCommandEncoder& encoder_;
};

// The whole scene at the bench size, the camera at rest before the front cartridge, whose
// project's clip plays as it does in the program.
struct SceneRig {
    static scene::Tower tower_on_ring(const scene::Scene& scene) {
        scene::Tower tower =
            scene::Tower::make(scene, korvanta::embedded_asset("scene/geometry.bin"));
        gpu::testing::place_on_ring(tower, 0.0);
        return tower;
    }

    SceneRig()
        : gpu(bring_up()),
          scene(scene::Scene::load(korvanta::embedded_asset("scene/scene.json"))),
          tower(tower_on_ring(scene)),
          view(gpu, scene),
          output(make_target(gpu, gpu.format, WGPUTextureUsage_RenderAttachment)),
          output_view(wgpuTextureCreateView(output.get(), nullptr)) {
        gpu::testing::rest_camera(camera, tower.front_position.y - 0.06);
        korvanta::FrameSize size;
        size.logical_width = size.width = WIDTH;
        size.logical_height = size.height = HEIGHT;
        view.resize(gpu, size, 1.0f, camera);
        screen.clip = start_front_clip(scene, tower);
        screen.first_frame_pending = 1;
        screen.cover = 0;
    }
    ~SceneRig() {
        if (screen.clip) {
            screen.clip->shared->stop.store(1);
        }
    }

    kg::GpuContext gpu;
    scene::Scene scene;
    scene::Tower tower;
    scene::Camera camera;
    gpu::View view;
    gpu::ScreenFeed screen;
    kg::GpuTexture output;
    kg::GpuTextureView output_view;
};

void scene_vs_bare(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    SceneRig rig;
    auto& [gpu, scene, tower, camera, view, screen, output, output_view] = rig;
    const double dt = 1.0 / 60;

    // Of the measured frames only, as cpu_ms: the first warm-up frames' submits also run the
    // GPU layer's deferred release of the construction-size targets, which waits for the frame
    // just submitted.
    double submit_ms = 0, thread_cpu_ms = 0;
    auto scene_frame = [&](gpu::PassObserver* observer, kg::GpuCommandEncoder& encoder,
                           double& cpu_ms, bool measured) {
        screen.history_clock += dt;
        screen.screen_clock += dt;
        screen.light_rate = 1.0 - std::exp(-3.0 * dt);
        const Clock::time_point t0 = Clock::now();
        const double c0 = thread_ms();
        encoder = kg::GpuCommandEncoder(wgpuDeviceCreateCommandEncoder(gpu.device.get(), nullptr));
        gpu::FrameInput input{camera, scene, screen, tower, dt};
        view.render(gpu.device.get(), gpu.queue.get(), encoder.get(), input, observer);
        view.finish(encoder.get(), output_view.get());
        const Clock::time_point s0 = Clock::now();
        submit(gpu, encoder.get());
        submit_ms += measured ? ms_since(s0) : 0.0;
        cpu_ms += ms_since(t0);
        thread_cpu_ms += measured ? thread_ms() - c0 : 0.0;
    };

    // The bare pass: the scene's size, one textured full-screen draw.
    const kg::GpuTexture picture = make_target(
        gpu, gpu.format, WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
    const kg::GpuTextureView picture_view(wgpuTextureCreateView(picture.get(), nullptr));
    const kg::UpscalePass bare(gpu, gpu.format);
    const kg::GpuBindGroup bare_group = bare.bind(gpu, picture_view.get());

    double scene_ms = 0, bare_ms = 0, cpu_ms = 0;
    std::map<std::string, double> shares;
    for (auto _ : state) {
        kg::GpuCommandEncoder encoder;
        double warm = 0;
        for (int i = 0; i < 3; ++i) {  // first uses: pipelines and pages warmed
            scene_frame(nullptr, encoder, warm, false);
            gpu.wait_idle();
        }
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            scene_frame(nullptr, encoder, cpu_ms, true);
            gpu.wait_idle();
        }
        scene_ms = ms_since(t0) / frames;
        cpu_ms /= frames;

        for (int i = 0; i < 3 + frames; ++i) {
            if (i == 3) {
                t0 = Clock::now();
            }
            const kg::GpuCommandEncoder e(
                wgpuDeviceCreateCommandEncoder(gpu.device.get(), nullptr));
            bare.record(e.get(), output_view.get(), bare_group.get());
            submit(gpu, e.get());
            gpu.wait_idle();
        }
        bare_ms = ms_since(t0) / frames;

        PassTimer timer(gpu, encoder);
        for (int i = 0; i < frames; ++i) {
            double ignored = 0;
            timer.mark = Clock::now();
            scene_frame(&timer, encoder, ignored, false);
            gpu.wait_idle();
            timer.shares["finish"] += ms_since(timer.mark);
        }
        shares = timer.shares;
    }
    state.counters["scene_ms"] = scene_ms;
    state.counters["bare_ms"] = bare_ms;
    state.counters["ratio"] = scene_ms / bare_ms;
    state.counters["cpu_ms"] = cpu_ms;
    state.counters["cpu_submit_ms"] = submit_ms / frames;
    state.counters["cpu_thread_ms"] = thread_cpu_ms / frames;
    double total = 0;
    for (const auto& [label, ms] : shares) {
        total += ms;
    }
    for (const auto& [label, ms] : shares) {
        std::string name = "share_" + label;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name] = 100.0 * ms / total;
    }
    state.counters["passes_ms"] = total / frames;
    state.counters["video"] = screen.clip ? 1 : 0;
}
BENCHMARK(scene_vs_bare)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

// The CPU side of a scene frame (recording and submission), with the queue idle before each frame
// so that the software GPU's threads take no core from it. Frames come in four kinds: with or
// without a new picture of the clip, with or without a capture into the screen history. At 60 Hz
// a 30 Hz clip brings a picture every other frame and the history captures every other frame,
// which `at_60hz_ms` weighs in; on the software GPU every frame carries both (`slow_frame_ms`).
void cpu_side(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    SceneRig rig;
    auto& [gpu, scene, tower, camera, view, screen, output, output_view] = rig;
    const double dt = 1.0 / 60;

    // [picture][capture]: milliseconds and frame counts; a picture is only counted when one came.
    double record_ms[2][2] = {}, submit_ms[2][2] = {};
    int counted[2][2] = {};
    auto frame = [&](bool want_picture, bool capture) {
        gpu.wait_idle();
        std::optional<gpu::ClipFeed> held;  // the clip, kept from this frame
        if (!want_picture) {
            held.swap(screen.clip);
        }
        screen.history_clock = capture ? 1.0 / 30 : 0.0;
        screen.screen_clock += dt;
        const bool picture = screen.clip && screen.clip->shared->published.load() >
                                                screen.clip->frames_consumed;
        Clock::time_point t0 = Clock::now();
        const kg::GpuCommandEncoder encoder(
            wgpuDeviceCreateCommandEncoder(gpu.device.get(), nullptr));
        gpu::FrameInput input{camera, scene, screen, tower, dt};
        view.render(gpu.device.get(), gpu.queue.get(), encoder.get(), input, nullptr);
        view.finish(encoder.get(), output_view.get());
        const kg::GpuCommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
        const double recorded = ms_since(t0);
        t0 = Clock::now();
        const WGPUCommandBuffer list[] = {commands.get()};
        wgpuQueueSubmit(gpu.queue.get(), 1, list);
        const double submitted = ms_since(t0);
        if (!want_picture) {
            held.swap(screen.clip);
        }
        return std::tuple{picture, recorded, submitted};
    };
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            frame(i % 2 == 0, i < 2);  // first uses
        }
        for (int i = 0; i < 4 * rounds; ++i) {
            const auto [picture, recorded, submitted] = frame(i % 2 == 0, (i / 2) % 2 == 0);
            const int c = (i / 2) % 2 == 0 ? 1 : 0;
            record_ms[picture][c] += recorded;
            submit_ms[picture][c] += submitted;
            ++counted[picture][c];
        }
    }
    gpu.wait_idle();
    double kind_ms[2][2] = {};
    const char* names[2][2] = {{"plain_ms", "capture_ms"}, {"picture_ms", "picture_capture_ms"}};
    for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < 2; ++c) {
            const int n = std::max(counted[p][c], 1);
            kind_ms[p][c] = (record_ms[p][c] + submit_ms[p][c]) / n;
            state.counters[names[p][c]] = kind_ms[p][c];
        }
    }
    const int plain = std::max(counted[0][0], 1);
    state.counters["plain_record_ms"] = record_ms[0][0] / plain;
    state.counters["plain_submit_ms"] = submit_ms[0][0] / plain;
    state.counters["pictures"] = counted[1][0] + counted[1][1];
    state.counters["at_60hz_ms"] =
        (kind_ms[0][0] + kind_ms[0][1] + kind_ms[1][0] + kind_ms[1][1]) / 4;
    state.counters["slow_frame_ms"] = kind_ms[1][1];
}
BENCHMARK(cpu_side)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor under the CPU side of a frame: the cheapest pass there is (a mip level: one target,
// one pipeline, one group, one draw), recorded and submitted in a frame's number of passes.
void pass_cost(benchmark::State& state) {
    const std::uint32_t passes_per_chain = 10, chains = 6;
    kg::GpuContext gpu = bring_up();
    const gpu::Mipmaps mipmaps(gpu);
    const kg::GpuTexture texture = gpu::view_detail::make_texture(
        gpu.device.get(), "bench mips", 1u << passes_per_chain, 1u << passes_per_chain,
        WGPUTextureFormat_RGBA16Float,
        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding, passes_per_chain + 1,
        1, chains);
    std::vector<std::uint32_t> layers(chains);
    std::iota(layers.begin(), layers.end(), 0u);
    const gpu::MipChain chain = mipmaps.prepare(gpu.device.get(), texture.get(), layers);
    double record_ms = 0, submit_ms = 0;
    int frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < 44; ++i) {
            gpu.wait_idle();
            Clock::time_point t0 = Clock::now();
            const kg::GpuCommandEncoder encoder(
                wgpuDeviceCreateCommandEncoder(gpu.device.get(), nullptr));
            for (std::uint32_t k = 0; k < chains; ++k) {
                mipmaps.generate(encoder.get(), chain, k);
            }
            const kg::GpuCommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
            const double recorded = ms_since(t0);
            t0 = Clock::now();
            const WGPUCommandBuffer list[] = {commands.get()};
            wgpuQueueSubmit(gpu.queue.get(), 1, list);
            if (i >= 4) {
                record_ms += recorded;
                submit_ms += ms_since(t0);
                ++frames;
            }
        }
    }
    gpu.wait_idle();
    const double passes = double(passes_per_chain) * chains;
    state.counters["passes"] = passes;
    state.counters["record_us_per_pass"] = 1e3 * record_ms / frames / passes;
    state.counters["submit_us_per_pass"] = 1e3 * submit_ms / frames / passes;
    state.counters["frame_ms"] = (record_ms + submit_ms) / frames;
}
BENCHMARK(pass_cost)->Iterations(1)->Unit(benchmark::kMillisecond);

void construction(benchmark::State& state) {
    double bring_up_ms = 0, view_ms = 0, decode_ms = 0, environment_ms = 0, tables_ms = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        kg::GpuContext gpu = bring_up();
        bring_up_ms = ms_since(t0);
        const scene::Scene scene = scene::Scene::load(korvanta::embedded_asset("scene/scene.json"));
        t0 = Clock::now();
        {
            const gpu::View view(gpu, scene);
            gpu.wait_idle();
            view_ms = ms_since(t0);
        }
        t0 = Clock::now();
        benchmark::DoNotOptimize(gpu::decode_scene_images(scene.discs.size()));
        decode_ms = ms_since(t0);
        const gpu::Mipmaps mipmaps(gpu);
        t0 = Clock::now();
        {
            const kg::GpuTexture cube = gpu::create_environment(gpu, mipmaps);
            gpu.wait_idle();
        }
        environment_ms = ms_since(t0);
        t0 = Clock::now();
        {
            const gpu::LookupTextures luts =
                gpu::create_lookup_tables(gpu.device.get(), gpu.queue.get());
            gpu.wait_idle();
        }
        tables_ms = ms_since(t0);
    }
    state.counters["bring_up_ms"] = bring_up_ms;
    state.counters["view_new_ms"] = view_ms;
    state.counters["view_over_bring_up"] = view_ms / bring_up_ms;
    state.counters["decode_pictures_ms"] = decode_ms;
    state.counters["environment_ms"] = environment_ms;
    state.counters["lookup_tables_ms"] = tables_ms;
}
BENCHMARK(construction)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
