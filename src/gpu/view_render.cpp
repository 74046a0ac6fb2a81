/*
 * Records one frame's scene passes in a fixed order and draws the final full-screen grade.
 * `render` first writes every uniform block, then uploads a newly arrived video picture, captures
 * the screen into the history ring at 30 Hz and updates the live colour. It then draws the
 * half-size clouds, the mirrored pair of passes, the single-sample depth and the opaque scene. The
 * multisampled shell-back and shell-front passes follow, each resolved into its own target, and
 * finally the beam and the composite. Between frames it moves the `ScreenFeed` (history clock and
 * layer, `has_frame`, state), `total_time_`, `cloud_clock_` and the mirrored camera. `finish`
 * draws one full-screen triangle from the scene's finish group into the caller's target; both do
 * nothing before `resize` has made the scene targets.
 */
#include "gpu/view.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>

#include <glm/matrix.hpp>

#include <korvanta/assets.h>
#include <korvanta/diag.h>

#include "gpu/scene_uniforms.h"
#include "gpu/view_internal.h"

namespace quorvanel::gpu {

using namespace view_detail;

// Expects `screen.clip` and its shared state to be set, as `render` checks before calling. A taken
// frame is handed back at the end even when its planes are too short to upload.
void View::record_video(WGPUDevice device, WGPUQueue queue, WGPUCommandEncoder encoder,
                        ScreenFeed& screen) {
    ClipFeed& clip = *screen.clip;
    std::optional<korvanta::VideoFrame> frame =
        korvanta::take_video_frame(*clip.shared, clip.frames_consumed);
    if (!frame) {
        return;
    }
    // Only the first picture of a clip flips `has_frame` and moves `Starting` on to `FadingIn`;
    // any other state stays as it is.
    if (screen.first_frame_pending != 0) {
        screen.has_frame = 1;
        screen.first_frame_pending = 0;
        if (screen.state == ScreenState::Starting) {
            screen.state = ScreenState::FadingIn;
        }
    }
    const Pipelines& p = *p_;
    Video& v = *video_;
    const std::uint32_t w = frame->width, h = frame->height;
    // The chroma planes are half size, rounded up: a 1921 × 1081 picture gets 961 × 541 chroma
    // texels, two bytes each in RG8.
    const std::uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    // The group holds the plane views, so it is rebuilt with them. `std::max` keeps a zero-sized
    // frame from asking for zero-sized textures.
    if (!v.luma || v.width != w || v.height != h) {
        v.width = w;
        v.height = h;
        v.luma = make_texture(device, "video-luma", std::max(w, 1u), std::max(h, 1u),
                              WGPUTextureFormat_R8Unorm, CD | TB);
        v.chroma = make_texture(device, "video-chroma", std::max(cw, 1u), std::max(ch, 1u),
                                WGPUTextureFormat_RG8Unorm, CD | TB);
        v.luma_view = make_view(v.luma.get(), "video-luma");
        v.chroma_view = make_view(v.chroma.get(), "video-chroma");
        const BindResource resources[] = {p.conversion_buffer.get(), v.luma_view.get(),
                                          v.chroma_view.get(), p.video_sampler.get()};
        v.group = create_bind_group(device, p.video_layout.get(), resources, "video");
    }
    // A picture whose planes are shorter than its size would read past them: it is skipped.
    const bool whole = frame->luma.size() >= std::size_t{w} * h &&
                       frame->chroma.size() >= std::size_t{2} * cw * ch;
    // For 1920 × 1080 this needs at least 2,073,600 luma bytes and 2 × 960 × 540 = 1,036,800
    // chroma bytes.
    if (whole && w > 0 && h > 0) {
        // Rows are tightly packed at `row` bytes. `wgpuQueueWriteTexture`, unlike
        // buffer-to-texture copies, needs no 256-byte row alignment, so odd widths upload as they
        // are.
        auto upload = [&](WGPUTexture texture, const std::vector<std::uint8_t>& bytes,
                          std::uint32_t row, std::uint32_t width, std::uint32_t height) {
            WGPUTexelCopyTextureInfo dst{};
            dst.texture = texture;
            dst.aspect = WGPUTextureAspect_All;
            WGPUTexelCopyBufferLayout layout{};
            layout.bytesPerRow = row;
            layout.rowsPerImage = height;
            const WGPUExtent3D extent{width, height, 1};
            wgpuQueueWriteTexture(queue, &dst, bytes.data(), std::size_t{row} * height, &layout,
                                  &extent);
        };
        upload(v.luma.get(), frame->luma, w, w, h);
        upload(v.chroma.get(), frame->chroma, 2 * cw, cw, ch);
        // The conversion is rewritten from the clip's matrix and range with each uploaded picture.
        write(queue, p.conversion_buffer.get(),
              uniforms::conversion_of(clip.colour.matrix, clip.colour.full_range));
        {
            const GpuRenderPassEncoder pass =
                begin_pass(encoder, "video", ColorTarget{.view = p.screen_video_level0.get()});
            wgpuRenderPassEncoderSetPipeline(pass.get(), p.video.get());
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, v.group.get(), 0, nullptr);
            wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
            end_pass(pass);
        }
        mipmaps_->generate(encoder, p.screen_video_chain, 0);
    }
    korvanta::return_video_frame(*clip.shared, std::move(*frame));
}

void View::render(WGPUDevice device, WGPUQueue queue, WGPUCommandEncoder encoder, FrameInput& input,
                  PassObserver* observer) {
    // The observer may hand back a different encoder; since the lambdas capture by reference,
    // every pass recorded after that goes into the new one.
    auto passed = [&](std::string_view label) {
        if (observer != nullptr) {
            encoder = observer->after_pass(label, encoder);
        }
    };
    // 1: nothing before the first resize.
    if (!targets_->scene) {
        return;
    }
    const Pipelines& p = *p_;
    const Targets& t = *targets_;
    const Targets::Scene& sc = *t.scene;
    const TargetSizes& s = sc.sizes;
    const scene::Camera& camera = input.camera;
    const scene::Scene& scene = input.scene;
    ScreenFeed& screen = input.screen;
    const double dt = input.dt;

    // 2-5: time, the mirrored camera, the parts and both frame blocks.
    total_time_ += dt;
    mirrored_ = mirror_camera(camera, scene.floor.model);
    camera_above_floor_ = mirrored_.above_floor;
    // The reflection passes draw the same cartridges from the mirror, when they draw at all.
    const std::array<glm::dmat4, 2> cameras = {
        camera.projection() * camera.view(),
        mirrored_.camera.projection() * mirrored_.camera.view()};
    // With culling off no camera is passed; otherwise the span holds the main camera, plus the
    // mirror when the camera is above the floor and the mirror therefore sees the floor.
    const std::size_t seeing = !cull_cartridges ? 0 : camera_above_floor_ ? 2 : 1;
    parts_->update(queue, input.tower, scene, camera.position,
                   std::span<const glm::dmat4>(cameras.data(), seeing));
    write_frame_uniforms(queue, p.frame_buffer.get(), camera, s.scene_width, s.scene_height,
                         total_time_, dt, scene, screen.cover);
    // The mirrored block falls back to a 1 × 1 size when there are no half targets.
    const std::uint32_t hw = t.half ? t.half->width : 1;
    const std::uint32_t hh = t.half ? t.half->height : 1;
    write_frame_uniforms(queue, p.reflection_frame_buffer.get(), mirrored_.camera, hw, hh,
                         total_time_, dt, scene, screen.cover);

    // 6: the effect blocks, with the history as it stands before this frame's capture.
    const double sw = s.scene_width, sh = s.scene_height;
    // The aspect is the scene target's, e.g. 1920 / 1080 ≈ 1.778.
    const uniforms::Finish finish{{f(focus_distance), 0.0012f, 0.004f, 0},
                                  {f(camera.near), f(camera.far), f(sw / sh), 0.95f},
                                  {1.14f, 1.18f, 0.018f, 1.0f},
                                  {f(sw), f(sh), 0.35f, 0}};
    write(queue, p.finish_buffer.get(), finish);
    const uniforms::Composite composite{{4.45f, 4.0f, f(camera.near), f(camera.far)},
                                        {0.0033465358f, 0.0024282159f, 0.0021246888f, 0.6f},
                                        {0.18116425f, 0.13843161f, 0.104616486f, 1.0f},
                                        {static_cast<float>(screen.history_layer), 0, 0, 0}};
    write(queue, p.composite_buffer.get(), composite);
    const glm::dmat4& view_projection = cameras[0];
    {
        const scene::Volume& v = scene.screen.volume;
        const glm::dmat4 model = dmat4(v.model);
        // The inverse model maps world points into the box, and the inverse of the view-projection
        // times the model maps clip space straight into it. `history_clock * 30` counts capture
        // intervals, so 0.02 s gives 0.6.
        const uniforms::Volume volume{
            mat4(v.model),
            to_f32(glm::inverse(model)),
            to_f32(glm::inverse(view_projection * model)),
            {v.blur, v.brightness, v.ground, v.spread},
            {static_cast<float>(screen.history_layer), static_cast<float>(HISTORY_LAYERS),
             f(screen.history_clock * 30.0), v.threshold},
            {static_cast<float>(s.beam_width), static_cast<float>(s.beam_height),
             f(screen.screen_clock), 0}};
        write(queue, p.volume_buffer.get(), volume);
    }
    {
        const scene::Floor& fl = scene.floor;
        // `cameras[1]` is the mirrored view-projection; `has_frame` rides in the last block's
        // third lane.
        const uniforms::Floor floor{
            mat4(fl.model),
            to_f32(cameras[1]),
            {fl.color[0], fl.color[1], fl.color[2], fl.exposure},
            {fl.spot[0], fl.spot[1], fl.spot[2], 0},
            {fl.screen[0], fl.screen[1], fl.screen[2], fl.screen[3]},
            {fl.beam[0], fl.beam[1], static_cast<float>(screen.has_frame), 0}};
        write(queue, p.floor_buffer.get(), floor);
    }

    // 7: the newest picture of the clip, when one arrived.
    if (screen.clip && screen.clip->shared &&
        screen.clip->shared->published.load(std::memory_order_acquire) >
            screen.clip->frames_consumed) {
        record_video(device, queue, encoder, screen);
        passed("video");
    }

    // 8: the screen block, and a capture into the history at 30 Hz.
    {
        const uniforms::Screen block{mat4(scene.screen.model),
                                     {scene.screen.brightness, static_cast<float>(screen.has_frame),
                                      f(screen.cover), f(screen.screen_clock)},
                                     {4.8f, 2.7f, f(screen.light_rate), f(dt)}};
        write(queue, p.screen_buffer.get(), block);
    }
    // A full-screen draw of the screen module into one target.
    auto screen_pass = [&](const ColorTarget& target, WGPURenderPipeline pipeline) {
        const GpuRenderPassEncoder pass = begin_pass(encoder, "screen", target);
        wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline);
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, p.screen_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
        end_pass(pass);
    };
    // At most one capture per frame, even when the clock covers several intervals; `fmod` keeps
    // the remainder, so 0.05 s becomes 0.05 - 0.0333 ≈ 0.0167. The layer moves before the draw,
    // from 47 back round to 0, so `history_layer` always names the newest capture, overwriting the
    // oldest. The volume and composite blocks were already written with the layer as it stood
    // before this step.
    if (screen.history_clock >= HISTORY_INTERVAL) {
        screen.history_clock = std::fmod(screen.history_clock, HISTORY_INTERVAL);
        screen.history_layer = (screen.history_layer + 1) % HISTORY_LAYERS;
        screen_pass(ColorTarget{.view = p.history_layers[screen.history_layer].get(),
                                .clear_value = {0, 0, 0, 0}},
                    p.capture.get());
        // Only the layer just captured has its mip levels regenerated.
        mipmaps_->generate(encoder, p.history_chain, screen.history_layer);
        passed("screen capture");
    }

    // 9: the live colour follows the screen's average.
    screen_pass(ColorTarget{.view = p.live_colour_view.get(), .clear = false}, p.colour.get());
    passed("live colour");

    // 10: the fog clouds at half size.
    if (t.clouds) {
        // Unlike `total_time_`, the cloud clock stands still while there are no cloud targets.
        cloud_clock_ += dt;
        const scene::Fog& fog = scene.fog;
        const uniforms::Clouds clouds{{fog.color[0], fog.color[1], fog.color[2], fog.alpha},
                                      {fog.fade[0], fog.fade[1], fog.scale, f(cloud_clock_)}};
        write(queue, p.clouds_buffer.get(), clouds);
        const GpuRenderPassEncoder pass =
            begin_pass(encoder, "clouds",
                       ColorTarget{.view = t.clouds->view.get(), .clear_value = {0, 0, 0, 0}});
        wgpuRenderPassEncoderSetPipeline(pass.get(), p.clouds.get());
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, p.clouds_group.get(), 0, nullptr);
        if (p.cloud_count > 0) {
            wgpuRenderPassEncoderDraw(pass.get(), 6, p.cloud_count, 0, 0);
        }
        end_pass(pass);
        passed("clouds");
    }

    // Decides whether the beam is drawn from its far faces for a given eye.
    auto inside = [&](const glm::dvec3& eye) {
        return inside_volume(scene.screen.volume.model, eye);
    };
    // The shells' front faces, their glints and the labels on them; group 1 is the caller's.
    auto draw_shell_fronts = [&](WGPURenderPassEncoder e) {
        wgpuRenderPassEncoderSetPipeline(e, parts_->shell_front());
        parts_->draw_group(e, SHELL_GROUP);
        wgpuRenderPassEncoderSetPipeline(e, parts_->glint());
        parts_->draw_group(e, SHELL_GROUP);
        wgpuRenderPassEncoderSetPipeline(e, parts_->print());
        parts_->draw_group(e, PRINT_GROUP);
    };

    // 11: the mirrored scene, drawn only when the camera sees the floor from above.
    if (t.half) {
        const Targets::Half& half = *t.half;
        {
            const GpuRenderPassEncoder pass =
                begin_pass(encoder, "reflection",
                           ColorTarget{.view = half.colour_view.get(),
                                       .resolve = half.transmission_level0.get()},
                           DepthTarget{.view = half.depth_view.get()});
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, p.reflection_frame_group.get(), 0,
                                              nullptr);
            if (camera_above_floor_) {
                parts_->draw(pass.get(), PartsPass::Opaque, sc.parts_groups[1].get());
                wgpuRenderPassEncoderSetPipeline(pass.get(), p.screen_picture.get());
                wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, p.screen_group.get(), 0, nullptr);
                wgpuRenderPassEncoderDraw(pass.get(), 6, 1, 0, 0);
            }
            end_pass(pass);
        }
        // The mirrored opaque picture's chain is built before the shells are drawn over it.
        mipmaps_->generate(encoder, half.transmission_chain, 0);
        passed("reflection");
        {
            // Loads the colour and depth of the first pass, so `reflection` ends up holding the
            // opaque picture with the shells and the beam over it.
            const GpuRenderPassEncoder pass =
                begin_pass(encoder, "reflection shells",
                           ColorTarget{.view = half.colour_view.get(),
                                       .resolve = half.reflection_level0.get(),
                                       .clear = false},
                           DepthTarget{.view = half.depth_view.get(), .clear = false});
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, p.reflection_frame_group.get(), 0,
                                              nullptr);
            if (camera_above_floor_) {
                WGPURenderPassEncoder e = pass.get();
                wgpuRenderPassEncoderSetBindGroup(e, 1, sc.parts_groups[2].get(), 0, nullptr);
                wgpuRenderPassEncoderSetPipeline(e, parts_->shell_back());
                parts_->draw_group(e, SHELL_GROUP);
                draw_shell_fronts(e);
                wgpuRenderPassEncoderSetPipeline(e, inside(mirrored_.camera.position)
                                                        ? p.reflected_beam_inside.get()
                                                        : p.reflected_beam.get());
                wgpuRenderPassEncoderSetBindGroup(e, 1, sc.beam_group.get(), 0, nullptr);
                // 36 vertices, the 12 triangles of the beam's box.
                wgpuRenderPassEncoderDraw(e, 36, 1, 0, 0);
            }
            end_pass(pass);
        }
        mipmaps_->generate(encoder, half.reflection_chain, 0);
        passed("reflection shells");
    }

    // Floor, parts and screen picture, as the depth and the opaque passes both draw them.
    auto draw_solid = [&](WGPURenderPassEncoder e, WGPURenderPipeline floor_pipeline,
                          PartsPass parts, WGPURenderPipeline picture) {
        wgpuRenderPassEncoderSetBindGroup(e, 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetPipeline(e, floor_pipeline);
        wgpuRenderPassEncoderSetBindGroup(e, 1, sc.floor_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(e, 6, 1, 0, 0);
        parts_->draw(e, parts, sc.parts_groups[1].get());
        wgpuRenderPassEncoderSetPipeline(e, picture);
        wgpuRenderPassEncoderSetBindGroup(e, 1, p.screen_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(e, 6, 1, 0, 0);
    };

    // 12: the single-sample depth that the beam, composite and finish read.
    {
        // Depth only and single-sample, apart from the multisampled depth of the passes that
        // follow, because later passes read this one as a texture.
        const GpuRenderPassEncoder pass =
            begin_pass(encoder, "depth", std::nullopt, DepthTarget{.view = sc.depth_view.get()});
        draw_solid(pass.get(), p.floor_depth.get(), PartsPass::Depth, p.screen_picture_depth.get());
        end_pass(pass);
    }
    passed("depth");

    // 13: the opaque scene, resolved into the first transmission copy.
    {
        const GpuRenderPassEncoder pass = begin_pass(
            encoder, "opaque",
            ColorTarget{.view = sc.msaa_view.get(), .resolve = sc.transmission[0].level0.get()},
            DepthTarget{.view = sc.msaa_depth_view.get()});
        draw_solid(pass.get(), p.floor.get(), PartsPass::Opaque, p.screen_picture.get());
        end_pass(pass);
    }
    // The first transmission copy gets its mip levels before the shell backs are drawn.
    mipmaps_->generate(encoder, sc.transmission[0].chain, 0);
    passed("opaque");

    // 14: the shells' back faces over the first copy, resolved into the second.
    {
        // Loads the opaque colour and depth, so `transmission[1]` holds the opaque scene with the
        // back faces over it.
        const GpuRenderPassEncoder pass =
            begin_pass(encoder, "shell backs",
                       ColorTarget{.view = sc.msaa_view.get(),
                                   .resolve = sc.transmission[1].level0.get(),
                                   .clear = false},
                       DepthTarget{.view = sc.msaa_depth_view.get(), .clear = false});
        WGPURenderPassEncoder e = pass.get();
        wgpuRenderPassEncoderSetBindGroup(e, 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(e, 1, sc.parts_groups[0].get(), 0, nullptr);
        wgpuRenderPassEncoderSetPipeline(e, parts_->shell_back());
        parts_->draw_group(e, SHELL_GROUP);
        end_pass(pass);
    }
    mipmaps_->generate(encoder, sc.transmission[1].chain, 0);
    passed("shell backs");

    // 15: the front faces, glints and labels, resolved into "scene".
    {
        // Still loading the same multisampled colour, so "scene" holds the opaque scene, the back
        // faces and the front faces together.
        const GpuRenderPassEncoder pass = begin_pass(
            encoder, "shell fronts",
            ColorTarget{.view = sc.msaa_view.get(), .resolve = sc.scene_view.get(), .clear = false},
            DepthTarget{.view = sc.msaa_depth_view.get(), .clear = false});
        WGPURenderPassEncoder e = pass.get();
        wgpuRenderPassEncoderSetBindGroup(e, 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(e, 1, sc.parts_groups[1].get(), 0, nullptr);
        draw_shell_fronts(e);
        end_pass(pass);
    }
    passed("shell fronts");

    // 16: the beam at half the scene size.
    {
        // Draws at the beam size `B` from `TargetSizes` and clears to opaque black; the pipeline
        // is chosen by whether the camera is inside the box.
        const GpuRenderPassEncoder pass =
            begin_pass(encoder, "beam", ColorTarget{.view = sc.beam_view.get()});
        WGPURenderPassEncoder e = pass.get();
        wgpuRenderPassEncoderSetPipeline(
            e, inside(camera.position) ? p.beam_inside.get() : p.beam.get());
        wgpuRenderPassEncoderSetBindGroup(e, 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(e, 1, sc.beam_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(e, 36, 1, 0, 0);
        end_pass(pass);
    }
    passed("beam");

    // 17: beam, haze and clouds over the scene.
    {
        // One full-screen triangle, with its uniforms and textures all in group 0.
        const GpuRenderPassEncoder pass =
            begin_pass(encoder, "composite", ColorTarget{.view = sc.composite_view.get()});
        wgpuRenderPassEncoderSetPipeline(pass.get(), p.composite.get());
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, sc.composite_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
        end_pass(pass);
    }
    passed("composite");
}

// Draws no picture of its own; it only grades what the finish group binds into `target`.
void View::finish(WGPUCommandEncoder encoder, WGPUTextureView target) const {
    if (!targets_->scene) {
        return;
    }
    // The caller's view is cleared to opaque black and then covered by one full-screen triangle.
    const GpuRenderPassEncoder pass = begin_pass(encoder, "finish", ColorTarget{.view = target});
    wgpuRenderPassEncoderSetPipeline(pass.get(), p_->finish.get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, targets_->scene->finish_group.get(), 0,
                                      nullptr);
    wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
    end_pass(pass);
}

}  // namespace quorvanel::gpu
