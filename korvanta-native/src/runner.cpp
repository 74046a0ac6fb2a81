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
    // Until the scene renderer draws it, a frame is the background colour.
    if (gpu::acquire_frame_target(frame)) {
        result.output = true;
        const Color& bg = config.background_color;
        WGPURenderPassColorAttachment color{};
        color.view = frame.frame.view.get();
        color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        color.loadOp = WGPULoadOp_Clear;
        color.storeOp = WGPUStoreOp_Store;
        color.clearValue = {bg[0], bg[1], bg[2], bg[3]};
        WGPURenderPassDescriptor rd{};
        rd.label = gpu::view_of("finish");
        rd.colorAttachmentCount = 1;
        rd.colorAttachments = &color;
        const gpu::GpuRenderPassEncoder pass(
            wgpuCommandEncoderBeginRenderPass(frame.encoder(), &rd));
        wgpuRenderPassEncoderEnd(pass.get());
        target.finish(frame.encoder(), frame.frame);
        rendered = true;
    }
    result.submitted = frame.submit();
    result.acquire_ms = frame.acquire_ms;
    result.surface_texture = std::move(frame.frame.surface_texture);
    return result;
}

}  // namespace korvanta
