#include "gpu/view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <korvanta/assets.h>
#include <korvanta/diag.h>

#include "gpu/environment.h"
#include "gpu/lookup_tables.h"
#include "gpu/scene_uniforms.h"
#include "gpu/shader_modules.h"

namespace quorvanel::gpu {
namespace {

constexpr WGPUTextureFormat HDR = WGPUTextureFormat_RGBA16Float;
constexpr WGPUTextureFormat D24 = WGPUTextureFormat_Depth24Plus;
constexpr WGPUTextureFormat D32 = WGPUTextureFormat_Depth32Float;
constexpr WGPUTextureUsage TB = WGPUTextureUsage_TextureBinding;
constexpr WGPUTextureUsage RA = WGPUTextureUsage_RenderAttachment;
constexpr WGPUTextureUsage CD = WGPUTextureUsage_CopyDst;

constexpr std::uint8_t SCENE_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE_CUBE, FILTERING_SAMPLER,
                                        FLOAT_TEXTURE,  FLOAT_TEXTURE,      FLOAT_TEXTURE,
                                        FILTERING_SAMPLER};
constexpr std::uint8_t FLOOR_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE, FLOAT_TEXTURE,
                                        FLOAT_TEXTURE,  FLOAT_TEXTURE, FLOAT_TEXTURE,
                                        FILTERING_SAMPLER, FILTERING_SAMPLER};
constexpr std::uint8_t CLOUDS_KINDS[] = {UNIFORM_BUFFER, STORAGE_BUFFER, FLOAT_TEXTURE,
                                         FILTERING_SAMPLER};
constexpr std::uint8_t SCREEN_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE, FILTERING_SAMPLER};
constexpr std::uint8_t BEAM_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE_ARRAY, FILTERING_SAMPLER,
                                       DEPTH_TEXTURE};
constexpr std::uint8_t VIDEO_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE, FLOAT_TEXTURE,
                                        FILTERING_SAMPLER};
constexpr std::uint8_t COMPOSITE_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE, FLOAT_TEXTURE,
                                            DEPTH_TEXTURE,  FLOAT_TEXTURE, FLOAT_TEXTURE_ARRAY,
                                            FILTERING_SAMPLER};
constexpr std::uint8_t FINISH_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE, DEPTH_TEXTURE,
                                         FILTERING_SAMPLER};

constexpr std::uint32_t SCREEN_VIDEO_WIDTH = 768, SCREEN_VIDEO_HEIGHT = 432;
constexpr std::uint32_t HISTORY_WIDTH = 256, HISTORY_HEIGHT = 144;

float f(double v) { return static_cast<float>(v); }

glm::dmat4 dmat4(const scene::Matrix& m) {
    glm::dmat4 out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c][r] = m[c * 4 + r];
        }
    }
    return out;
}

Mat4 mat4(const scene::Matrix& m) {
    Mat4 out{};
    for (std::size_t i = 0; i < 16; ++i) {
        out[i] = f(m[i]);
    }
    return out;
}

GpuBuffer make_buffer(WGPUDevice device, std::string_view label, WGPUBufferUsage usage,
                      std::uint64_t size) {
    WGPUBufferDescriptor d{};
    d.label = view_of(label);
    d.usage = usage;
    d.size = size;
    return GpuBuffer(wgpuDeviceCreateBuffer(device, &d));
}

GpuBuffer uniform_buffer(WGPUDevice device, std::string_view label, std::uint64_t size) {
    return make_buffer(device, label, WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, size);
}

struct SamplerSpec {
    WGPUAddressMode address = WGPUAddressMode_ClampToEdge;
    std::uint16_t anisotropy = 1;
};

GpuSampler make_sampler(WGPUDevice device, std::string_view label, SamplerSpec spec = {}) {
    WGPUSamplerDescriptor d{};
    d.label = view_of(label);
    d.addressModeU = spec.address;
    d.addressModeV = spec.address;
    d.addressModeW = WGPUAddressMode_ClampToEdge;
    d.magFilter = WGPUFilterMode_Linear;
    d.minFilter = WGPUFilterMode_Linear;
    d.mipmapFilter = WGPUMipmapFilterMode_Linear;
    d.lodMinClamp = 0;
    d.lodMaxClamp = 32;
    d.maxAnisotropy = spec.anisotropy;
    return GpuSampler(wgpuDeviceCreateSampler(device, &d));
}

GpuTexture make_texture(WGPUDevice device, std::string_view label, std::uint32_t width,
                        std::uint32_t height, WGPUTextureFormat format, WGPUTextureUsage usage,
                        std::uint32_t levels = 1, std::uint32_t samples = 1,
                        std::uint32_t layers = 1) {
    WGPUTextureDescriptor d{};
    d.label = view_of(label);
    d.usage = usage;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {width, height, layers};
    d.format = format;
    d.mipLevelCount = levels;
    d.sampleCount = samples;
    return GpuTexture(wgpuDeviceCreateTexture(device, &d));
}

GpuTextureView make_view(WGPUTexture texture, std::string_view label,
                         WGPUTextureViewDimension dimension = WGPUTextureViewDimension_2D,
                         std::uint32_t base_level = 0,
                         std::uint32_t levels = WGPU_MIP_LEVEL_COUNT_UNDEFINED,
                         std::uint32_t base_layer = 0,
                         std::uint32_t layers = WGPU_ARRAY_LAYER_COUNT_UNDEFINED) {
    WGPUTextureViewDescriptor d{};
    d.label = view_of(label);
    d.format = wgpuTextureGetFormat(texture);
    d.dimension = dimension;
    d.baseMipLevel = base_level;
    d.mipLevelCount = levels;
    d.baseArrayLayer = base_layer;
    d.arrayLayerCount = layers;
    d.aspect = WGPUTextureAspect_All;
    return GpuTextureView(wgpuTextureCreateView(texture, &d));
}

GpuPipelineLayout pipeline_layout(WGPUDevice device, std::string_view label,
                                  std::span<const WGPUBindGroupLayout> layouts) {
    WGPUPipelineLayoutDescriptor d{};
    d.label = view_of(label);
    d.bindGroupLayoutCount = layouts.size();
    d.bindGroupLayouts = layouts.data();
    return GpuPipelineLayout(wgpuDeviceCreatePipelineLayout(device, &d));
}

template <class T>
void write(WGPUQueue queue, WGPUBuffer buffer, const T& value) {
    wgpuQueueWriteBuffer(queue, buffer, 0, &value, sizeof value);
}

// One colour attachment, optionally resolved, and an optional depth attachment.
struct ColorTarget {
    WGPUTextureView view = nullptr;
    WGPUTextureView resolve = nullptr;
    bool clear = true;
    WGPUColor clear_value{0, 0, 0, 1};
};
struct DepthTarget {
    WGPUTextureView view = nullptr;
    bool clear = true;
};

GpuRenderPassEncoder begin_pass(WGPUCommandEncoder encoder, std::string_view label,
                                std::optional<ColorTarget> color,
                                std::optional<DepthTarget> depth = std::nullopt) {
    WGPURenderPassColorAttachment c{};
    WGPURenderPassDepthStencilAttachment d{};
    WGPURenderPassDescriptor rd{};
    rd.label = view_of(label);
    if (color) {
        c.view = color->view;
        c.resolveTarget = color->resolve;
        c.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        c.loadOp = color->clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
        c.storeOp = WGPUStoreOp_Store;
        c.clearValue = color->clear_value;
        rd.colorAttachmentCount = 1;
        rd.colorAttachments = &c;
    }
    if (depth) {
        d.view = depth->view;
        d.depthLoadOp = depth->clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
        d.depthStoreOp = WGPUStoreOp_Store;
        d.depthClearValue = 1.0f;
        rd.depthStencilAttachment = &d;
    }
    return GpuRenderPassEncoder(wgpuCommandEncoderBeginRenderPass(encoder, &rd));
}

void end_pass(const GpuRenderPassEncoder& pass) { wgpuRenderPassEncoderEnd(pass.get()); }

}  // namespace

std::uint32_t target_extent(float x) {
    const float r = std::round(x);
    if (!(r >= 1.0f)) {
        return 1;  // negative, zero and NaN
    }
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

std::uint32_t full_levels(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

// Everything of the construction that is not a part.
struct View::Pipelines {
    // Shared scene bindings.
    GpuBindGroupLayout scene_layout;
    GpuSampler linear, repeat;
    LookupTextures luts;
    GpuTexture environment;
    GpuTextureView dfg_view, ltc_matrix_view, ltc_amplitude_view, environment_view;
    GpuBuffer frame_buffer, reflection_frame_buffer;
    GpuBindGroup frame_group, reflection_frame_group;
    // Live colour.
    GpuTexture live_colour;
    GpuTextureView live_colour_view;
    // Floor.
    GpuBindGroupLayout floor_layout;
    GpuRenderPipeline floor_depth, floor;
    SceneTextures::Entry concrete_diffuse, concrete_normal, concrete_roughness;
    GpuSampler floor_clamp, floor_repeat;
    GpuBuffer floor_buffer;
    // Clouds.
    GpuBuffer cloud_list, clouds_buffer;
    std::uint32_t cloud_count = 0;
    SceneTextures::Entry cloud;
    GpuSampler cloud_sampler;
    GpuBindGroupLayout clouds_layout;
    GpuRenderPipeline clouds;
    GpuBindGroup clouds_group;
    // Screen, video and beam.
    GpuBindGroupLayout screen_layout, beam_layout, video_layout;
    GpuRenderPipeline capture, colour, video, screen_picture, screen_picture_depth;
    GpuRenderPipeline beam, reflected_beam;
    // The beam from inside its box: the far faces instead of the near ones.
    GpuRenderPipeline beam_inside, reflected_beam_inside;
    GpuSampler screen_sampler, video_sampler;
    GpuTexture screen_video, screen_history;
    GpuTextureView screen_video_view, screen_video_level0, history_array_view;
    std::vector<GpuTextureView> history_layers;
    MipChain screen_video_chain, history_chain;
    GpuBuffer screen_buffer, volume_buffer, conversion_buffer;
    GpuBindGroup screen_group;
    // Post passes.
    GpuBindGroupLayout composite_layout, finish_layout;
    GpuRenderPipeline composite, finish;
    GpuBuffer composite_buffer, finish_buffer;
};

struct View::Video {
    std::uint32_t width = 0, height = 0;
    GpuTexture luma, chroma;
    GpuTextureView luma_view, chroma_view;
    GpuBindGroup group;
};

struct View::Targets {
    struct Half {
        std::uint32_t width = 0, height = 0;
        GpuTexture reflection, reflection_transmission, colour, depth;
        GpuTextureView colour_view, depth_view;
        GpuTextureView reflection_level0, transmission_level0, transmission_all;
        MipChain reflection_chain, transmission_chain;
    };
    struct Clouds {
        std::uint32_t width = 0, height = 0;
        GpuTexture texture;
        GpuTextureView view;
    };
    struct Transmission {
        GpuTexture texture;
        MipChain chain;
        GpuTextureView level0, all;
    };
    struct Scene {
        TargetSizes sizes;
        float logical_width = 0, logical_height = 0;
        std::array<Transmission, 2> transmission;
        GpuTexture beam, depth, scene, composite, msaa, msaa_depth;
        GpuTextureView beam_view, depth_view, scene_view, composite_view, msaa_view,
            msaa_depth_view;
        GpuBindGroup beam_group, composite_group, finish_group, floor_group;
        std::array<GpuBindGroup, 3> parts_groups;
    };
    std::optional<Half> half;
    std::optional<Clouds> clouds;
    std::optional<Scene> scene;
};

View::View(const GpuContext& gpu, const scene::Scene& scene) {
    WGPUDevice device = gpu.device.get();
    WGPUQueue queue = gpu.queue.get();
    const bool unchecked = gpu.unchecked_shaders;
    // 1, 2: mip generation and the pictures, decoded on their threads.
    mipmaps_ = std::make_unique<Mipmaps>(gpu);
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
    const std::array<std::uint8_t, sizeof(Frame)> zeros{};
    p.frame_buffer = uniform_buffer(device, "frame", sizeof(Frame));
    p.reflection_frame_buffer = uniform_buffer(device, "reflection frame", sizeof(Frame));
    wgpuQueueWriteBuffer(queue, p.frame_buffer.get(), 0, zeros.data(), zeros.size());
    wgpuQueueWriteBuffer(queue, p.reflection_frame_buffer.get(), 0, zeros.data(), zeros.size());
    for (auto [buffer, group, label] :
         {std::tuple{p.frame_buffer.get(), &p.frame_group, "frame"},
          std::tuple{p.reflection_frame_buffer.get(), &p.reflection_frame_group,
                     "reflection frame"}}) {
        const BindResource resources[] = {buffer,
                                          p.environment_view.get(),
                                          p.linear.get(),
                                          p.dfg_view.get(),
                                          p.ltc_matrix_view.get(),
                                          p.ltc_amplitude_view.get(),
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
        layout.bytesPerRow = 8;
        layout.rowsPerImage = 1;
        const WGPUExtent3D size{1, 1, 1};
        wgpuQueueWriteTexture(queue, &dst, texel, sizeof texel, &layout, &size);
    }
    p.live_colour_view = make_view(p.live_colour.get(), "live colour");

    // 9-13: the textures encoder, the cartridges and their pictures.
    const GpuCommandEncoder textures_encoder(
        wgpuDeviceCreateCommandEncoder(device, [] {
            static const WGPUCommandEncoderDescriptor d{nullptr, {"textures", WGPU_STRLEN}};
            return &d;
        }()));
    const korvanta::Bytes geometry = korvanta::embedded_asset("scene/geometry.bin");
    SceneTextures textures =
        create_scene_textures(device, queue, *mipmaps_, textures_encoder.get(), images);
    parts_ = std::make_unique<Parts>(gpu, p.scene_layout.get(), scene, geometry, textures);

    // 14: the floor.
    p.floor_clamp = make_sampler(device, "floor clamp");
    p.floor_layout = create_bind_group_layout(device, FLOOR_KINDS, "floor");
    {
        const WGPUBindGroupLayout layouts[] = {p.scene_layout.get(), p.floor_layout.get()};
        const GpuPipelineLayout layout = pipeline_layout(device, "floor", layouts);
        const GpuShaderModule module =
            create_shader_module(device, unchecked, shader_module("floor"));
        p.floor_depth = create_render_pipeline(
            device, module.get(), layout.get(),
            {.vertex_entry = "vertexMain",
             .fragment_entry = std::nullopt,
             .label = "floor",
             .depth = DepthState{D32, true, WGPUCompareFunction_LessEqual},
             .sample_count = 1});
        p.floor = create_render_pipeline(
            device, module.get(), layout.get(),
            {.vertex_entry = "vertexMain",
             .fragment_entry = "fragmentMain",
             .label = "floor",
             .depth = DepthState{D24, true, WGPUCompareFunction_LessEqual},
             .sample_count = 4});
    }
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
            list.push_back({{c[0], c[1], c[2], 0}, {c[3], c[4], c[5], c[6]}});
        }
        p.cloud_count = static_cast<std::uint32_t>(list.size());
        // A storage binding needs a buffer of at least one record.
        const std::uint64_t bytes = std::max<std::size_t>(list.size(), 1) * sizeof(uniforms::Cloud);
        p.cloud_list = make_buffer(device, "clouds",
                                   WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst, bytes);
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
    p.screen_video = make_texture(device, "screen video", SCREEN_VIDEO_WIDTH, SCREEN_VIDEO_HEIGHT,
                                  HDR, CD | TB | RA, full_levels(SCREEN_VIDEO_WIDTH,
                                                                 SCREEN_VIDEO_HEIGHT));
    p.screen_video_view = make_view(p.screen_video.get(), "screen video");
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
        std::vector<std::uint32_t> layers(HISTORY_LAYERS);
        for (std::uint32_t i = 0; i < HISTORY_LAYERS; ++i) {
            layers[i] = i;
        }
        p.history_chain = mipmaps_->prepare(device, p.screen_history.get(), layers);
        for (std::uint32_t i = 0; i < HISTORY_LAYERS; ++i) {
            p.history_layers.push_back(make_view(p.screen_history.get(), "screen history",
                                                 WGPUTextureViewDimension_2D, 0, 1, i, 1));
        }
        p.history_array_view =
            make_view(p.screen_history.get(), "screen history", WGPUTextureViewDimension_2DArray);
    }
    p.screen_picture = create_render_pipeline(
        device, screen_module.get(), screen_pipeline_layout.get(),
        {.vertex_entry = "vertexScreen",
         .fragment_entry = "fragmentScreen",
         .label = "screen picture",
         .depth = DepthState{D24, true, WGPUCompareFunction_LessEqual},
         .blend = alpha_blending(),
         .sample_count = 4});
    p.screen_picture_depth = create_render_pipeline(
        device, screen_module.get(), screen_pipeline_layout.get(),
        {.vertex_entry = "vertexScreen",
         .fragment_entry = std::nullopt,
         .label = "screen picture",
         .depth = DepthState{D32, true, WGPUCompareFunction_LessEqual},
         .sample_count = 1});
    auto reflected_beam = [&](WGPUCullMode cull) {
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
        p.screen_video_chain = mipmaps_->prepare(device, p.screen_video.get(), layer0);
        p.screen_video_level0 = make_view(p.screen_video.get(), "screen video",
                                          WGPUTextureViewDimension_2D, 0, 1);
    }
    p.volume_buffer = uniform_buffer(device, "volume", sizeof(uniforms::Volume));

    // 17: the mip chains of every uploaded picture.
    {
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

View::~View() = default;

std::optional<TargetSizes> View::sizes() const {
    if (!targets_->scene) {
        return std::nullopt;
    }
    return targets_->scene->sizes;
}

WGPUTextureView View::upscale_view() const {
    return upscale_ ? upscale_->view.get() : nullptr;
}

WGPUBindGroup View::upscale_bind_group() const {
    return upscale_ ? upscale_->bind_group.get() : nullptr;
}

WGPUTexture View::target(std::string_view label) const {
    const Targets& t = *targets_;
    if (label == "screen video") return p_->screen_video.get();
    if (label == "screen history") return p_->screen_history.get();
    if (label == "live colour") return p_->live_colour.get();
    if (label == "upscale") return upscale_ ? upscale_->texture.get() : nullptr;
    if (label == "clouds") return t.clouds ? t.clouds->texture.get() : nullptr;
    if (t.half) {
        if (label == "reflection") return t.half->reflection.get();
        if (label == "reflection transmission") return t.half->reflection_transmission.get();
    }
    if (t.scene) {
        if (label == "transmission") return t.scene->transmission[0].texture.get();
        if (label == "beam") return t.scene->beam.get();
        if (label == "scene") return t.scene->scene.get();
        if (label == "composite") return t.scene->composite.get();
    }
    return nullptr;
}

void View::resize(const GpuContext& gpu, const korvanta::FrameSize& size, float render_scale,
                  scene::Camera& camera, const Pass* upscale) {
    WGPUDevice device = gpu.device.get();
    const Pipelines& p = *p_;
    Targets& t = *targets_;
    const float w = size.logical_width;
    const float h = size.logical_height;
    // 1: the camera follows the logical shape.
    camera.aspect = static_cast<double>(w / std::max(h, 1.0f));
    camera.fov = h > w ? 34.0 : 22.0;

    // 2-6: the targets, only when a size changed.
    const TargetSizes s = target_sizes(w, h, render_scale);
    const bool same = t.scene && t.scene->sizes.scene_width == s.scene_width &&
                      t.scene->sizes.scene_height == s.scene_height &&
                      t.scene->logical_width == w && t.scene->logical_height == h;
    if (!same) {
        const WGPUTextureUsage extra = extra_target_usage;
        if (!t.half || t.half->width != s.half_width || t.half->height != s.half_height) {
            t.half.reset();
            Targets::Half half;
            half.width = s.half_width;
            half.height = s.half_height;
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
            half.reflection_chain = mipmaps_->prepare(device, half.reflection.get(), layer0);
            half.reflection_level0 = make_view(half.reflection.get(), "reflection",
                                               WGPUTextureViewDimension_2D, 0, 1);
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
        if (!t.clouds || t.clouds->width != s.half_width || t.clouds->height != s.half_height) {
            Targets::Clouds clouds;
            clouds.width = s.half_width;
            clouds.height = s.half_height;
            clouds.texture = make_texture(device, "clouds", s.half_width, s.half_height, HDR,
                                          TB | RA | extra);
            clouds.view = make_view(clouds.texture.get(), "clouds");
            t.clouds = std::move(clouds);
            ++builds_.clouds;
        }

        Targets::Scene sc;
        sc.sizes = s;
        sc.logical_width = w;
        sc.logical_height = h;
        const std::uint32_t sw = s.scene_width, sh = s.scene_height;
        const std::uint32_t layer0[] = {0};
        for (Targets::Transmission& tr : sc.transmission) {
            tr.texture = make_texture(device, "transmission", sw, sh, HDR, TB | RA | extra,
                                      full_levels(sw, sh));
            tr.chain = mipmaps_->prepare(device, tr.texture.get(), layer0);
            tr.level0 = make_view(tr.texture.get(), "transmission", WGPUTextureViewDimension_2D,
                                  0, 1);
            tr.all = make_view(tr.texture.get(), "transmission");
        }
        sc.beam = make_texture(device, "beam", s.beam_width, s.beam_height, HDR, TB | RA | extra);
        sc.depth = make_texture(device, "depth", sw, sh, D32, TB | RA);
        sc.scene = make_texture(device, "scene", sw, sh, HDR, TB | RA | extra);
        sc.composite = make_texture(device, "composite", sw, sh, HDR, TB | RA | extra);
        sc.beam_view = make_view(sc.beam.get(), "beam");
        sc.depth_view = make_view(sc.depth.get(), "depth");
        sc.scene_view = make_view(sc.scene.get(), "scene");
        sc.composite_view = make_view(sc.composite.get(), "composite");
        {
            const BindResource resources[] = {p.volume_buffer.get(), p.history_array_view.get(),
                                              p.screen_sampler.get(), sc.depth_view.get()};
            sc.beam_group = create_bind_group(device, p.beam_layout.get(), resources, "beam");
        }
        {
            const BindResource resources[] = {p.composite_buffer.get(), sc.scene_view.get(),
                                              sc.beam_view.get(),       sc.depth_view.get(),
                                              t.clouds->view.get(),     p.history_array_view.get(),
                                              p.linear.get()};
            sc.composite_group =
                create_bind_group(device, p.composite_layout.get(), resources, "post");
        }
        {
            const BindResource resources[] = {p.finish_buffer.get(), sc.composite_view.get(),
                                              sc.depth_view.get(), p.linear.get()};
            sc.finish_group = create_bind_group(device, p.finish_layout.get(), resources, "post");
        }
        KORVANTA_CHECK(t.half.has_value(), "the floor targets exist");
        {
            const GpuTextureView reflection_all = make_view(t.half->reflection.get(), "reflection");
            const BindResource resources[] = {
                p.floor_buffer.get(),          reflection_all.get(),
                p.concrete_diffuse.view.get(), p.concrete_normal.view.get(),
                p.concrete_roughness.view.get(), p.screen_video_view.get(),
                p.floor_repeat.get(),          p.floor_clamp.get()};
            sc.floor_group = create_bind_group(device, p.floor_layout.get(), resources, "floor");
        }
        sc.msaa = make_texture(device, "scene msaa", sw, sh, HDR, RA, 1, 4);
        sc.msaa_view = make_view(sc.msaa.get(), "scene msaa");
        sc.msaa_depth = make_texture(device, "scene depth", sw, sh, D24, RA, 1, 4);
        sc.msaa_depth_view = make_view(sc.msaa_depth.get(), "scene depth");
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
        u.texture = make_texture(device, "upscale", u.width, u.height, gpu.format,
                                 TB | RA | extra_target_usage);
        u.view = make_view(u.texture.get(), "upscale");
        if (upscale != nullptr && upscale->pipeline) {
            const GpuBindGroupLayout layout(
                wgpuRenderPipelineGetBindGroupLayout(upscale->pipeline.get(), 0));
            const BindResource all[] = {u.view.get(), gpu.linear.get()};
            std::vector<WGPUBindGroupEntry> entries;
            for (const auto& [binding, used] : upscale->groups.empty()
                                                   ? std::vector<std::pair<std::uint32_t, bool>>{}
                                                   : upscale->groups[0]) {
                if (!used || binding >= std::size(all)) {
                    continue;
                }
                WGPUBindGroupEntry e{};
                e.binding = binding;
                e.size = WGPU_WHOLE_SIZE;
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

void View::record_video(WGPUDevice device, WGPUQueue queue, WGPUCommandEncoder encoder,
                        ScreenFeed& screen) {
    ClipFeed& clip = *screen.clip;
    std::optional<korvanta::VideoFrame> frame =
        korvanta::take_video_frame(*clip.shared, clip.frames_consumed);
    if (!frame) {
        return;
    }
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
    const std::uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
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
    if (whole && w > 0 && h > 0) {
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
        const uniforms::Conversion conversion{
            {clip.colour.matrix == 0 ? 1.0f : 0.0f, static_cast<float>(clip.colour.full_range),
             0, 0}};
        write(queue, p.conversion_buffer.get(), conversion);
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

void View::render(WGPUDevice device, WGPUQueue queue, WGPUCommandEncoder encoder,
                  FrameInput& input) {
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
    parts_->update(queue, input.tower, scene, camera.position);
    write_frame_uniforms(queue, p.frame_buffer.get(), camera, s.scene_width, s.scene_height,
                         total_time_, dt, scene, screen.cover);
    const std::uint32_t hw = t.half ? t.half->width : 1;
    const std::uint32_t hh = t.half ? t.half->height : 1;
    write_frame_uniforms(queue, p.reflection_frame_buffer.get(), mirrored_.camera, hw, hh,
                         total_time_, dt, scene, screen.cover);

    // 6: the effect blocks, with the history as it stands before this frame's capture.
    const double sw = s.scene_width, sh = s.scene_height;
    const uniforms::Finish finish{{f(focus_distance), 0.0012f, 0.004f, 0},
                                  {f(camera.near), f(camera.far), f(sw / sh), 0.95f},
                                  {1.14f, 1.18f, 0.018f, 1.0f},
                                  {f(sw), f(sh), 0.35f, 0}};
    write(queue, p.finish_buffer.get(), finish);
    const uniforms::Composite composite{
        {4.45f, 4.0f, f(camera.near), f(camera.far)},
        {0.0033465358f, 0.0024282159f, 0.0021246888f, 0.6f},
        {0.18116425f, 0.13843161f, 0.104616486f, 1.0f},
        {static_cast<float>(screen.history_layer), 0, 0, 0}};
    write(queue, p.composite_buffer.get(), composite);
    const glm::dmat4 view_projection = camera.projection() * camera.view();
    {
        const scene::Volume& v = scene.screen.volume;
        const glm::dmat4 model = dmat4(v.model);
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
        const uniforms::Floor floor{
            mat4(fl.model),
            to_f32(mirrored_.camera.projection() * mirrored_.camera.view()),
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
    }

    // 8: the screen block, and a capture into the history at 30 Hz.
    {
        const uniforms::Screen block{
            mat4(scene.screen.model),
            {scene.screen.brightness, static_cast<float>(screen.has_frame), f(screen.cover),
             f(screen.screen_clock)},
            {4.8f, 2.7f, f(screen.light_rate), f(dt)}};
        write(queue, p.screen_buffer.get(), block);
    }
    if (screen.history_clock >= HISTORY_INTERVAL) {
        screen.history_clock = std::fmod(screen.history_clock, HISTORY_INTERVAL);
        screen.history_layer = (screen.history_layer + 1) % HISTORY_LAYERS;
        {
            const GpuRenderPassEncoder pass = begin_pass(
                encoder, "screen",
                ColorTarget{.view = p.history_layers[screen.history_layer].get(),
                            .clear_value = {0, 0, 0, 0}});
            wgpuRenderPassEncoderSetPipeline(pass.get(), p.capture.get());
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, p.frame_group.get(), 0, nullptr);
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, p.screen_group.get(), 0, nullptr);
            wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
            end_pass(pass);
        }
        mipmaps_->generate(encoder, p.history_chain, screen.history_layer);
    }

    // 9: the live colour follows the screen's average.
    {
        const GpuRenderPassEncoder pass = begin_pass(
            encoder, "screen", ColorTarget{.view = p.live_colour_view.get(), .clear = false});
        wgpuRenderPassEncoderSetPipeline(pass.get(), p.colour.get());
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, p.screen_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
        end_pass(pass);
    }

    // 10: the fog clouds at half size.
    if (t.clouds) {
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
    }

    // Inside the beam's box its near faces are behind the camera: the far faces draw it then.
    auto inside_volume = [&](const glm::dvec3& eye) {
        const glm::dvec4 local =
            glm::inverse(dmat4(scene.screen.volume.model)) * glm::dvec4(eye, 1.0);
        return std::abs(local.x) <= 0.5 && std::abs(local.y) <= 0.5 && local.z >= 0.0 &&
               local.z <= 1.0;
    };

    // 11: the mirrored scene, drawn only when the camera sees the floor from above.
    if (t.half) {
        const Targets::Half& half = *t.half;
        {
            const GpuRenderPassEncoder pass = begin_pass(
                encoder, "reflection",
                ColorTarget{.view = half.colour_view.get(),
                            .resolve = half.transmission_level0.get()},
                DepthTarget{.view = half.depth_view.get()});
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, p.reflection_frame_group.get(), 0,
                                              nullptr);
            if (camera_above_floor_) {
                parts_->draw(pass.get(), PartsPass::Opaque, sc.parts_groups[1].get());
                wgpuRenderPassEncoderSetPipeline(pass.get(), p.screen_picture.get());
                wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, p.screen_group.get(), 0,
                                                  nullptr);
                wgpuRenderPassEncoderDraw(pass.get(), 6, 1, 0, 0);
            }
            end_pass(pass);
        }
        mipmaps_->generate(encoder, half.transmission_chain, 0);
        {
            const GpuRenderPassEncoder pass = begin_pass(
                encoder, "reflection shells",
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
                wgpuRenderPassEncoderSetPipeline(e, parts_->shell_front());
                parts_->draw_group(e, SHELL_GROUP);
                wgpuRenderPassEncoderSetPipeline(e, parts_->glint());
                parts_->draw_group(e, SHELL_GROUP);
                wgpuRenderPassEncoderSetPipeline(e, parts_->print());
                parts_->draw_group(e, PRINT_GROUP);
                wgpuRenderPassEncoderSetPipeline(e, inside_volume(mirrored_.camera.position)
                                                        ? p.reflected_beam_inside.get()
                                                        : p.reflected_beam.get());
                wgpuRenderPassEncoderSetBindGroup(e, 1, sc.beam_group.get(), 0, nullptr);
                wgpuRenderPassEncoderDraw(e, 36, 1, 0, 0);
            }
            end_pass(pass);
        }
        mipmaps_->generate(encoder, half.reflection_chain, 0);
    }

    // 12: the single-sample depth that the beam, composite and finish read.
    {
        const GpuRenderPassEncoder pass =
            begin_pass(encoder, "depth", std::nullopt, DepthTarget{.view = sc.depth_view.get()});
        WGPURenderPassEncoder e = pass.get();
        wgpuRenderPassEncoderSetBindGroup(e, 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetPipeline(e, p.floor_depth.get());
        wgpuRenderPassEncoderSetBindGroup(e, 1, sc.floor_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(e, 6, 1, 0, 0);
        parts_->draw(e, PartsPass::Depth, sc.parts_groups[1].get());
        wgpuRenderPassEncoderSetPipeline(e, p.screen_picture_depth.get());
        wgpuRenderPassEncoderSetBindGroup(e, 1, p.screen_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(e, 6, 1, 0, 0);
        end_pass(pass);
    }

    // 13: the opaque scene, resolved into the first transmission copy.
    {
        const GpuRenderPassEncoder pass =
            begin_pass(encoder, "opaque",
                       ColorTarget{.view = sc.msaa_view.get(),
                                   .resolve = sc.transmission[0].level0.get()},
                       DepthTarget{.view = sc.msaa_depth_view.get()});
        WGPURenderPassEncoder e = pass.get();
        wgpuRenderPassEncoderSetBindGroup(e, 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetPipeline(e, p.floor.get());
        wgpuRenderPassEncoderSetBindGroup(e, 1, sc.floor_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(e, 6, 1, 0, 0);
        parts_->draw(e, PartsPass::Opaque, sc.parts_groups[1].get());
        wgpuRenderPassEncoderSetPipeline(e, p.screen_picture.get());
        wgpuRenderPassEncoderSetBindGroup(e, 1, p.screen_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(e, 6, 1, 0, 0);
        end_pass(pass);
    }
    mipmaps_->generate(encoder, sc.transmission[0].chain, 0);

    // 14: the shells' back faces over the first copy, resolved into the second.
    {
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

    // 15: the front faces, glints and labels, resolved into "scene".
    {
        const GpuRenderPassEncoder pass =
            begin_pass(encoder, "shell fronts",
                       ColorTarget{.view = sc.msaa_view.get(),
                                   .resolve = sc.scene_view.get(),
                                   .clear = false},
                       DepthTarget{.view = sc.msaa_depth_view.get(), .clear = false});
        WGPURenderPassEncoder e = pass.get();
        wgpuRenderPassEncoderSetBindGroup(e, 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(e, 1, sc.parts_groups[1].get(), 0, nullptr);
        wgpuRenderPassEncoderSetPipeline(e, parts_->shell_front());
        parts_->draw_group(e, SHELL_GROUP);
        wgpuRenderPassEncoderSetPipeline(e, parts_->glint());
        parts_->draw_group(e, SHELL_GROUP);
        wgpuRenderPassEncoderSetPipeline(e, parts_->print());
        parts_->draw_group(e, PRINT_GROUP);
        end_pass(pass);
    }

    // 16: the beam at half the scene size.
    {
        const GpuRenderPassEncoder pass =
            begin_pass(encoder, "beam", ColorTarget{.view = sc.beam_view.get()});
        WGPURenderPassEncoder e = pass.get();
        wgpuRenderPassEncoderSetPipeline(
            e, inside_volume(camera.position) ? p.beam_inside.get() : p.beam.get());
        wgpuRenderPassEncoderSetBindGroup(e, 0, p.frame_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(e, 1, sc.beam_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(e, 36, 1, 0, 0);
        end_pass(pass);
    }

    // 17: beam, haze and clouds over the scene.
    {
        const GpuRenderPassEncoder pass =
            begin_pass(encoder, "composite", ColorTarget{.view = sc.composite_view.get()});
        wgpuRenderPassEncoderSetPipeline(pass.get(), p.composite.get());
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, sc.composite_group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
        end_pass(pass);
    }
}

void View::finish(WGPUCommandEncoder encoder, WGPUTextureView target) const {
    if (!targets_->scene) {
        return;
    }
    const GpuRenderPassEncoder pass = begin_pass(encoder, "finish", ColorTarget{.view = target});
    wgpuRenderPassEncoderSetPipeline(pass.get(), p_->finish.get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, targets_->scene->finish_group.get(), 0,
                                      nullptr);
    wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
    end_pass(pass);
}

}  // namespace quorvanel::gpu
