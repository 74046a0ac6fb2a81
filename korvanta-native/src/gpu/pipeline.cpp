/*
 * Builds WebGPU shader modules from WGSL text and render pipelines with one color target.
 * create_render_pipeline fixes the state shared by every pipeline made here: triangle list,
 * counter-clockwise front face, no culling, one sample with every mask bit set, and all channels
 * written. It uses the same module for both stages. create_fullscreen_pipeline is the same call
 * with no vertex buffer layout.
 */
#include <korvanta/gpu/pipeline.h>

#include <korvanta/gpu/context.h>

namespace korvanta::gpu {

// The WGSL text reaches the device through the descriptor's chained ShaderSourceWGSL struct; the
// unnamed bool parameter has no effect.
GpuShaderModule create_wgsl_module(WGPUDevice device, std::string_view label,
                                   std::string_view source, bool /*unchecked*/) {
    WGPUShaderSourceWGSL wgsl{};
    wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
    wgsl.code = view_of(source);
    WGPUShaderModuleDescriptor d{};
    d.nextInChain = &wgsl.chain;
    d.label = view_of(label);
    return GpuShaderModule(wgpuDeviceCreateShaderModule(device, &d));
}

// A null `blend` is stored as is in the color target; `vertex_buffer` supplies at most one buffer
// layout.
GpuRenderPipeline create_render_pipeline(WGPUDevice device, std::string_view label,
                                         WGPUShaderModule module, WGPUPipelineLayout layout,
                                         std::string_view vertex_entry,
                                         std::string_view fragment_entry, WGPUTextureFormat format,
                                         const WGPUBlendState* blend,
                                         const WGPUVertexBufferLayout* vertex_buffer) {
    WGPUColorTargetState target{};
    target.format = format;
    target.blend = blend;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment{};
    fragment.module = module;
    fragment.entryPoint = view_of(fragment_entry);
    fragment.targetCount = 1;
    fragment.targets = &target;
    WGPURenderPipelineDescriptor d{};
    d.label = view_of(label);
    d.layout = layout;
    d.vertex.module = module;
    d.vertex.entryPoint = view_of(vertex_entry);
    // Without a layout, bufferCount stays zero from value-initialisation, so the vertex stage
    // reads no buffers.
    if (vertex_buffer != nullptr) {
        d.vertex.bufferCount = 1;
        d.vertex.buffers = vertex_buffer;
    }
    d.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    d.primitive.frontFace = WGPUFrontFace_CCW;
    d.primitive.cullMode = WGPUCullMode_None;
    d.multisample.count = 1;
    d.multisample.mask = 0xFFFFFFFF;
    d.fragment = &fragment;
    return GpuRenderPipeline(wgpuDeviceCreateRenderPipeline(device, &d));
}

// Forwards to create_render_pipeline with a null vertex buffer layout and the caller's blend.
GpuRenderPipeline create_fullscreen_pipeline(WGPUDevice device, std::string_view label,
                                             WGPUShaderModule module,
                                             WGPUPipelineLayout layout,
                                             std::string_view vertex_entry,
                                             std::string_view fragment_entry,
                                             WGPUTextureFormat format,
                                             const WGPUBlendState* blend) {
    return create_render_pipeline(device, label, module, layout, vertex_entry, fragment_entry,
                                  format, blend, nullptr);
}

}  // namespace korvanta::gpu
