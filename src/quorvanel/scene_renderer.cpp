/*
 * Implements the Renderer interface over gpu::View and an upscale pass. resize forwards the app's
 * output size, render scale and camera. record copies the video screen's state into a ScreenFeed,
 * renders, and then copies back what the GPU side changed. The feed persists across frames, so its
 * clip reference is replaced only when the playback's shared decoder state changes. When the view
 * has an upscale bind group, record finishes into the upscale view, and draw_upscale later draws
 * three vertices with the upscale pipeline and that bind group.
 */
#include <korvanta/config.h>
#include <korvanta/gpu/handles.h>
#include <korvanta/gpu/pipeline.h>
#include <korvanta/shader_sources.h>

#include "gpu/view.h"
#include "quorvanel/application.h"

namespace quorvanel {

namespace {

class ViewRenderer final : public Renderer {
public:
    ViewRenderer(korvanta::gpu::GpuContext& context, const scene::Scene& scene)
        : view_(context, scene), upscale_(gpu::make_upscale_pass(context)) {}

    void resize(korvanta::gpu::GpuContext& context, App& app) override {
        view_.resize(context, app.output_size, app.quality.render_scale, app.camera, &upscale_);
    }

    // feed_in must run before render and feed_out after it: render reads and updates the feed, and
    // feed_out writes those changes back into the App so that the next update's steps see them.
    void record(korvanta::gpu::GpuContext& context, WGPUCommandEncoder encoder,
                App& app) override {
        VideoScreen& screen = app.video_screen;
        feed_in(screen);
        view_.focus_distance = app.focus_distance;
        gpu::FrameInput input{app.camera, app.scene, feed_, app.tower, app.frame_dt};
        view_.render(context.device.get(), context.queue.get(), encoder, input);
        feed_out(screen);
        // With upscaling, the scene finishes here into the view's own upscale target, which
        // draw_upscale then samples through its bind group.
        if (has_upscale()) {
            view_.finish(encoder, view_.upscale_view());
        }
    }

    // The presence of the bind group that resize set up is the only signal that upscaling is on.
    bool has_upscale() const override { return view_.upscale_bind_group() != nullptr; }

    void draw_upscale(WGPURenderPassEncoder pass) override {
        wgpuRenderPassEncoderSetPipeline(pass, upscale_.pipeline.get());
        wgpuRenderPassEncoderSetBindGroup(pass, 0, view_.upscale_bind_group(), 0, nullptr);
        wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    }

    void finish(WGPUCommandEncoder encoder, WGPUTextureView target) override {
        view_.finish(encoder, target);
    }

private:
    // The screen as the renderer reads it; the clip's reference is taken over once per clip.
    void feed_in(const VideoScreen& screen) {
        feed_.cover = screen.cover;
        feed_.light_rate = screen.light_rate;
        feed_.history_clock = screen.history_clock;
        feed_.history_layer = screen.history_layer;
        feed_.screen_clock = screen.screen_clock;
        feed_.has_frame = screen.has_frame;
        feed_.first_frame_pending = screen.first_frame_pending;
        feed_.state = static_cast<gpu::ScreenState>(screen.state);
        // Comparing the shared pointer keeps the renderer's frames_consumed count across frames;
        // only a new decoder resets it to the playback's count.
        if (!screen.playback) {
            feed_.clip.reset();
        } else if (!feed_.clip || feed_.clip->shared != screen.playback->shared) {
            feed_.clip = gpu::ClipFeed{.shared = screen.playback->shared,
                                       .frames_consumed = screen.playback->consumed,
                                       .colour = screen.playback->colour};
        }
    }

    // What the renderer moved: the history, the picture flags, Starting to FadingIn, and the
    // frames it took.
    void feed_out(VideoScreen& screen) const {
        screen.history_clock = feed_.history_clock;
        screen.history_layer = feed_.history_layer;
        screen.has_frame = feed_.has_frame != 0;
        screen.first_frame_pending = feed_.first_frame_pending != 0;
        screen.state = static_cast<ScreenState>(feed_.state);
        // With no playback or no clip, the consumed count is left alone.
        if (screen.playback && feed_.clip) {
            screen.playback->consumed = feed_.clip->frames_consumed;
        }
    }

    gpu::View view_;
    gpu::Pass upscale_;
    // Kept between frames so that the clip feed and its consumed count survive from one record to
    // the next.
    gpu::ScreenFeed feed_;
};

}  // namespace

std::unique_ptr<Renderer> make_scene_renderer(korvanta::gpu::GpuContext& context,
                                              const scene::Scene& scene,
                                              const korvanta::RunnerConfig&) {
    return std::make_unique<ViewRenderer>(context, scene);
}

}  // namespace quorvanel
