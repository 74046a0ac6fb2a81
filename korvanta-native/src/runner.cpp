/*
 * Holds what one run needs (GPU context, audio engine, overlay, application, timer and stats) and
 * drives each frame in two steps. update advances audio, overlay input and the app and decides
 * whether to render, idle or exit; render records the scene and the overlay into the acquired
 * target and submits them. start builds the parts in order. rebuild replaces the GPU-bound parts
 * after a device change, and resize passes a new frame size to the app. The cover fade and the
 * overlay reveal begin together once scene_ready is true, which update sets after the first
 * rendered frame unless the config defers the reveal.
 */
#include <korvanta/runner.h>


#include <korvanta/audio/sdl_device.h>
#include <korvanta/diag.h>

namespace korvanta {

Runner Runner::start(const RunnerConfig& config, const RunOptions& options, gpu::GpuContext gpu,
                     const FrameSize& size, bool headless) {
    Runner r;
    r.config = config;
    r.options = options;
    r.gpu = std::move(gpu);
    r.size = size;
    r.headless = headless;
    // A headless run never opens a device and never waits for a gesture.
    r.audio.emplace(audio::AudioEngineDesc{.headless = headless,
                                           .audio_waits_for_gesture = config.audio_waits_for_gesture,
                                           .analysis_fft_size = config.analysis_fft_size,
                                           .analysis_smoothing = config.analysis_smoothing},
                    headless ? nullptr : audio::make_sdl_audio_device());
    // Both stats and bench mode need GPU timing. The stats record itself is created last.
    const bool measured = options.stats || options.mode.kind == RunMode::Bench;
    if (measured) {
        r.timer = GpuTimer::create(r.gpu);
    }
    // The desktop is asked once even when the option forces reduced motion.
    r.reduced_motion = std::make_shared<ReducedMotionFlag>(query_reduced_motion());
    // When reduced motion is forced, no watcher thread is started; reduced_motion_now treats the
    // forced flag as overriding the watched one.
    r.reduced_motion_forced = options.reduced_motion;
    if (!options.reduced_motion) {
        r.reduced_motion_watcher = reduced_motion_thread(r.reduced_motion);
    }
    r.make_overlay();
    r.make_app();
    // The cover stays Pending until update calls begin on it when the reveal starts.
    if (config.cover) {
        r.cover = Reveal{.state = Reveal::Pending,
                         .curve = {0.25f, 0.1f, 0.25f, 1.0f},
                         .delay = 0,
                         .duration = config.cover->duration,
                         .from = 0};
    } else {
        r.cover = Reveal{.state = Reveal::None};
    }
    if (measured) {
        r.stats.emplace();
    }
    return r;
}

// Replaces any previous overlay with one bound to the current gpu and reloads the chrome into it.
// It runs at start and after a device rebuild.
void Runner::make_overlay() {
    overlay.emplace(gpu);
    if (config.chrome) {
        overlay->load_chrome(*config.chrome);
    }
}

// The forced option wins. Otherwise the shared flag is used, and false if there is none.
bool Runner::reduced_motion_now() const {
    return reduced_motion_forced || (reduced_motion && reduced_motion->get());
}

void Runner::make_app() {
    // Without a factory the runner has no app, and render clears each frame to the background
    // colour.
    if (!config.make_app) {
        return;
    }
    AppServices services{.audio = *audio, .gpu = gpu, .options = options, .config = config,
                         .size = size, .headless = headless};
    // The new app is built while the old one still exists; only then is the old one dropped.
    std::unique_ptr<Application> next = config.make_app(services);
    app = std::move(next);
    // The new app receives the current scale and size before its first update.
    app->restart_quality(size.scale);
    app->resize(gpu, size);
}

void Runner::rebuild(gpu::GpuContext new_gpu) {
    // The new device is installed first, so the overlay, timer and app that follow are built on
    // it.
    gpu = std::move(new_gpu);
    make_overlay();
    // The timer's query set and buffers belong to the device: a new device needs a new timer.
    timer = stats ? GpuTimer::create(gpu) : nullptr;
    make_app();
    // A rebuilt overlay has not started its reveal, so it is restarted only if the reveal had
    // already begun.
    if (reveal_started) {
        // Started long enough ago to be over: the user has seen the chrome already.
        overlay->start_reveal(reduced_motion_now(), time - 10);
    }
}

void Runner::resize(const FrameSize& new_size) {
    // Without an app only the size is stored; the next update passes it to the overlay.
    size = new_size;
    if (app) {
        app->restart_quality(size.scale);
        app->resize(gpu, size);
    }
}

// Order matters here. Device events are polled before the timer collects results. The audio gate
// sees this frame's gesture before input is cleared at the end. The overlay frame begins before
// interaction, the cover and the app add to it, and push_chrome runs after the app. Exit takes
// precedence over Idle, and Idle over Render.
RedrawMode Runner::update(double t, float frame_dt) {
    time = t;
    dt = frame_dt;
    // The device poll: device-lost and error callbacks and buffer maps run here.
    gpu.process_events();
    if (timer && stats) {
        timer->collect(gpu, stats->records);
    }
    audio->start_gate(input.gesture);
    // rendered is set by render, so scene_ready turns on at the update after the first frame that
    // had output.
    if (rendered && !config.defer_reveal) {
        scene_ready = true;
    }
    audio->free_returned();
    audio->check_failure();
    audio->render_offline(dt);
    audio->analyse(dt);
    const bool reduced = reduced_motion_now();
    overlay->begin_frame(time, dt,
                         OverlayViewport{.logical_width = size.logical_width,
                                         .logical_height = size.logical_height,
                                         .width = size.width,
                                         .height = size.height,
                                         .scale = size.scale,
                                         .root_size = size.root_size},
                         reduced);
    overlay->interact(input);
    // The start-up cover, until its fade has run.
    if (cover.state != Reveal::None) {
        // The rect's alpha is the background alpha × (1 − v). For example, v 0.25 with opaque
        // background gives 0.75; once v reaches 1 nothing is drawn.
        const float v = cover.value(time);
        if (v < 1) {
            const Color& bg = config.background_color;
            overlay->rect(0, 0, size.logical_width, size.logical_height,
                          {bg[0], bg[1], bg[2], bg[3] * (1 - v)});
        }
    }
    if (app) {
        app->update(*this);
    }
    if (config.chrome) {
        // The sound indicator is on only when the app exists, has sound on, and the audio engine
        // reports active.
        overlay->audio_state(app && app->sound_on() && audio->shared().active.load() != 0);
    }
    overlay->push_chrome(gpu);
    // This runs once, because reveal_started stays set even across a rebuild.
    if (scene_ready && !reveal_started) {
        reveal_started = true;
        if (config.cover) {
            // Under reduced motion the cover uses the config's reduced-motion duration; otherwise
            // it gets no duration override.
            cover.begin(time, reduced ? std::optional<float>(config.cover->reduced_motion_duration)
                                      : std::nullopt);
        }
        overlay->start_reveal(reduced);
    }
    // Per-frame input is cleared only after the overlay, audio and app have all read it.
    input.clear_frame();
    ++update_count;
    if (exit_requested) {
        return RedrawMode::Exit;
    }
    if (idle_requested) {
        if (stats) {
            ++stats->skipped;
        }
        return RedrawMode::Idle;
    }
    return RedrawMode::Render;
}

// The overlay's data is uploaded before encoding starts. If no target is acquired, the scene
// commands are still submitted, with output left false. With a target, the frame ends in one of
// three ways: an upscale pass holding both the app's image and the overlay, the app finishing into
// the view itself, or a clear to the background colour.
RenderedFrame Runner::render(gpu::FrameTarget& target) {
    RenderedFrame result;
    overlay->upload(gpu);
    gpu::FrameInProgress frame(gpu, target);
    if (app) {
        app->record_scene(gpu, frame.encoder());
    }
    // The acquire submits the scene first, so that the GPU works on it while the target waits.
    if (gpu::acquire_frame_target(frame)) {
        result.output = true;
        WGPURenderPassColorAttachment color{};
        color.view = frame.frame.view.get();
        color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        color.loadOp = WGPULoadOp_Clear;
        color.storeOp = WGPUStoreOp_Store;
        bool overlay_drawn = false;
        if (app && app->has_upscale()) {
            // The upscale pass clears to opaque black before the app draws its upscaled image.
            color.clearValue = {0, 0, 0, 1};
            WGPURenderPassDescriptor rd{};
            rd.label = gpu::view_of("upscale");
            rd.colorAttachmentCount = 1;
            rd.colorAttachments = &color;
            const gpu::GpuRenderPassEncoder pass(
                wgpuCommandEncoderBeginRenderPass(frame.encoder(), &rd));
            app->draw_upscale(pass.get());
            overlay->draw(pass.get());
            overlay_drawn = true;
            wgpuRenderPassEncoderEnd(pass.get());
        } else if (app) {
            app->finish(frame.encoder(), frame.frame.view.get());
        } else {
            // Without an application a frame is the background colour.
            const Color& bg = config.background_color;
            color.clearValue = {bg[0], bg[1], bg[2], bg[3]};
            WGPURenderPassDescriptor rd{};
            rd.label = gpu::view_of("finish");
            rd.colorAttachmentCount = 1;
            rd.colorAttachments = &color;
            const gpu::GpuRenderPassEncoder pass(
                wgpuCommandEncoderBeginRenderPass(frame.encoder(), &rd));
            wgpuRenderPassEncoderEnd(pass.get());
        }
        // In the last two cases the overlay gets its own pass, loading the frame, but only when it
        // has something to draw.
        if (!overlay_drawn && !overlay->instances.empty()) {
            color.loadOp = WGPULoadOp_Load;  // over the finished frame
            WGPURenderPassDescriptor rd{};
            rd.label = gpu::view_of("chrome");
            rd.colorAttachmentCount = 1;
            rd.colorAttachments = &color;
            const std::optional<WGPUPassTimestampWrites> times =
                timer ? timer->pass_timestamps("chrome") : std::nullopt;
            rd.timestampWrites = times ? &*times : nullptr;
            const gpu::GpuRenderPassEncoder pass(
                wgpuCommandEncoderBeginRenderPass(frame.encoder(), &rd));
            overlay->draw(pass.get());
            wgpuRenderPassEncoderEnd(pass.get());
        }
        target.finish(frame.encoder(), frame.frame);
        // The timer's resolve goes in the frame's own submission, right after the frame.
        gpu::GpuCommandBuffer timer_commands;
        if (timer) {
            timer_commands = timer->resolve(gpu.device.get(), timer->end_frame());
        }
        // The timer's commands, if any, go in the same submit as the frame.
        result.submitted = frame.submit(timer_commands.get());
        if (timer) {
            // Mapping is requested after the submit that writes the buffers; collect in a later
            // update reads the results.
            timer->map_pending();
        }
        // Only frames with output count as rendered, which is what lets scene_ready turn on.
        rendered = true;
    } else {
        result.submitted = frame.submit();
    }
    result.acquire_ms = frame.acquire_ms;
    // The surface texture is moved out to the caller along with the acquire time.
    result.surface_texture = std::move(frame.frame.surface_texture);
    return result;
}

}  // namespace korvanta
