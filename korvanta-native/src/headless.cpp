/*
 * Runs the renderer without a window, either as a benchmark or to capture one picture.
 * run_headless creates a GPU context and refuses compatibility-level devices and sizes over the
 * texture limit. It then renders into an offscreen texture for the frame count headless_schedule
 * gives, advancing simulated time at options.fps and feeding synthetic pointer input. It waits for
 * the GPU whenever a third frame is in flight. At the end it either reads back and saves the
 * picture or prints bench figures. Any GPU error raised during the run turns the result into a
 * failure.
 */
#include <korvanta/headless.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include <korvanta/bench_report.h>
#include <korvanta/capture.h>
#include <korvanta/diag.h>
#include <korvanta/frame_size.h>
#include <korvanta/gpu/frame_target.h>
#include <korvanta/numeric.h>
#include <korvanta/runner.h>

namespace korvanta {

// Bench example: 100 frames with 10 warm-up give 110 in total, and measuring starts at index 10.
// Capture example: at = 2.5 s and fps = 60 give 150 frames, while at = 0 still gives 1.
HeadlessSchedule headless_schedule(const RunOptions& options) {
    if (options.mode.kind == RunMode::Bench) {
        return {std::uint64_t{options.mode.frames} + options.warmup, options.warmup};
    }
    // A capture never measures.
    const std::uint64_t frames = round_saturate<std::uint64_t>(options.at * options.fps);
    // A warm-up index of the largest uint64 is never reached by the loop index.
    return {std::max<std::uint64_t>(frames, 1), std::numeric_limits<std::uint64_t>::max()};
}

// pointer_move takes precedence over orbit, which takes precedence over the fixed pointer, which
// may be empty. With pointer_move, f runs from 0 on the first frame to 1 on the last: with total =
// 5, frame 2 gets f = 2/4 = 0.5, the midpoint. With a total of 0 or 1, the divisor is 1. Orbit
// swings a quarter of the width and height around the centre, with angle 0.8·t.
std::optional<std::array<float, 2>> synthetic_pointer(const RunOptions& o, std::uint64_t i,
                                                      std::uint64_t total, double t) {
    if (o.pointer_move) {
        const auto [x0, y0, x1, y1] = *o.pointer_move;
        const float f = static_cast<float>(i) /
                        static_cast<float>(std::max<std::uint64_t>(total > 0 ? total - 1 : 0, 1));
        return std::array<float, 2>{x0 + (x1 - x0) * f, y0 + (y1 - y0) * f};
    }
    if (o.orbit) {
        const float a = static_cast<float>(t * 0.8);
        return std::array<float, 2>{(0.5f + 0.25f * std::cos(a)) * o.width,
                                    (0.5f + 0.25f * std::sin(1.3f * a)) * o.height};
    }
    return o.pointer;
}

// Physical sides must be within `limit`; logical sides must lie in 0..limit. A NaN logical side
// fails `within`, because both comparisons with NaN are false.
std::optional<std::string> refused_size(const FrameSize& size, std::uint32_t limit) {
    if (size.width > limit || size.height > limit) {
        return format("[korvanta-native] the output of {}x{} pixels is larger than this GPU's "
                      "limit of {} pixels a side",
                      size.width, size.height, limit);
    }
    const auto within = [&](float side) {
        return side >= 0 && static_cast<double>(side) <= static_cast<double>(limit);
    };
    if (!within(size.logical_width) || !within(size.logical_height)) {
        return format("[korvanta-native] the logical size of {}x{} is outside this GPU's range of "
                      "0 to {} pixels a side",
                      size.logical_width, size.logical_height, limit);
    }
    return std::nullopt;
}

namespace {

double ms_since(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
        .count();
}

// Returns 1 in four cases: a failed read-back, a failed save, a reference mismatch, or an
// incomplete picture. In the last case the PNG has already been written.
int finish_capture(Runner& runner, const gpu::OffscreenTarget& target, const FrameSize& size,
                   const RunOptions& options) {
    const auto pixels = read_back_capture(runner.gpu, target.texture(), size.width, size.height,
                                          runner.gpu.format);
    const std::optional<std::string> failed =
        pixels ? save_png(options.mode.path, size.width, size.height, *pixels)
               : std::optional<std::string>(pixels.error());
    if (failed) {
        print_err(format("[korvanta-native] the capture didn't save: {}", *failed));
        return 1;
    }
    print_out(format("[capture] {}", options.mode.path));
    if (options.compare &&
        !compare_with_reference(options.mode.path, *options.compare, options.tolerance,
                                size.width, size.height, *pixels)) {
        return 1;
    }
    if (runner.picture_incomplete) {
        print_err(format("[korvanta-native] {} isn't the capture asked for: the run went on "
                         "without its clip",
                         options.mode.path));
        return 1;
    }
    return 0;
}

// Prints only when stats exist and always returns 0; run_headless can still fail the run on GPU
// errors.
int finish_bench(Runner& runner, const FrameSize& size, const RunOptions& options,
                 double elapsed) {
    if (runner.stats) {
        bench_report(bench_figures(*runner.stats, options.mode.frames, options.warmup, elapsed,
                                   size.logical_width, size.logical_height, size.scale),
                     options.json);
    }
    return 0;
}

}  // namespace

int run_headless(const RunnerConfig& config, const RunOptions& options) {
    auto created = gpu::create_gpu_context(config, nullptr);
    if (!created) {
        print_err(format("[korvanta-native] no GPU: {}", created.error()));
        return 1;
    }
    gpu::GpuContext ctx = std::move(created).value();
    // The scene's targets and passes are refused at that level: a run there would only pile up
    // GPU errors and give a bench or a picture without the scene.
    if (ctx.compatibility) {
        print_err("[korvanta-native] no GPU: only the OpenGL ES fallback answers, at the "
                  "compatibility level, which can't draw the scene");
        return 1;
    }
    // Baseline, so only errors raised by this run are counted at the end.
    const std::uint64_t errors_before = gpu::uncaught_error_count();

    const FrameSize size = FrameSize::make(options.width, options.height, options.scale, config);
    // Larger than the device can render: say so once instead of failing inside the GPU layer.
    if (auto refused = refused_size(size, ctx.max_texture_size())) {
        print_err(*refused);
        return 1;
    }

    // RenderAttachment lets frames draw here; CopySrc lets finish_capture read the picture back.
    WGPUTextureDescriptor td{};
    td.label = gpu::view_of("korvanta-offscreen");
    td.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
    td.dimension = WGPUTextureDimension_2D;
    td.size = {size.width, size.height, 1};
    td.format = ctx.format;
    td.mipLevelCount = 1;
    td.sampleCount = 1;
    gpu::GpuTexture texture(wgpuDeviceCreateTexture(ctx.device.get(), &td));
    gpu::GpuTextureView view(wgpuTextureCreateView(texture.get(), nullptr));
    gpu::OffscreenTarget target(std::move(texture), std::move(view));

    const HeadlessSchedule schedule = headless_schedule(options);
    const bool capture = options.mode.kind == RunMode::Capture;
    // Formatted before Runner::start, which takes ctx by move; ctx's adapter info isn't read
    // afterwards.
    const std::string banner =
        format("[korvanta-native] {} {}x{} at {}x ({}x{}), {} frames at {} fps on {} ({}), {}",
               capture ? "capture" : "bench", options.width, options.height, size.scale,
               size.width, size.height, schedule.total, options.fps, ctx.adapter_info.name,
               gpu::backend_name(ctx.adapter_info.backend), gpu::format_name(ctx.format));
    Runner runner = Runner::start(config, options, std::move(ctx), size, true);
    auto start = std::chrono::steady_clock::now();
    print_err(banner);
    const bool press = Args(program_args()).flag("--press");

    // Measuring starts after a full wait, so that warm-up work doesn't count; the GPU records of
    // warm-up frames that are read back later are dropped as well.
    const auto start_measuring = [&] {
        runner.gpu.wait_idle();
        if (runner.stats) {
            runner.stats->reset();
        }
        if (runner.timer) {
            runner.timer->drop_ended_frames();
        }
        start = std::chrono::steady_clock::now();
    };
    std::uint64_t in_flight = 0;
    for (std::uint64_t i = 0; i < schedule.total; ++i) {
        if (i == schedule.warmup_index) {
            start_measuring();
        }
        const auto frame_start = std::chrono::steady_clock::now();
        // Time is simulated from the frame index, not the clock: at 60 fps, frame 30 is at 0.5 s.
        // dt is 0 on the first frame.
        const double t = static_cast<double>(i) / options.fps;
        if (auto p = synthetic_pointer(options, i, schedule.total, t)) {
            runner.input.pointer_move((*p)[0], (*p)[1], t);
        }
        if (i == 0 && press) {
            runner.input.mouse_button(MouseButton::Left, true, t);
        }
        const float dt = i == 0 ? 0.0f : static_cast<float>(1.0 / options.fps);
        const RedrawMode mode = runner.update(t, dt);
        if (mode == RedrawMode::Exit) {
            break;
        }
        // An idle frame skips rendering except as the last frame, so a capture always renders the
        // frame it reads back.
        if (mode == RedrawMode::Idle && i + 1 < schedule.total) {
            continue;
        }
        // Only submitted frames count as in flight and enter the stats; the recorded time is the
        // CPU time of this frame.
        if (runner.render(target).submitted) {
            ++in_flight;
            if (i >= schedule.warmup_index && runner.stats) {
                runner.stats->record_frame(std::chrono::steady_clock::now(), ms_since(frame_start),
                                           0);
            }
        }
        // The first two frames go without waiting; from then on the GPU catches up every frame.
        if (in_flight >= 3) {
            runner.gpu.wait_idle();
            in_flight = 2;
        }
    }
    // A bench of no measured frames never reaches its warm-up index in the loop.
    if (!capture && schedule.warmup_index >= schedule.total) {
        start_measuring();
    }
    // Waiting before reading the clock makes elapsed include the GPU work of the measured frames.
    runner.gpu.wait_idle();
    const double elapsed = ms_since(start);
    if (runner.timer && runner.stats) {
        // Timer records are drained into the stats only after the GPU is idle, when every frame's
        // queries have ended.
        runner.timer->drain(runner.gpu, runner.stats->records);
    }

    const int status = capture ? finish_capture(runner, target, size, options)
                               : finish_bench(runner, size, options, elapsed);
    // GPU errors mean that the figures or the picture aren't the scene's: not a success.
    const std::uint64_t errors = gpu::uncaught_error_count() - errors_before;
    if (errors > 0) {
        print_err(format("[korvanta-native] the run raised {} GPU {}", errors,
                         errors == 1 ? "error" : "errors"));
        return 1;
    }
    return status;
}

}  // namespace korvanta
