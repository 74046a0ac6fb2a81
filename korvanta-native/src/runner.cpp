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
    // The desktop is asked once even when the option forces reduced motion.
    r.reduced_motion = std::make_shared<ReducedMotionFlag>(query_reduced_motion());
    r.reduced_motion_forced = options.reduced_motion;
    if (!options.reduced_motion) {
        r.reduced_motion_watcher = reduced_motion_thread(r.reduced_motion);
    }
    r.make_app();
    if (config.cover) {
        r.cover = Reveal{.state = Reveal::Pending,
                         .curve = {0.25f, 0.1f, 0.25f, 1.0f},
                         .delay = 0,
                         .duration = config.cover->duration,
                         .from = 0};
    } else {
        r.cover = Reveal{.state = Reveal::None};
    }
    return r;
}

void Runner::make_app() {
    if (!config.make_app) {
        return;
    }
    AppServices services{.audio = *audio, .gpu = gpu, .options = options, .config = config,
                         .size = size, .headless = headless};
    // The new app is built while the old one still exists; only then is the old one dropped.
    std::unique_ptr<Application> next = config.make_app(services);
    app = std::move(next);
    app->restart_quality(size.scale);
    app->resize(gpu, size);
}

void Runner::resize(const FrameSize& new_size) {
    size = new_size;
    if (app) {
        app->restart_quality(size.scale);
        app->resize(gpu, size);
    }
}

RedrawMode Runner::update(double t, float frame_dt) {
    time = t;
    dt = frame_dt;
    // The device poll: device-lost and error callbacks and buffer maps run here.
    gpu.process_events();
    audio->start_gate(input.gesture);
    if (rendered && !config.defer_reveal) {
        scene_ready = true;
    }
    audio->free_returned();
    audio->check_failure();
    audio->render_offline(dt);
    audio->analyse(dt);
    if (app) {
        app->update(*this);
    }
    input.clear_frame();
    ++update_count;
    if (exit_requested) {
        return RedrawMode::Exit;
    }
    if (idle_requested) {
        return RedrawMode::Idle;
    }
    return RedrawMode::Render;
}

RenderedFrame Runner::render(gpu::FrameTarget& target) {
    RenderedFrame result;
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
        if (app && app->has_upscale()) {
            color.clearValue = {0, 0, 0, 1};
            WGPURenderPassDescriptor rd{};
            rd.label = gpu::view_of("upscale");
            rd.colorAttachmentCount = 1;
            rd.colorAttachments = &color;
            const gpu::GpuRenderPassEncoder pass(
                wgpuCommandEncoderBeginRenderPass(frame.encoder(), &rd));
            app->draw_upscale(pass.get());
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
        target.finish(frame.encoder(), frame.frame);
        rendered = true;
    }
    result.submitted = frame.submit();
    result.acquire_ms = frame.acquire_ms;
    result.surface_texture = std::move(frame.frame.surface_texture);
    return result;
}

}  // namespace korvanta
