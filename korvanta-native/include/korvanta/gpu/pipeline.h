// Small constructors shared by every pipeline the engine and the renderer make. Main thread.
#pragma once

#include <string_view>

#include <korvanta/gpu/handles.h>

namespace korvanta::gpu {

// A shader module from WGSL text. Dawn applies its run-time checks (bounds-checked memory access)
// to every module; it has no per-module switch to leave them out, so `unchecked` is only carried.
GpuShaderModule create_wgsl_module(WGPUDevice device, std::string_view label,
                                   std::string_view source, bool unchecked = false);

// A triangle-list pipeline with one colour target of `format`, all channels written, no depth,
// one sample, no culling; the vertex stage reads `vertex_buffer` when given.
GpuRenderPipeline create_render_pipeline(WGPUDevice device, std::string_view label,
                                         WGPUShaderModule module, WGPUPipelineLayout layout,
                                         std::string_view vertex_entry,
                                         std::string_view fragment_entry, WGPUTextureFormat format,
                                         const WGPUBlendState* blend,
                                         const WGPUVertexBufferLayout* vertex_buffer);

// A full-screen pass pipeline: one triangle from the vertex index, no vertex buffers, one colour
// target of `format` with all channels written, no depth, one sample.
GpuRenderPipeline create_fullscreen_pipeline(WGPUDevice device, std::string_view label,
                                             WGPUShaderModule module,
                                             WGPUPipelineLayout layout,
                                             std::string_view vertex_entry,
                                             std::string_view fragment_entry,
                                             WGPUTextureFormat format,
                                             const WGPUBlendState* blend = nullptr);

}  // namespace korvanta::gpu
