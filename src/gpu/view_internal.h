// The view's own records and the small constructors its construction, targets and passes share.
// Private to the renderer's view sources.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <korvanta/gpu/context.h>

#include "gpu/lookup_tables.h"
#include "gpu/mipmaps.h"
#include "gpu/shader_modules.h"
#include "gpu/textures.h"
#include "gpu/view.h"

namespace quorvanel::gpu {
namespace view_detail {

// Short names for the formats and usages the view's textures are made with; usages combine with
// `|`, as the video planes use `CD | TB` to be filled by the queue and then sampled.
inline constexpr WGPUTextureFormat HDR = WGPUTextureFormat_RGBA16Float;
inline constexpr WGPUTextureFormat D24 = WGPUTextureFormat_Depth24Plus;
inline constexpr WGPUTextureFormat D32 = WGPUTextureFormat_Depth32Float;
inline constexpr WGPUTextureUsage TB = WGPUTextureUsage_TextureBinding;
inline constexpr WGPUTextureUsage RA = WGPUTextureUsage_RenderAttachment;
inline constexpr WGPUTextureUsage CD = WGPUTextureUsage_CopyDst;

// The entry kinds of the view's bind group layouts, one per binding in binding order, so each
// array's length is its layout's binding count.
inline constexpr std::uint8_t SCENE_KINDS[] = {
    UNIFORM_BUFFER, FLOAT_TEXTURE_CUBE, FILTERING_SAMPLER, FLOAT_TEXTURE,
    FLOAT_TEXTURE,  FLOAT_TEXTURE,      FILTERING_SAMPLER};
inline constexpr std::uint8_t FLOOR_KINDS[] = {UNIFORM_BUFFER,    FLOAT_TEXTURE,    FLOAT_TEXTURE,
                                               FLOAT_TEXTURE,     FLOAT_TEXTURE,    FLOAT_TEXTURE,
                                               FILTERING_SAMPLER, FILTERING_SAMPLER};
inline constexpr std::uint8_t CLOUDS_KINDS[] = {UNIFORM_BUFFER, STORAGE_BUFFER, FLOAT_TEXTURE,
                                                FILTERING_SAMPLER};
inline constexpr std::uint8_t SCREEN_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE, FILTERING_SAMPLER};
inline constexpr std::uint8_t BEAM_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE_ARRAY,
                                              FILTERING_SAMPLER, DEPTH_TEXTURE};
// Matches the four resources `record_video` binds, in this order: the conversion buffer, the luma
// view, the chroma view and the video sampler.
inline constexpr std::uint8_t VIDEO_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE, FLOAT_TEXTURE,
                                               FILTERING_SAMPLER};
inline constexpr std::uint8_t COMPOSITE_KINDS[] = {
    UNIFORM_BUFFER, FLOAT_TEXTURE,       FLOAT_TEXTURE,    DEPTH_TEXTURE,
    FLOAT_TEXTURE,  FLOAT_TEXTURE_ARRAY, FILTERING_SAMPLER};
inline constexpr std::uint8_t FINISH_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE, DEPTH_TEXTURE,
                                                FILTERING_SAMPLER};

// Both sizes are 16:9, and the history is a third of the screen video on each axis (768 / 3 = 256,
// 432 / 3 = 144).
inline constexpr std::uint32_t SCREEN_VIDEO_WIDTH = 768, SCREEN_VIDEO_HEIGHT = 432;
inline constexpr std::uint32_t HISTORY_WIDTH = 256, HISTORY_HEIGHT = 144;

// Narrows a double to the float the uniform blocks hold; only about seven significant digits
// survive, so a clock of 100000.123 s arrives as 100000.125.
inline float f(double v) {
    return static_cast<float>(v);
}

// Reads `m` as column-major: `m[c * 4 + r]` becomes column c, row r. This is glm's own layout, so
// nothing is transposed.
inline glm::dmat4 dmat4(const scene::Matrix& m) {
    glm::dmat4 out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c][r] = m[c * 4 + r];
        }
    }
    return out;
}

// Keeps the same column-major index order as `dmat4` and narrows each of the 16 values through
// `f`.
inline Mat4 mat4(const scene::Matrix& m) {
    Mat4 out{};
    for (std::size_t i = 0; i < 16; ++i) {
        out[i] = f(m[i]);
    }
    return out;
}

// `CopyDst` is what lets `write` fill the buffer with `wgpuQueueWriteBuffer` on every frame.
inline GpuBuffer uniform_buffer(WGPUDevice device, std::string_view label, std::uint64_t size) {
    return make_buffer(device, label, WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, size);
}

// `address` covers U and V only, because `make_sampler` always clamps W. An anisotropy of 1 leaves
// anisotropic filtering off.
struct SamplerSpec {
    WGPUAddressMode address = WGPUAddressMode_ClampToEdge;
    std::uint16_t anisotropy = 1;
};

// Filters linearly in all three modes, which WebGPU requires for any `maxAnisotropy` above 1. The
// LOD clamp of 0 to 32 leaves every mip level of any texture reachable.
inline GpuSampler make_sampler(WGPUDevice device, std::string_view label, SamplerSpec spec = {}) {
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

// Always 2D. `layers` goes into the size's depth-or-array count, which is how an array texture
// such as the history gets its layers. One level and one sample unless the caller asks for more.
inline GpuTexture make_texture(WGPUDevice device, std::string_view label, std::uint32_t width,
                               std::uint32_t height, WGPUTextureFormat format,
                               WGPUTextureUsage usage, std::uint32_t levels = 1,
                               std::uint32_t samples = 1, std::uint32_t layers = 1) {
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

// The view's format is always read from the texture. The undefined counts mean every level and
// every layer from the base onward, so a view of a single mip level or a single layer must pass
// `levels` or `layers` of 1.
inline GpuTextureView make_view(WGPUTexture texture, std::string_view label,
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

// The order of `layouts` sets the group indices: `layouts[0]` becomes group 0, and so on.
inline GpuPipelineLayout pipeline_layout(WGPUDevice device, std::string_view label,
                                         std::span<const WGPUBindGroupLayout> layouts) {
    WGPUPipelineLayoutDescriptor d{};
    d.label = view_of(label);
    d.bindGroupLayoutCount = layouts.size();
    d.bindGroupLayouts = layouts.data();
    return GpuPipelineLayout(wgpuDeviceCreatePipelineLayout(device, &d));
}

// Copies the whole object, padding included, to offset 0. `T` must be a plain block whose layout
// matches the buffer's, as the `uniforms::` records are.
template <class T>
void write(WGPUQueue queue, WGPUBuffer buffer, const T& value) {
    wgpuQueueWriteBuffer(queue, buffer, 0, &value, sizeof value);
}

// One colour attachment, optionally resolved, and an optional depth attachment.
struct ColorTarget {
    // A single-sample target, or the multisampled one when `resolve` is set.
    WGPUTextureView view = nullptr;
    // When set, WebGPU resolves `view` into it at the end of the pass, and `view` must then be
    // multisampled.
    WGPUTextureView resolve = nullptr;
    bool clear = true;
    // Opaque black by default. The history capture and the clouds pass ask for transparent black
    // instead.
    WGPUColor clear_value{0, 0, 0, 1};
};
struct DepthTarget {
    WGPUTextureView view = nullptr;
    bool clear = true;
};

// The attachment records are locals and only need to live until
// `wgpuCommandEncoderBeginRenderPass` has read the descriptor. Both attachments always store their
// results, so a later pass can load them with `clear = false`. Depth clears to 1.0, the far end of
// the range. Passing no colour target gives the depth-only pass.
inline GpuRenderPassEncoder begin_pass(WGPUCommandEncoder encoder, std::string_view label,
                                       std::optional<ColorTarget> color,
                                       std::optional<DepthTarget> depth = std::nullopt) {
    WGPURenderPassColorAttachment c{};
    WGPURenderPassDepthStencilAttachment d{};
    WGPURenderPassDescriptor rd{};
    rd.label = view_of(label);
    if (color) {
        c.view = color->view;
        c.resolveTarget = color->resolve;
        // A 2D target has no depth slice; leaving it undefined is required for anything other than
        // a 3D texture.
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

// A pass must be ended before its encoder is released and before another pass begins on the same
// command encoder.
inline void end_pass(const GpuRenderPassEncoder& pass) {
    wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace view_detail

// Everything that does not depend on the output size; `render` reads it through a const reference.
struct View::Pipelines {
    // Shared scene bindings.
    GpuBindGroupLayout scene_layout;
    GpuSampler linear, repeat;
    LookupTextures luts;
    GpuTexture environment;
    GpuTextureView dfg_view, ltc_matrix_view, ltc_amplitude_view, environment_view;
    // One block for the camera and one for its mirror image, both rewritten by
    // `write_frame_uniforms` each frame and bound at group 0 through their groups.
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
    // The instance count of the clouds draw, at six vertices per cloud; at zero the pass still
    // clears its target but draws nothing.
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
    // One view per history layer, indexed by `history_layer`, which stays in 0 … `HISTORY_LAYERS`
    // - 1.
    std::vector<GpuTextureView> history_layers;
    // The screen video chain is regenerated from level 0 after each video draw; the history chain
    // only for the layer just captured.
    MipChain screen_video_chain, history_chain;
    GpuBuffer screen_buffer, volume_buffer, conversion_buffer;
    GpuBindGroup screen_group;
    // Post passes.
    GpuBindGroupLayout composite_layout, finish_layout;
    GpuRenderPipeline composite, finish;
    GpuBuffer composite_buffer, finish_buffer;
};

// The planes sized after the last frame that arrived. Width and height stay 0 and `luma` stays
// null until the first frame, and all of it is remade whenever the frame size changes.
struct View::Video {
    std::uint32_t width = 0, height = 0;
    GpuTexture luma, chroma;
    GpuTextureView luma_view, chroma_view;
    GpuBindGroup group;
};

// Three optional groups of size-dependent targets. `render` checks `scene` first and does without
// `half` or `clouds` when they are absent.
struct View::Targets {
    struct Half {
        std::uint32_t width = 0, height = 0;
        // `colour` is resolved into the level-0 views, so `colour` and `depth` are multisampled;
        // the resolved pictures are `reflection` and `reflection_transmission`.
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
        // [0] holds the opaque scene; [1] holds the opaque scene with the shells' back faces drawn
        // over it.
        std::array<Transmission, 2> transmission;
        // `depth` is the single-sample depth that the beam, composite and finish read. `msaa` and
        // `msaa_depth` are shared by the opaque, shell-back and shell-front passes, which load
        // each other's results.
        GpuTexture beam, depth, scene, composite, msaa, msaa_depth;
        GpuTextureView beam_view, depth_view, scene_view, composite_view, msaa_view,
            msaa_depth_view;
        GpuBindGroup beam_group, composite_group, finish_group, floor_group;
        // [0] is used for the shell backs, [1] for the opaque parts and shell fronts (the
        // reflected opaque parts use it too), and [2] for the reflected shells.
        std::array<GpuBindGroup, 3> parts_groups;
    };
    std::optional<Half> half;
    std::optional<Clouds> clouds;
    std::optional<Scene> scene;
};

}  // namespace quorvanel::gpu
