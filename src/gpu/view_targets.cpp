/*
 * Rebuilds the view's size-dependent GPU targets and the bind groups that read them, and fits the
 * camera to the frame's logical shape. The sizes come from `target_sizes` of the logical size and
 * render scale. The scene targets are rebuilt only when those sizes or the logical size change.
 * Inside that rebuild, the half-size reflection targets and the cloud texture are remade only when
 * their own size changed. An upscale target, with a bind group built from the upscale pass's group
 * 0 bindings, exists only while the scene size differs from the frame's pixel size. Each `builds_`
 * counter counts the rebuilds of its target set.
 */
#include "gpu/view.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <glm/matrix.hpp>

#include <korvanta/assets.h>
#include <korvanta/diag.h>

#include "gpu/scene_uniforms.h"
#include "gpu/view_internal.h"

namespace quorvanel::gpu {

using namespace view_detail;

void View::resize(const GpuContext& gpu, const korvanta::FrameSize& size, float render_scale,
                  scene::Camera& camera, const Pass* upscale) {
    WGPUDevice device = gpu.device.get();
    const Pipelines& p = *p_;
    Targets& t = *targets_;
    const float w = size.logical_width;
    const float h = size.logical_height;
    // 1: the camera follows the logical shape.
    camera.aspect = static_cast<double>(w / std::max(h, 1.0f));
    // A square frame counts as landscape and gets 22.
    camera.fov = h > w ? 34.0 : 22.0;

    // 2-6: the targets, only when a size changed.
    const TargetSizes s = target_sizes(w, h, render_scale);
    // On the first call `t.scene` is empty, so `same` is false and everything is built. The
    // logical size is compared exactly, so any change to it rebuilds the scene targets even when
    // the scene size stays the same.
    const bool same = t.scene && t.scene->sizes.scene_width == s.scene_width &&
                      t.scene->sizes.scene_height == s.scene_height &&
                      t.scene->logical_width == w && t.scene->logical_height == h;
    if (!same) {
        const WGPUTextureUsage extra = extra_target_usage;
        // The half targets survive a scene rebuild when their size is unchanged. They are only
        // ever rebuilt inside this branch, so every bind group that reads them is remade with
        // them.
        if (!t.half || t.half->width != s.half_width || t.half->height != s.half_height) {
            // The old half targets are dropped before the replacements are created.
            t.half.reset();
            Targets::Half half;
            half.width = s.half_width;
            half.height = s.half_height;
            // The two reflection textures get a full mip chain so that `mipmaps_` can fill it. The
            // colour and depth attachments have one level and 4 samples.
            const std::uint32_t levels = full_levels(s.half_width, s.half_height);
            half.reflection = make_texture(device, "reflection", s.half_width, s.half_height, HDR,
                                           TB | RA | extra, levels);
            half.reflection_transmission =
                make_texture(device, "reflection transmission", s.half_width, s.half_height, HDR,
                             TB | RA | extra, levels);
            half.colour = make_texture(device, "reflection colour", s.half_width, s.half_height,
                                       HDR, RA, 1, 4);
            half.colour_view = make_view(half.colour.get(), "reflection colour");
            half.depth = make_texture(device, "reflection depth", s.half_width, s.half_height, D24,
                                      RA, 1, 4);
            half.depth_view = make_view(half.depth.get(), "reflection depth");
            const std::uint32_t layer0[] = {0};
            // Each mip chain is prepared on layer 0 only. The one-level view starting at level 0
            // is the view that gets rendered to, and the view without a range is the one that gets
            // sampled.
            half.reflection_chain = mipmaps_->prepare(device, half.reflection.get(), layer0);
            half.reflection_level0 =
                make_view(half.reflection.get(), "reflection", WGPUTextureViewDimension_2D, 0, 1);
            half.transmission_chain =
                mipmaps_->prepare(device, half.reflection_transmission.get(), layer0);
            half.transmission_level0 =
                make_view(half.reflection_transmission.get(), "reflection transmission",
                          WGPUTextureViewDimension_2D, 0, 1);
            half.transmission_all =
                make_view(half.reflection_transmission.get(), "reflection transmission");
            t.half = std::move(half);
            ++builds_.half;
        }
        // The clouds share the half size but are checked separately. Assigning the new value
        // replaces the old texture.
        if (!t.clouds || t.clouds->width != s.half_width || t.clouds->height != s.half_height) {
            Targets::Clouds clouds;
            clouds.width = s.half_width;
            clouds.height = s.half_height;
            clouds.texture =
                make_texture(device, "clouds", s.half_width, s.half_height, HDR, TB | RA | extra);
            clouds.view = make_view(clouds.texture.get(), "clouds");
            t.clouds = std::move(clouds);
            ++builds_.clouds;
        }

        // Within this branch the scene set is always built afresh. It replaces `t.scene` only once
        // it is complete.
        Targets::Scene sc;
        sc.sizes = s;
        sc.logical_width = w;
        sc.logical_height = h;
        const std::uint32_t sw = s.scene_width, sh = s.scene_height;
        const std::uint32_t layer0[] = {0};
        // Each transmission slot gets its own full mip chain at the scene size, plus a level-0
        // view and an all-levels view.
        for (Targets::Transmission& tr : sc.transmission) {
            tr.texture = make_texture(device, "transmission", sw, sh, HDR, TB | RA | extra,
                                      full_levels(sw, sh));
            tr.chain = mipmaps_->prepare(device, tr.texture.get(), layer0);
            tr.level0 =
                make_view(tr.texture.get(), "transmission", WGPUTextureViewDimension_2D, 0, 1);
            tr.all = make_view(tr.texture.get(), "transmission");
        }
        sc.beam = make_texture(device, "beam", s.beam_width, s.beam_height, HDR, TB | RA | extra);
        // The depth texture is D32, without the extra usage flags the colour targets get.
        sc.depth = make_texture(device, "depth", sw, sh, D32, TB | RA);
        sc.scene = make_texture(device, "scene", sw, sh, HDR, TB | RA | extra);
        sc.composite = make_texture(device, "composite", sw, sh, HDR, TB | RA | extra);
        sc.beam_view = make_view(sc.beam.get(), "beam");
        sc.depth_view = make_view(sc.depth.get(), "depth");
        sc.scene_view = make_view(sc.scene.get(), "scene");
        sc.composite_view = make_view(sc.composite.get(), "composite");
        {
            // The beam group samples the new depth view, so it has to be recreated together with
            // the depth texture.
            const BindResource resources[] = {p.volume_buffer.get(), p.history_array_view.get(),
                                              p.screen_sampler.get(), sc.depth_view.get()};
            sc.beam_group = create_bind_group(device, p.beam_layout.get(), resources, "beam");
        }
        {
            // `t.clouds` is always set by this point, because the block above fills it whenever it
            // is missing.
            const BindResource resources[] = {p.composite_buffer.get(),
                                              sc.scene_view.get(),
                                              sc.beam_view.get(),
                                              sc.depth_view.get(),
                                              t.clouds->view.get(),
                                              p.history_array_view.get(),
                                              p.linear.get()};
            sc.composite_group =
                create_bind_group(device, p.composite_layout.get(), resources, "post");
        }
        {
            const BindResource resources[] = {p.finish_buffer.get(), sc.composite_view.get(),
                                              sc.depth_view.get(), p.linear.get()};
            sc.finish_group = create_bind_group(device, p.finish_layout.get(), resources, "post");
        }
        // The floor group and the third particle group both read `t.half`, which the half-target
        // block guarantees is set.
        KORVANTA_CHECK(t.half.has_value(), "the floor targets exist");
        {
            // This all-levels view exists only long enough to create the floor group.
            const GpuTextureView reflection_all = make_view(t.half->reflection.get(), "reflection");
            const BindResource resources[] = {p.floor_buffer.get(),
                                              reflection_all.get(),
                                              p.concrete_diffuse.view.get(),
                                              p.concrete_normal.view.get(),
                                              p.concrete_roughness.view.get(),
                                              p.screen_video_view.get(),
                                              p.floor_repeat.get(),
                                              p.floor_clamp.get()};
            sc.floor_group = create_bind_group(device, p.floor_layout.get(), resources, "floor");
        }
        // The multisampled colour and depth attachments are 4-sample, single-level, and at the
        // scene size.
        sc.msaa = make_texture(device, "scene msaa", sw, sh, HDR, RA, 1, 4);
        sc.msaa_view = make_view(sc.msaa.get(), "scene msaa");
        sc.msaa_depth = make_texture(device, "scene depth", sw, sh, D24, RA, 1, 4);
        sc.msaa_depth_view = make_view(sc.msaa_depth.get(), "scene depth");
        // Groups 0 and 1 sample the two scene-size transmission textures, and group 2 samples the
        // half-size reflection transmission. All three also get the live colour view.
        sc.parts_groups[0] = parts_->create_bind_group(device, sc.transmission[0].all.get(),
                                                       p.live_colour_view.get());
        sc.parts_groups[1] = parts_->create_bind_group(device, sc.transmission[1].all.get(),
                                                       p.live_colour_view.get());
        sc.parts_groups[2] = parts_->create_bind_group(device, t.half->transmission_all.get(),
                                                       p.live_colour_view.get());
        t.scene = std::move(sc);
        ++builds_.scene;
    }

    // 7: the upscale target, only while the scene size differs from the frame's.
    if (s.scene_width == size.width && s.scene_height == size.height) {
        upscale_.reset();
    } else if (!upscale_ || upscale_->width != s.scene_width ||
               upscale_->height != s.scene_height) {
        UpscaleTarget u;
        u.width = s.scene_width;
        u.height = s.scene_height;
        // The upscale texture uses the surface format `gpu.format` rather than HDR.
        u.texture = make_texture(device, "upscale", u.width, u.height, gpu.format,
                                 TB | RA | extra_target_usage);
        u.view = make_view(u.texture.get(), "upscale");
        // Without a pass or pipeline, `u.bind_group` stays empty, which `PreviewApp::has_upscale`
        // reads as "no upscale".
        if (upscale != nullptr && upscale->pipeline) {
            // This layout is the one the pipeline derived for group 0.
            const GpuBindGroupLayout layout(
                wgpuRenderPipelineGetBindGroupLayout(upscale->pipeline.get(), 0));
            // The binding number indexes this array directly: binding 0 is the upscale view and
            // binding 1 is the linear sampler.
            const BindResource all[] = {u.view.get(), gpu.linear.get()};
            std::vector<WGPUBindGroupEntry> entries;
            // With no groups the loop runs over an empty list. `make_upscale_pass` lists {0, used}
            // and {1, used}, which yields two entries.
            for (const auto& [binding, used] : upscale->groups.empty()
                                                   ? std::vector<std::pair<std::uint32_t, bool>>{}
                                                   : upscale->groups[0]) {
                // Unused bindings, and any binding of 2 or above, get no entry.
                if (!used || binding >= std::size(all)) {
                    continue;
                }
                WGPUBindGroupEntry e{};
                e.binding = binding;
                e.size = WGPU_WHOLE_SIZE;
                // Each entry takes both fields of its resource.
                e.sampler = all[binding].sampler;
                e.textureView = all[binding].view;
                entries.push_back(e);
            }
            WGPUBindGroupDescriptor d{};
            d.label = view_of(upscale->label);
            d.layout = layout.get();
            d.entryCount = entries.size();
            d.entries = entries.data();
            u.bind_group = GpuBindGroup(wgpuDeviceCreateBindGroup(device, &d));
        }
        upscale_ = std::move(u);
        ++builds_.upscale;
    }
}

}  // namespace quorvanel::gpu
