/*
 * Builds the renderer's fixed GPU state and answers queries about its render targets. The View
 * constructor runs numbered steps in order. It decodes the pictures and creates the shared scene
 * bindings and lighting tables. It uploads the scene textures while recording their mip passes
 * into one encoder, hands the parts their data, then builds the floor, cloud, screen, beam, video
 * and post pipelines. Only after all that does it submit the encoder. Size-dependent targets, the
 * upscale pass and video planes start empty, and sizes, target and the upscale getters return
 * nothing or null until they exist.
 */
#include "gpu/view.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <glm/matrix.hpp>

#include <korvanta/assets.h>
#include <korvanta/diag.h>
#include <korvanta/gpu/pipeline.h>
#include <korvanta/shader_sources.h>

#include "gpu/environment.h"
#include "gpu/scene_uniforms.h"
#include "gpu/view_internal.h"

namespace quorvanel::gpu {

using namespace view_detail;

// Rounds to the nearest whole texel count, never below 1 and clamped at the top: 0.4 rounds to 0
// and gives 1, 1279.6 gives 1280.
std::uint32_t target_extent(float x) {
    const float r = std::round(x);
    // Written as a negated >= so that NaN, which fails every comparison, also lands on 1.
    if (!(r >= 1.0f)) {
        return 1;  // negative, zero and NaN
    }
    // 2^32 and above can't be converted to uint32_t, so they clamp to its maximum.
    if (r >= 4294967296.0f) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(r);
}

TargetSizes target_sizes(float logical_width, float logical_height, float render_scale) {
    TargetSizes s;
    s.scene_width = target_extent(logical_width * render_scale);
    s.scene_height = target_extent(logical_height * render_scale);
    s.half_width = target_extent(logical_width * 0.5f);
    s.half_height = target_extent(logical_height * 0.5f);
    s.beam_width = target_extent(static_cast<float>(s.scene_width) * 0.5f);
    s.beam_height = target_extent(static_cast<float>(s.scene_height) * 0.5f);
    return s;
}

bool inside_volume(const scene::Matrix& model, const glm::dvec3& point) {
    // Maps the point into the model's local frame in double precision, where the volume is x and y
    // in [-0.5, 0.5] and z in [0, 1], bounds inclusive.
    const glm::dvec4 local = glm::inverse(dmat4(model)) * glm::dvec4(point, 1.0);
    return std::abs(local.x) <= 0.5 && std::abs(local.y) <= 0.5 && local.z >= 0.0 && local.z <= 1.0;
}

std::uint32_t full_levels(std::uint32_t width, std::uint32_t height) {
    // Mip count of a full chain; the extra 1 gives a 0×0 size one level, and 1920×1080 gives
    // bit_width(1920) = 11.
    return static_cast<std::uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

// Everything of the construction that is not a part.

View::View(const GpuContext& gpu, const scene::Scene& scene) {
    WGPUDevice device = gpu.device.get();
    WGPUQueue queue = gpu.queue.get();
    // Passed to every shader module and pipeline built below.
    const bool unchecked = gpu.unchecked_shaders;
    // 1, 2: mip generation and the pictures, decoded on their threads.
    mipmaps_ = std::make_unique<Mipmaps>(gpu);
    // Blocks until every picture is decoded on the worker pool, one thread per processor by
    // default, before any GPU object below is made.
    const SceneImages images = decode_scene_images(scene.discs.size());
    p_ = std::make_unique<Pipelines>();
    Pipelines& p = *p_;

    // 3-7: the shared scene bindings, the lighting tables and the studio cube.
    p.scene_layout = create_bind_group_layout(device, SCENE_KINDS, "scene");
    p.linear = make_sampler(device, "linear");
    p.repeat = make_sampler(device, "repeat", {.address = WGPUAddressMode_Repeat});
    p.luts = create_lookup_tables(device, queue);
    p.environment = create_environment(gpu, *mipmaps_);
    p.dfg_view = make_view(p.luts.dfg.get(), "dfg");
    p.ltc_matrix_view = make_view(p.luts.ltc_matrix.get(), "ltc matrix");
    p.ltc_amplitude_view = make_view(p.luts.ltc_amplitude.get(), "ltc amplitude");
    p.environment_view =
        make_view(p.environment.get(), "environment", WGPUTextureViewDimension_Cube);
    // Both frame buffers start as zero bytes, 400 for a Frame, before the first frame writes them.
    const std::array<std::uint8_t, sizeof(Frame)> zeros{};
    p.frame_buffer = uniform_buffer(device, "frame", sizeof(Frame));
    p.reflection_frame_buffer = uniform_buffer(device, "reflection frame", sizeof(Frame));
    wgpuQueueWriteBuffer(queue, p.frame_buffer.get(), 0, zeros.data(), zeros.size());
    wgpuQueueWriteBuffer(queue, p.reflection_frame_buffer.get(), 0, zeros.data(), zeros.size());
    // Two scene bind groups share the environment, samplers and lighting tables and differ only in
    // which frame buffer they bind.
    for (auto [buffer, group, label] :
         {std::tuple{p.frame_buffer.get(), &p.frame_group, "frame"},
          std::tuple{p.reflection_frame_buffer.get(), &p.reflection_frame_group,
                     "reflection frame"}}) {
        const BindResource resources[] = {
            buffer,           p.environment_view.get(), p.linear.get(),
            p.dfg_view.get(), p.ltc_matrix_view.get(),  p.ltc_amplitude_view.get(),
            p.repeat.get()};
        *group = create_bind_group(device, p.scene_layout.get(), resources, label);
    }

    // 8: the live colour starts white.
    p.live_colour = make_texture(device, "live colour", 1, 1, HDR, CD | TB | RA);
    {
        const std::uint16_t one = 0x3C00;  // 1.0 as a half float
        const std::uint16_t texel[4] = {one, one, one, one};
        WGPUTexelCopyTextureInfo dst{};
        dst.texture = p.live_colour.get();
        dst.aspect = WGPUTextureAspect_All;
        WGPUTexelCopyBufferLayout layout{};
        // One texel of four 16-bit halves is 8 bytes, and its single row is the whole image.
        layout.bytesPerRow = 8;
        layout.rowsPerImage = 1;
        const WGPUExtent3D size{1, 1, 1};
        wgpuQueueWriteTexture(queue, &dst, texel, sizeof texel, &layout, &size);
    }
    p.live_colour_view = make_view(p.live_colour.get(), "live colour");

    // 9-13: the textures encoder, the cartridges and their pictures.
    WGPUCommandEncoderDescriptor textures_label{};
    textures_label.label = view_of("textures");
    // Every scene texture's mip passes are recorded into this encoder, which stays open until step
    // 17, after all level-0 queue writes, so the passes read uploaded pixels.
    const GpuCommandEncoder textures_encoder(
        wgpuDeviceCreateCommandEncoder(device, &textures_label));
    const korvanta::Bytes geometry = korvanta::embedded_asset("scene/geometry.bin");
    SceneTextures textures =
        create_scene_textures(device, queue, *mipmaps_, textures_encoder.get(), images);
    // Parts receives the geometry blob and the texture set; the floor and clouds then move their
    // own entries out of that set below.
    parts_ = std::make_unique<Parts>(gpu, p.scene_layout.get(), scene, geometry, textures);

    // 14: the floor.
    p.floor_clamp = make_sampler(device, "floor clamp");
    p.floor_layout = create_bind_group_layout(device, FLOOR_KINDS, "floor");
    {
        const WGPUBindGroupLayout layouts[] = {p.scene_layout.get(), p.floor_layout.get()};
        const GpuPipelineLayout layout = pipeline_layout(device, "floor", layouts);
        const GpuShaderModule module =
            create_shader_module(device, unchecked, shader_module("floor"));
        // Two pipelines from one floor module: a depth-only single-sample pass with a D32 depth
        // state, and the shaded four-sample pass tested against D24.
        p.floor_depth =
            create_render_pipeline(device, module.get(), layout.get(),
                                   {.vertex_entry = "vertexMain",
                                    .fragment_entry = std::nullopt,
                                    .label = "floor",
                                    .depth = DepthState{D32, true, WGPUCompareFunction_LessEqual},
                                    .sample_count = 1});
        p.floor =
            create_render_pipeline(device, module.get(), layout.get(),
                                   {.vertex_entry = "vertexMain",
                                    .fragment_entry = "fragmentMain",
                                    .label = "floor",
                                    .depth = DepthState{D24, true, WGPUCompareFunction_LessEqual},
                                    .sample_count = 4});
    }
    // The floor takes the three concrete entries out of textures.
    p.concrete_diffuse = std::move(textures.concrete_diffuse);
    p.concrete_normal = std::move(textures.concrete_normal);
    p.concrete_roughness = std::move(textures.concrete_roughness);
    p.floor_repeat =
        make_sampler(device, "floor repeat", {.address = WGPUAddressMode_Repeat, .anisotropy = 8});
    p.floor_buffer = uniform_buffer(device, "floor", sizeof(uniforms::Floor));

    // 15: the clouds.
    {
        std::vector<uniforms::Cloud> list;
        for (const std::array<float, 7>& c : scene.fog.clouds) {
            // Each seven-float cloud becomes two vec4 values: the first three numbers with a zero
            // fourth, then the other four.
            list.push_back({{c[0], c[1], c[2], 0}, {c[3], c[4], c[5], c[6]}});
        }
        // The count carries the real number of clouds, since the buffer below always holds at
        // least one record; with no clouds nothing is written.
        p.cloud_count = static_cast<std::uint32_t>(list.size());
        // A storage binding needs a buffer of at least one record.
        const std::uint64_t bytes = std::max<std::size_t>(list.size(), 1) * sizeof(uniforms::Cloud);
        p.cloud_list =
            make_buffer(device, "clouds", WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst, bytes);
        if (!list.empty()) {
            wgpuQueueWriteBuffer(queue, p.cloud_list.get(), 0, list.data(),
                                 list.size() * sizeof(uniforms::Cloud));
        }
    }
    p.clouds_buffer = uniform_buffer(device, "clouds", sizeof(uniforms::Clouds));
    p.cloud = std::move(textures.cloud);
    p.cloud_sampler = make_sampler(device, "cloud");
    p.clouds_layout = create_bind_group_layout(device, CLOUDS_KINDS, "clouds");
    {
        const WGPUBindGroupLayout layouts[] = {p.scene_layout.get(), p.clouds_layout.get()};
        p.clouds = create_shader_pipeline(device, unchecked, shader_module("clouds"), HDR,
                                          {.constants = {},
                                           .fragment_entry = "fragmentMain",
                                           .layouts = layouts,
                                           .vertex_entry = "vertexMain",
                                           .blend = alpha_blending()});
        const BindResource resources[] = {p.clouds_buffer.get(), p.cloud_list.get(),
                                          p.cloud.view.get(), p.cloud_sampler.get()};
        p.clouds_group = create_bind_group(device, p.clouds_layout.get(), resources, "clouds");
    }

    // 16: the screen, its video and history, and the beam.
    p.screen_layout = create_bind_group_layout(device, SCREEN_KINDS, "screen");
    p.beam_layout = create_bind_group_layout(device, BEAM_KINDS, "beam");
    const WGPUBindGroupLayout screen_layouts[] = {p.scene_layout.get(), p.screen_layout.get()};
    const WGPUBindGroupLayout beam_layouts[] = {p.scene_layout.get(), p.beam_layout.get()};
    const GpuPipelineLayout screen_pipeline_layout =
        pipeline_layout(device, "screen", screen_layouts);
    const GpuPipelineLayout beam_pipeline_layout = pipeline_layout(device, "beam", beam_layouts);
    const GpuShaderModule screen_module =
        create_shader_module(device, unchecked, shader_module("screen"));
    const GpuShaderModule beam_module =
        create_shader_module(device, unchecked, shader_module("beam"));
    p.screen_sampler = make_sampler(device, "screen");
    // Has a full mip chain of full_levels of its size, which screen_video_chain later fills.
    p.screen_video =
        make_texture(device, "screen video", SCREEN_VIDEO_WIDTH, SCREEN_VIDEO_HEIGHT, HDR,
                     CD | TB | RA, full_levels(SCREEN_VIDEO_WIDTH, SCREEN_VIDEO_HEIGHT));
    p.screen_video_view = make_view(p.screen_video.get(), "screen video");
    // An array of HISTORY_LAYERS layers, each with a full mip chain, usable for sampling and as a
    // render target but not as a copy destination.
    p.screen_history =
        make_texture(device, "screen history", HISTORY_WIDTH, HISTORY_HEIGHT, HDR, TB | RA,
                     full_levels(HISTORY_WIDTH, HISTORY_HEIGHT), 1, HISTORY_LAYERS);
    p.screen_buffer = uniform_buffer(device, "screen", sizeof(uniforms::Screen));
    {
        const BindResource resources[] = {p.screen_buffer.get(), p.screen_video_view.get(),
                                          p.screen_sampler.get()};
        p.screen_group = create_bind_group(device, p.screen_layout.get(), resources, "screen");
    }
    p.video_layout = create_bind_group_layout(device, VIDEO_KINDS, "video");
    // Main and reflected beams share one module and differ only by these override constants, 1 and
    // 28 against 0 and 16.
    const OverrideConstant beam_constants[] = {{"SCENE_DEPTH", 1}, {"STEPS", 28}};
    const OverrideConstant reflected_constants[] = {{"SCENE_DEPTH", 0}, {"STEPS", 16}};
    auto beam_pipeline = [&](WGPUCullMode cull) {
        return create_render_pipeline(device, beam_module.get(), beam_pipeline_layout.get(),
                                      {.vertex_entry = "vertexMain",
                                       .fragment_entry = "fragmentMain",
                                       .constants = beam_constants,
                                       .label = "beam",
                                       .sample_count = 1,
                                       .cull = cull});
    };
    // Back culling keeps the near faces; front culling keeps only the far faces, which still cover
    // the screen when the eye is inside the volume.
    p.beam = beam_pipeline(WGPUCullMode_Back);
    p.beam_inside = beam_pipeline(WGPUCullMode_Front);
    p.capture = create_render_pipeline(device, screen_module.get(), screen_pipeline_layout.get(),
                                       {.vertex_entry = "vertexFullscreen",
                                        .fragment_entry = "fragmentCapture",
                                        .label = "fragmentCapture"});
    p.colour = create_render_pipeline(device, screen_module.get(), screen_pipeline_layout.get(),
                                      {.vertex_entry = "vertexFullscreen",
                                       .fragment_entry = "fragmentColour",
                                       .label = "fragmentColour",
                                       .blend = alpha_blending()});
    {
        const WGPUBindGroupLayout layouts[] = {p.video_layout.get()};
        p.video = create_shader_pipeline(device, unchecked, shader_module("video"), HDR,
                                         {.constants = {},
                                          .fragment_entry = "fragment",
                                          .layouts = layouts,
                                          .vertex_entry = "vertex_fullscreen",
                                          .blend = std::nullopt});
    }
    p.video_sampler = make_sampler(device, "video planes");
    p.conversion_buffer = uniform_buffer(device, "video conversion", sizeof(uniforms::Conversion));
    {
        // Lists every layer index from 0 to HISTORY_LAYERS - 1, so one prepared chain covers all
        // of them.
        std::vector<std::uint32_t> layers(HISTORY_LAYERS);
        for (std::uint32_t i = 0; i < HISTORY_LAYERS; ++i) {
            layers[i] = i;
        }
        p.history_chain = mipmaps_->prepare(device, p.screen_history.get(), layers);
        for (std::uint32_t i = 0; i < HISTORY_LAYERS; ++i) {
            // A 2-D view per layer, plus one array view over all layers below.
            p.history_layers.push_back(make_view(p.screen_history.get(), "screen history",
                                                 WGPUTextureViewDimension_2D, 0, 1, i, 1));
        }
        p.history_array_view =
            make_view(p.screen_history.get(), "screen history", WGPUTextureViewDimension_2DArray);
    }
    p.screen_picture =
        create_render_pipeline(device, screen_module.get(), screen_pipeline_layout.get(),
                               {.vertex_entry = "vertexScreen",
                                .fragment_entry = "fragmentScreen",
                                .label = "screen picture",
                                .depth = DepthState{D24, true, WGPUCompareFunction_LessEqual},
                                .blend = alpha_blending(),
                                .sample_count = 4});
    // Depth-only single-sample variant of the screen picture, in the same form as the floor's
    // depth pass.
    p.screen_picture_depth =
        create_render_pipeline(device, screen_module.get(), screen_pipeline_layout.get(),
                               {.vertex_entry = "vertexScreen",
                                .fragment_entry = std::nullopt,
                                .label = "screen picture",
                                .depth = DepthState{D32, true, WGPUCompareFunction_LessEqual},
                                .sample_count = 1});
    auto reflected_beam = [&](WGPUCullMode cull) {
        // Tests depth without writing it and adds its light, so overlapping beam surfaces sum
        // rather than hide one another.
        return create_render_pipeline(
            device, beam_module.get(), beam_pipeline_layout.get(),
            {.vertex_entry = "vertexMain",
             .fragment_entry = "fragmentMain",
             .constants = reflected_constants,
             .label = "reflected beam",
             .depth = DepthState{D24, false, WGPUCompareFunction_LessEqual},
             .blend = additive_blending(),
             .sample_count = 4,
             .cull = cull});
    };
    p.reflected_beam = reflected_beam(WGPUCullMode_Back);
    p.reflected_beam_inside = reflected_beam(WGPUCullMode_Front);
    {
        const std::uint32_t layer0[] = {0};
        // Only layer 0 gets a chain; the level-0 view exposes one mip, as a render attachment view
        // needs.
        p.screen_video_chain = mipmaps_->prepare(device, p.screen_video.get(), layer0);
        p.screen_video_level0 =
            make_view(p.screen_video.get(), "screen video", WGPUTextureViewDimension_2D, 0, 1);
    }
    p.volume_buffer = uniform_buffer(device, "volume", sizeof(uniforms::Volume));

    // 17: the mip chains of every uploaded picture.
    {
        // Submits the mip passes recorded since step 9; the level-0 queue writes made earlier run
        // before them.
        const GpuCommandBuffer commands(wgpuCommandEncoderFinish(textures_encoder.get(), nullptr));
        const WGPUCommandBuffer list[] = {commands.get()};
        wgpuQueueSubmit(queue, 1, list);
    }

    // 18: the post passes.
    p.composite_layout = create_bind_group_layout(device, COMPOSITE_KINDS, "composite");
    {
        const WGPUBindGroupLayout layouts[] = {p.composite_layout.get()};
        p.composite = create_shader_pipeline(device, unchecked, shader_module("composite"), HDR,
                                             {.constants = {},
                                              .fragment_entry = "fragmentMain",
                                              .layouts = layouts,
                                              .vertex_entry = "vertexMain",
                                              .blend = std::nullopt});
    }
    p.composite_buffer = uniform_buffer(device, "composite", sizeof(uniforms::Composite));
    p.finish_layout = create_bind_group_layout(device, FINISH_KINDS, "finish");
    {
        const WGPUBindGroupLayout layouts[] = {p.finish_layout.get()};
        // Targets gpu.format, where the clouds, video and composite pipelines target HDR.
        p.finish = create_shader_pipeline(device, unchecked, shader_module("finish"), gpu.format,
                                          {.constants = {},
                                           .fragment_entry = "fragmentMain",
                                           .layouts = layouts,
                                           .vertex_entry = "vertexMain",
                                           .blend = std::nullopt});
    }
    p.finish_buffer = uniform_buffer(device, "finish", sizeof(uniforms::Finish));

    // 19: no size-dependent targets yet, no video planes.
    targets_ = std::make_unique<Targets>();
    video_ = std::make_unique<Video>();
}

// Defined here, where the types held by the unique_ptr members are complete, so their destructors
// can run.
View::~View() = default;

// Returns the sizes of the current scene targets, or nothing before they exist.
std::optional<TargetSizes> View::sizes() const {
    if (!targets_->scene) {
        return std::nullopt;
    }
    return targets_->scene->sizes;
}

// Null while no upscale pass exists; the constructor never sets upscale_.
WGPUTextureView View::upscale_view() const {
    return upscale_ ? upscale_->view.get() : nullptr;
}

WGPUBindGroup View::upscale_bind_group() const {
    return upscale_ ? upscale_->bind_group.get() : nullptr;
}

// Looks a texture up by label: screen video, history and live colour always exist, others give
// null until created, and an unknown label gives null.
WGPUTexture View::target(std::string_view label) const {
    const Targets& t = *targets_;
    if (label == "screen video")
        return p_->screen_video.get();
    if (label == "screen history")
        return p_->screen_history.get();
    if (label == "live colour")
        return p_->live_colour.get();
    if (label == "upscale")
        return upscale_ ? upscale_->texture.get() : nullptr;
    if (label == "clouds")
        return t.clouds ? t.clouds->texture.get() : nullptr;
    if (t.half) {
        if (label == "reflection")
            return t.half->reflection.get();
        if (label == "reflection transmission")
            return t.half->reflection_transmission.get();
    }
    if (t.scene) {
        // Returns the first of the transmission targets.
        if (label == "transmission")
            return t.scene->transmission[0].texture.get();
        if (label == "beam")
            return t.scene->beam.get();
        if (label == "scene")
            return t.scene->scene.get();
        if (label == "composite")
            return t.scene->composite.get();
    }
    return nullptr;
}

// Compiles the upscale shader with the context's check setting and builds a full-screen pipeline
// that writes the context's output format.
Pass make_upscale_pass(const korvanta::gpu::GpuContext& context) {
    namespace kg = korvanta::gpu;
    const kg::GpuShaderModule module =
        kg::create_wgsl_module(context.device.get(), "upscale", korvanta::shaders::get("upscale"),
                               context.unchecked_shaders);
    Pass pass;
    pass.label = "upscale";
    pass.groups = {{{0, true}, {1, true}}};
    pass.pipeline = kg::create_fullscreen_pipeline(context.device.get(), "upscale", module.get(),
                                                   nullptr, "vertex", "fragment", context.format);
    return pass;
}

}  // namespace quorvanel::gpu
