// The renderer's WGSL modules with their reflection records, the five helpers that make every
// GPU object of the scene from them, and one for plain buffers. Main thread, while the renderer is
// built or resized.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <korvanta/gpu/handles.h>

namespace quorvanel::gpu {

using namespace korvanta::gpu;

struct UniformMember {
    std::string_view name;
    std::uint32_t offset = 0;  // bytes
    std::uint32_t size = 0;    // bytes
};

struct ShaderBinding {
    std::span<const UniformMember> members;
    std::string_view name;  // the WGSL variable
    std::uint32_t binding = 0;
    std::uint32_t group = 0;
    std::uint64_t uniform_size = 0;  // bytes; 0 for storage buffers, textures and samplers
};

// One embedded module: its interface (documentation of what the source declares), its text and
// its label, which also labels the layout and pipeline made from it.
struct ShaderModuleInfo {
    std::span<const ShaderBinding> bindings;
    std::string_view source;
    std::string_view label;
};

// The reflection record of an embedded module by label; a missing one is fatal.
const ShaderModuleInfo& shader_module(std::string_view label);
std::span<const ShaderModuleInfo> shader_modules();

// Binding kinds of a layout string: byte i describes binding i.
enum BindingKind : std::uint8_t {
    DEPTH_TEXTURE = 0,
    FLOAT_TEXTURE = 1,
    FLOAT_TEXTURE_ARRAY = 2,
    FLOAT_TEXTURE_CUBE = 3,
    FILTERING_SAMPLER = 4,
    STORAGE_BUFFER = 5,
    UNIFORM_BUFFER = 6,
};

// One resource of a bind group: a whole buffer, a sampler or a texture view.
struct BindResource {
    WGPUBuffer buffer = nullptr;
    WGPUSampler sampler = nullptr;
    WGPUTextureView view = nullptr;

    BindResource(WGPUBuffer b) : buffer(b) {}
    BindResource(WGPUSampler s) : sampler(s) {}
    BindResource(WGPUTextureView v) : view(v) {}
};

struct OverrideConstant {
    std::string_view name;
    double value = 0;
};

struct DepthState {
    WGPUTextureFormat format = WGPUTextureFormat_Depth32Float;
    bool write = true;
    WGPUCompareFunction compare = WGPUCompareFunction_Less;
};

// A constant depth bias with its slope factor, for coplanar decals.
struct DepthBias {
    std::int32_t constant = 0;
    float slope_scale = 0;
    float clamp = 0;
};

// One interleaved vertex buffer.
struct VertexLayout {
    std::uint64_t stride = 0;
    std::span<const WGPUVertexAttribute> attributes;
};

struct PipelineSpec {
    std::string_view vertex_entry;
    std::optional<std::string_view> fragment_entry;  // absent: depth only, no colour target
    std::span<const OverrideConstant> constants;     // of the fragment stage
    std::string_view label;
    std::optional<DepthState> depth;
    std::optional<WGPUBlendState> blend;
    std::uint32_t sample_count = 1;
    WGPUCullMode cull = WGPUCullMode_None;
    std::optional<VertexLayout> vertex_layout;  // absent: no vertex buffers
    std::optional<DepthBias> depth_bias;
};

struct ShaderPipelineSpec {
    std::span<const OverrideConstant> constants;
    std::string_view fragment_entry;
    std::span<const WGPUBindGroupLayout> layouts;  // in group order
    std::string_view vertex_entry;
    std::optional<WGPUBlendState> blend;
};

// The three blend states the renderer names.
WGPUBlendState alpha_blending();
WGPUBlendState additive_blending();
WGPUBlendState premultiplied_blending();

GpuShaderModule create_shader_module(WGPUDevice device, bool unchecked,
                                     const ShaderModuleInfo& info);
GpuBuffer make_buffer(WGPUDevice device, std::string_view label, WGPUBufferUsage usage,
                      std::uint64_t size);
GpuBindGroupLayout create_bind_group_layout(WGPUDevice device, std::span<const std::uint8_t> kinds,
                                            std::string_view label);
GpuBindGroup create_bind_group(WGPUDevice device, WGPUBindGroupLayout layout,
                               std::span<const BindResource> resources, std::string_view label);
// With a fragment stage the one colour target is Rgba16Float.
GpuRenderPipeline create_render_pipeline(WGPUDevice device, WGPUShaderModule module,
                                         WGPUPipelineLayout layout, const PipelineSpec& spec);
// Module, pipeline layout and pipeline in one call, for full-screen passes.
GpuRenderPipeline create_shader_pipeline(WGPUDevice device, bool unchecked,
                                         const ShaderModuleInfo& info, WGPUTextureFormat format,
                                         const ShaderPipelineSpec& spec);

}  // namespace quorvanel::gpu
