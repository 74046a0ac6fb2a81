// Mip chains filled on the GPU: each level drawn from the one above with a bilinear full-screen
// pass. Views and bind groups are made once in `prepare`; `generate` only records passes.
// Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <korvanta/gpu/context.h>

namespace quorvanel::gpu {

using namespace korvanta::gpu;

struct MipStep {
    GpuBindGroup source;  // level j of the layer, with the "mipmap" sampler
    GpuTextureView target;  // level j + 1 of the same layer
};

struct MipChain {
    std::vector<std::vector<MipStep>> layers;  // per prepared layer, in increasing level order
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
};

class Mipmaps {
public:
    explicit Mipmaps(const GpuContext& context);

    MipChain prepare(WGPUDevice device, WGPUTexture texture,
                     std::span<const std::uint32_t> layers) const;
    // Records the steps of the k-th prepared layer. A format without a pipeline is fatal.
    void generate(WGPUCommandEncoder encoder, const MipChain& chain, std::size_t k) const;

private:
    struct Entry {
        WGPUTextureFormat format;
        GpuRenderPipeline pipeline;
    };
    GpuBindGroupLayout layout_;
    std::vector<Entry> pipelines_;
    GpuSampler sampler_;
};

}  // namespace quorvanel::gpu
