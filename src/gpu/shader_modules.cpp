/*
 * Holds the reflection tables of the renderer's embedded WGSL modules and the helpers that turn
 * them into WebGPU objects. Each ShaderBinding names a WGSL variable by group and binding number,
 * along with the byte offsets of its uniform members. shader_modules pairs each binding table with
 * its source text under one label, and shader_module finds an entry by that label. The create
 * helpers fill zeroed descriptors that point at locals, so every descriptor is used before its
 * helper returns. Layouts take binding kinds in binding order, and bind groups take resources in
 * that same order.
 */
#include "gpu/shader_modules.h"

#include <korvanta/diag.h>
#include <korvanta/gpu/context.h>
#include <korvanta/gpu/pipeline.h>
#include <korvanta/shader_sources.h>

namespace quorvanel::gpu {
namespace {

// Fields run members, name, binding, group, uniform size; textures and samplers carry no members
// and size 0.
const ShaderBinding MIPMAP_BINDINGS[] = {
    {{}, "source", 0, 0, 0},
    {{}, "sourceSampler", 1, 0, 0},
};

// Four 4-byte scalars, 16 bytes in all, the uniform size declared below.
const UniformMember PREFILTER_MEMBERS[] = {
    {"face", 0, 4},
    {"roughness", 4, 4},
    {"size", 8, 4},
    {"sourceLevels", 12, 4},
};

const ShaderBinding ENVIRONMENT_BINDINGS[] = {
    {PREFILTER_MEMBERS, "prefilter", 0, 0, 16},
    {{}, "source", 1, 0, 0},
    {{}, "sourceSampler", 2, 0, 0},
};

// Beam, floor, clouds, parts and screen each bind this as group 0, binding 0; the last member ends
// at 384 + 16 = 400 bytes, the size those bindings declare.
const UniformMember FRAME_MEMBERS[] = {
    {"viewProjection", 0, 64},
    {"view", 64, 64},
    {"projection", 128, 64},
    {"inverseViewProjection", 192, 64},
    {"camera", 256, 16},
    {"resolution", 272, 16},
    {"time", 288, 16},
    {"key", 304, 16},
    {"area", 320, 16},
    {"areaColor", 336, 16},
    {"areaWidth", 352, 16},
    {"areaHeight", 368, 16},
    {"clip", 384, 16},
};

// Matches the 16-byte Conversion record in scene_uniforms.h.
const UniformMember CONVERSION_MEMBERS[] = {
    {"kind", 0, 16},
};

const ShaderBinding VIDEO_BINDINGS[] = {
    {CONVERSION_MEMBERS, "conversion", 0, 0, 16},
    {{}, "lumaMap", 1, 0, 0},
    {{}, "chromaMap", 2, 0, 0},
    {{}, "videoSampler", 3, 0, 0},
};

// These offsets match the Volume record, whose static_asserts fix inverseClip at 128, resolution
// at 224 and the size at 240; a change to one must be made to the other.
const UniformMember VOLUME_MEMBERS[] = {
    {"model", 0, 64},
    {"inverseModel", 64, 64},
    {"inverseClip", 128, 64},
    {"march", 192, 16},
    {"history", 208, 16},
    {"resolution", 224, 16},
};

// Binding numbers restart in each group: frame is group 0, binding 0, and volume is group 1,
// binding 0.
const ShaderBinding BEAM_BINDINGS[] = {
    {FRAME_MEMBERS, "frame", 0, 0, 400},
    {VOLUME_MEMBERS, "volume", 0, 1, 240},
    {{}, "historyMap", 1, 1, 0},
    {{}, "historySampler", 2, 1, 0},
    {{}, "depthMap", 3, 1, 0},
};

// Ends at 176 + 16 = 192 bytes, the Floor record's size, with color at 128 and beam at 176 as its
// static_asserts require.
const UniformMember FLOOR_MEMBERS[] = {
    {"model", 0, 64},
    {"reflection", 64, 64},
    {"color", 128, 16},
    {"spot", 144, 16},
    {"screen", 160, 16},
    {"beam", 176, 16},
};

const ShaderBinding FLOOR_BINDINGS[] = {
    {FRAME_MEMBERS, "frame", 0, 0, 400},
    {FLOOR_MEMBERS, "floorData", 0, 1, 192},
    {{}, "reflectionMap", 1, 1, 0},
    {{}, "diffuseMap", 2, 1, 0},
    {{}, "normalMap", 3, 1, 0},
    {{}, "roughnessMap", 4, 1, 0},
    {{}, "videoMap", 5, 1, 0},
    {{}, "repeatSampler", 6, 1, 0},
    {{}, "clampSampler", 7, 1, 0},
};

const UniformMember CLOUDS_MEMBERS[] = {
    {"color", 0, 16},
    {"shape", 16, 16},
};

// The records of a storage buffer's array carry their members too; its uniform size stays 0.
const UniformMember CLOUD_MEMBERS[] = {
    {"offset", 0, 16},
    {"random", 16, 16},
};

// cloudList lists the members of one Cloud record but keeps uniform size 0 because it is a storage
// buffer.
const ShaderBinding CLOUDS_BINDINGS[] = {
    {FRAME_MEMBERS, "frame", 0, 0, 400},
    {CLOUDS_MEMBERS, "clouds", 0, 1, 32},
    {CLOUD_MEMBERS, "cloudList", 1, 1, 0},
    {{}, "cloudMap", 2, 1, 0},
    {{}, "cloudSampler", 3, 1, 0},
};

// Same layout as Finish: four vec4f members at 16-byte steps, 64 bytes.
const UniformMember FINISH_MEMBERS[] = {
    {"lens", 0, 16},
    {"clip", 16, 16},
    {"grade", 32, 16},
    {"resolution", 48, 16},
};

const ShaderBinding FINISH_BINDINGS[] = {
    {FINISH_MEMBERS, "finish", 0, 0, 64},
    {{}, "colorMap", 1, 0, 0},
    {{}, "depthMap", 2, 0, 0},
    {{}, "linearSampler", 3, 0, 0},
};

// One record spans 256 bytes: normalMatrix takes 48 bytes at 64, and the vec4 members follow from
// 112 in 16-byte steps.
const UniformMember INSTANCE_MEMBERS[] = {
    {"model", 0, 64},
    {"normalMatrix", 64, 48},
    {"color", 112, 16},
    {"attenuation", 128, 16},
    {"edge", 144, 16},
    {"back", 160, 16},
    {"shell", 176, 16},
    {"surface", 192, 16},
    {"emissive", 208, 16},
    {"extra", 224, 16},
    {"bounds", 240, 16},
};

// Group 0 holds seven frame-wide resources and group 1 holds eleven; instances lists members but
// keeps uniform size 0, like the storage records of cloudList.
const ShaderBinding PARTS_BINDINGS[] = {
    {FRAME_MEMBERS, "frame", 0, 0, 400},
    {{}, "environmentMap", 1, 0, 0},
    {{}, "linearSampler", 2, 0, 0},
    {{}, "dfgMap", 3, 0, 0},
    {{}, "ltcMatrix", 4, 0, 0},
    {{}, "ltcAmplitude", 5, 0, 0},
    {{}, "repeatSampler", 6, 0, 0},
    {INSTANCE_MEMBERS, "instances", 0, 1, 0},
    {{}, "printColor", 1, 1, 0},
    {{}, "printNormal", 2, 1, 0},
    {{}, "printSurface", 3, 1, 0},
    {{}, "shutterInk", 4, 1, 0},
    {{}, "shutterNormal", 5, 1, 0},
    {{}, "shutterSurface", 6, 1, 0},
    {{}, "clampMap", 7, 1, 0},
    {{}, "smudgeMap", 8, 1, 0},
    {{}, "transmissionMap", 9, 1, 0},
    {{}, "liveColour", 10, 1, 0},
};

// Matches Screen: size sits at 80, for 96 bytes in all.
const UniformMember SCREEN_MEMBERS[] = {
    {"model", 0, 64},
    {"picture", 64, 16},
    {"size", 80, 16},
};

const ShaderBinding SCREEN_BINDINGS[] = {
    {FRAME_MEMBERS, "frame", 0, 0, 400},
    {SCREEN_MEMBERS, "screen", 0, 1, 96},
    {{}, "videoMap", 1, 1, 0},
    {{}, "videoSampler", 2, 1, 0},
};

const UniformMember COMPOSITE_MEMBERS[] = {
    {"range", 0, 16},
    {"fogColor", 16, 16},
    {"cloudTint", 32, 16},
    {"history", 48, 16},
};

// Composite binds no frame block, and all seven of its resources are in group 0.
const ShaderBinding COMPOSITE_BINDINGS[] = {
    {COMPOSITE_MEMBERS, "composite", 0, 0, 64},
    {{}, "colorMap", 1, 0, 0},
    {{}, "beamMap", 2, 0, 0},
    {{}, "depthMap", 3, 0, 0},
    {{}, "cloudMap", 4, 0, 0},
    {{}, "historyMap", 5, 0, 0},
    {{}, "linearSampler", 6, 0, 0},
};

// The label both selects the embedded source and names the module, so a module's label must equal
// its source's key.
ShaderModuleInfo module_info(std::span<const ShaderBinding> bindings, std::string_view label) {
    return {bindings, korvanta::shaders::get(label), label};
}

// The fragment stage descriptor points into the returned vector, so callers keep it alive until
// the pipeline is created.
std::vector<WGPUConstantEntry> constant_entries(std::span<const OverrideConstant> constants) {
    std::vector<WGPUConstantEntry> out;
    out.reserve(constants.size());
    for (const OverrideConstant& c : constants) {
        WGPUConstantEntry e{};
        e.key = view_of(c.name);
        e.value = c.value;
        out.push_back(e);
    }
    return out;
}

}  // namespace

std::span<const ShaderModuleInfo> shader_modules() {
    // A function-local static, built once on the first call; it lives for the whole program, so
    // the spans and references handed out stay valid.
    static const ShaderModuleInfo modules[] = {
        module_info(VIDEO_BINDINGS, "video"),
        module_info(ENVIRONMENT_BINDINGS, "environment"),
        module_info(BEAM_BINDINGS, "beam"),
        module_info(FLOOR_BINDINGS, "floor"),
        module_info(CLOUDS_BINDINGS, "clouds"),
        module_info(FINISH_BINDINGS, "finish"),
        module_info(MIPMAP_BINDINGS, "mipmap"),
        module_info(PARTS_BINDINGS, "parts"),
        module_info(SCREEN_BINDINGS, "screen"),
        module_info(COMPOSITE_BINDINGS, "composite"),
    };
    return modules;
}

// A linear search over the ten modules; an unknown label ends the program and never returns.
const ShaderModuleInfo& shader_module(std::string_view label) {
    for (const ShaderModuleInfo& info : shader_modules()) {
        if (info.label == label) {
            return info;
        }
    }
    korvanta::fatal(korvanta::format("no shader module {}", label));
}

WGPUBlendState alpha_blending() {
    // Colour is src·srcA + dst·(1 − srcA), and alpha is src + dst·(1 − srcA).
    return {{WGPUBlendOperation_Add, WGPUBlendFactor_SrcAlpha, WGPUBlendFactor_OneMinusSrcAlpha},
            {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha}};
}

WGPUBlendState additive_blending() {
    // Both colour and alpha add source to destination unscaled.
    return {{WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One},
            {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One}};
}

WGPUBlendState premultiplied_blending() {
    // For colour already multiplied by alpha: src + dst·(1 − srcA) in both components.
    return {{WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha},
            {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha}};
}

GpuShaderModule create_shader_module(WGPUDevice device, bool unchecked,
                                     const ShaderModuleInfo& info) {
    // unchecked is passed straight to create_wgsl_module.
    return create_wgsl_module(device, info.label, info.source, unchecked);
}

GpuBuffer make_buffer(WGPUDevice device, std::string_view label, WGPUBufferUsage usage,
                      std::uint64_t size) {
    // Every other descriptor field stays zero, so mappedAtCreation is false.
    WGPUBufferDescriptor d{};
    d.label = view_of(label);
    d.usage = usage;
    d.size = size;
    return GpuBuffer(wgpuDeviceCreateBuffer(device, &d));
}

GpuBindGroupLayout create_bind_group_layout(WGPUDevice device, std::span<const std::uint8_t> kinds,
                                            std::string_view label) {
    std::vector<WGPUBindGroupLayoutEntry> entries(kinds.size());
    // Binding i gets kind i: for example, {UNIFORM_BUFFER, FLOAT_TEXTURE, FILTERING_SAMPLER} makes
    // bindings 0, 1 and 2.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        WGPUBindGroupLayoutEntry& e = entries[i];
        e.binding = static_cast<std::uint32_t>(i);
        // No binding is visible to compute stages.
        e.visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
        switch (kinds[i]) {
        case DEPTH_TEXTURE:
            e.texture.sampleType = WGPUTextureSampleType_Depth;
            e.texture.viewDimension = WGPUTextureViewDimension_2D;
            break;
        case FLOAT_TEXTURE:
            e.texture.sampleType = WGPUTextureSampleType_Float;
            e.texture.viewDimension = WGPUTextureViewDimension_2D;
            break;
        case FLOAT_TEXTURE_ARRAY:
            e.texture.sampleType = WGPUTextureSampleType_Float;
            e.texture.viewDimension = WGPUTextureViewDimension_2DArray;
            break;
        case FLOAT_TEXTURE_CUBE:
            e.texture.sampleType = WGPUTextureSampleType_Float;
            e.texture.viewDimension = WGPUTextureViewDimension_Cube;
            break;
        case FILTERING_SAMPLER:
            e.sampler.type = WGPUSamplerBindingType_Filtering;
            break;
        // Storage buffers are read-only to the shaders; minBindingSize stays 0 for both buffer
        // kinds.
        case STORAGE_BUFFER:
            e.buffer.type = WGPUBufferBindingType_ReadOnlyStorage;
            break;
        case UNIFORM_BUFFER:
            e.buffer.type = WGPUBufferBindingType_Uniform;
            break;
        // A byte outside the enum ends the program, and the message names the byte and the layout.
        default:
            korvanta::fatal(korvanta::format("binding kind {} of {} is not a kind", kinds[i], label));
        }
    }
    WGPUBindGroupLayoutDescriptor d{};
    d.label = view_of(label);
    d.entryCount = entries.size();
    d.entries = entries.data();
    return GpuBindGroupLayout(wgpuDeviceCreateBindGroupLayout(device, &d));
}

GpuBindGroup create_bind_group(WGPUDevice device, WGPUBindGroupLayout layout,
                               std::span<const BindResource> resources, std::string_view label) {
    std::vector<WGPUBindGroupEntry> entries(resources.size());
    // Entry i binds the whole buffer from offset 0, or the sampler or view, at binding i, so
    // resources must follow the kinds the layout was built from.
    for (std::size_t i = 0; i < resources.size(); ++i) {
        WGPUBindGroupEntry& e = entries[i];
        e.binding = static_cast<std::uint32_t>(i);
        e.buffer = resources[i].buffer;
        e.offset = 0;
        e.size = WGPU_WHOLE_SIZE;
        e.sampler = resources[i].sampler;
        e.textureView = resources[i].view;
    }
    WGPUBindGroupDescriptor d{};
    d.label = view_of(label);
    d.layout = layout;
    d.entryCount = entries.size();
    d.entries = entries.data();
    return GpuBindGroup(wgpuDeviceCreateBindGroup(device, &d));
}

GpuRenderPipeline create_render_pipeline(WGPUDevice device, WGPUShaderModule module,
                                         WGPUPipelineLayout layout, const PipelineSpec& spec) {
    WGPURenderPipelineDescriptor d{};
    d.label = view_of(spec.label);
    d.layout = layout;
    d.vertex.module = module;
    d.vertex.entryPoint = view_of(spec.vertex_entry);
    // buffer, depth, blend, target, fragment and constants are locals the descriptor points to,
    // all alive until the create call below.
    WGPUVertexBufferLayout buffer{};
    if (spec.vertex_layout) {
        buffer.stepMode = WGPUVertexStepMode_Vertex;
        buffer.arrayStride = spec.vertex_layout->stride;
        buffer.attributeCount = spec.vertex_layout->attributes.size();
        buffer.attributes = spec.vertex_layout->attributes.data();
        // Only vertex buffer slot 0 is ever used.
        d.vertex.bufferCount = 1;
        d.vertex.buffers = &buffer;
    }
    d.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    d.primitive.frontFace = WGPUFrontFace_CCW;
    d.primitive.cullMode = spec.cull;

    WGPUDepthStencilState depth{};
    if (spec.depth) {
        depth.format = spec.depth->format;
        depth.depthWriteEnabled = spec.depth->write ? WGPUOptionalBool_True : WGPUOptionalBool_False;
        depth.depthCompare = spec.depth->compare;
        // The stencil test always passes and keeps its value, with zero masks, so only the depth
        // test has an effect.
        const WGPUStencilFaceState keep{WGPUCompareFunction_Always, WGPUStencilOperation_Keep,
                                        WGPUStencilOperation_Keep, WGPUStencilOperation_Keep};
        depth.stencilFront = keep;
        depth.stencilBack = keep;
        depth.stencilReadMask = 0;
        depth.stencilWriteMask = 0;
        // The bias is set only inside the depth state, so without spec.depth it is ignored.
        if (spec.depth_bias) {
            depth.depthBias = spec.depth_bias->constant;
            depth.depthBiasSlopeScale = spec.depth_bias->slope_scale;
            depth.depthBiasClamp = spec.depth_bias->clamp;
        }
        d.depthStencil = &depth;
    }
    d.multisample.count = spec.sample_count;
    d.multisample.mask = 0xFFFFFFFF;

    const std::vector<WGPUConstantEntry> constants = constant_entries(spec.constants);
    const WGPUBlendState blend = spec.blend.value_or(WGPUBlendState{});
    WGPUColorTargetState target{};
    target.format = WGPUTextureFormat_RGBA16Float;
    // A null blend leaves blending off, so the fragment output replaces the target.
    target.blend = spec.blend ? &blend : nullptr;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment{};
    // Without a fragment entry the pipeline has no colour target and writes depth only; override
    // constants reach this stage alone.
    if (spec.fragment_entry) {
        fragment.module = module;
        fragment.entryPoint = view_of(*spec.fragment_entry);
        fragment.constantCount = constants.size();
        fragment.constants = constants.data();
        fragment.targetCount = 1;
        fragment.targets = &target;
        d.fragment = &fragment;
    }
    return GpuRenderPipeline(wgpuDeviceCreateRenderPipeline(device, &d));
}

GpuRenderPipeline create_shader_pipeline(WGPUDevice device, bool unchecked,
                                         const ShaderModuleInfo& info, WGPUTextureFormat format,
                                         const ShaderPipelineSpec& spec) {
    const GpuShaderModule module = create_shader_module(device, unchecked, info);
    WGPUPipelineLayoutDescriptor ld{};
    ld.label = view_of(info.label);
    // Layout i of spec.layouts serves group i.
    ld.bindGroupLayoutCount = spec.layouts.size();
    ld.bindGroupLayouts = spec.layouts.data();
    const GpuPipelineLayout layout(wgpuDeviceCreatePipelineLayout(device, &ld));

    const std::vector<WGPUConstantEntry> constants = constant_entries(spec.constants);
    const WGPUBlendState blend = spec.blend.value_or(WGPUBlendState{});
    WGPUColorTargetState target{};
    target.format = format;
    target.blend = spec.blend ? &blend : nullptr;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment{};
    fragment.module = module.get();
    fragment.entryPoint = view_of(spec.fragment_entry);
    fragment.constantCount = constants.size();
    fragment.constants = constants.data();
    fragment.targetCount = 1;
    fragment.targets = &target;
    // No vertex buffers, no depth state, no culling and a single sample; only the colour format
    // comes from the caller.
    WGPURenderPipelineDescriptor d{};
    d.label = view_of(info.label);
    d.layout = layout.get();
    d.vertex.module = module.get();
    d.vertex.entryPoint = view_of(spec.vertex_entry);
    d.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    d.primitive.frontFace = WGPUFrontFace_CCW;
    d.primitive.cullMode = WGPUCullMode_None;
    d.multisample.count = 1;
    d.multisample.mask = 0xFFFFFFFF;
    d.fragment = &fragment;
    // The module and the layout go when this returns; the pipeline keeps what it needs.
    return GpuRenderPipeline(wgpuDeviceCreateRenderPipeline(device, &d));
}

}  // namespace quorvanel::gpu
