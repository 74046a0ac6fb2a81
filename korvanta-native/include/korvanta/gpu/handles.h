// Move-only owners for the GPU layer's reference-counted objects. Each handle holds one reference
// and gives it back in its destructor, so a wgpu*Release call appears nowhere else in the program.
#pragma once

#include <korvanta/gpu/webgpu.h>

namespace korvanta::gpu {

template <class T, void (*Release)(T)>
class Handle {
public:
    Handle() noexcept = default;
    // Takes over a reference the caller already owns (a create call's result, for example).
    explicit Handle(T raw) noexcept : raw_(raw) {}
    ~Handle() { reset(); }

    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    Handle(Handle&& other) noexcept : raw_(other.raw_) { other.raw_ = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset(other.raw_);
            other.raw_ = nullptr;
        }
        return *this;
    }

    // Borrows: the handle keeps its reference.
    T get() const noexcept { return raw_; }

    // Hands the reference to the caller, who must then release it (or wrap it again).
    [[nodiscard]] T release() noexcept {
        T raw = raw_;
        raw_ = nullptr;
        return raw;
    }

    // Releases the held reference and takes over `raw`. Resetting to the pointer already held
    // keeps it: the two would be the same single reference.
    void reset(T raw = nullptr) noexcept {
        if (raw == raw_) {
            return;
        }
        T old = raw_;
        raw_ = raw;
        if (old != nullptr) {
            Release(old);
        }
    }

    explicit operator bool() const noexcept { return raw_ != nullptr; }

private:
    T raw_ = nullptr;
};

using GpuInstance = Handle<WGPUInstance, wgpuInstanceRelease>;
using GpuAdapter = Handle<WGPUAdapter, wgpuAdapterRelease>;
using GpuDevice = Handle<WGPUDevice, wgpuDeviceRelease>;
using GpuQueue = Handle<WGPUQueue, wgpuQueueRelease>;
using GpuSurface = Handle<WGPUSurface, wgpuSurfaceRelease>;
using GpuBuffer = Handle<WGPUBuffer, wgpuBufferRelease>;
using GpuTexture = Handle<WGPUTexture, wgpuTextureRelease>;
using GpuTextureView = Handle<WGPUTextureView, wgpuTextureViewRelease>;
using GpuSampler = Handle<WGPUSampler, wgpuSamplerRelease>;
using GpuBindGroupLayout = Handle<WGPUBindGroupLayout, wgpuBindGroupLayoutRelease>;
using GpuBindGroup = Handle<WGPUBindGroup, wgpuBindGroupRelease>;
using GpuPipelineLayout = Handle<WGPUPipelineLayout, wgpuPipelineLayoutRelease>;
using GpuShaderModule = Handle<WGPUShaderModule, wgpuShaderModuleRelease>;
using GpuRenderPipeline = Handle<WGPURenderPipeline, wgpuRenderPipelineRelease>;
using GpuCommandEncoder = Handle<WGPUCommandEncoder, wgpuCommandEncoderRelease>;
using GpuCommandBuffer = Handle<WGPUCommandBuffer, wgpuCommandBufferRelease>;
using GpuRenderPassEncoder = Handle<WGPURenderPassEncoder, wgpuRenderPassEncoderRelease>;
using GpuQuerySet = Handle<WGPUQuerySet, wgpuQuerySetRelease>;

}  // namespace korvanta::gpu
