// The studio environment on the GPU: the Radiance picture uploaded as "environment source" with a
// full mip chain, then prefiltered into the "environment" cube, whose level L holds the GGX lobe of
// roughness 1 - sqrt(1 - L/6). Main thread, once while the renderer is built.
#pragma once

#include <cstddef>
#include <cstdint>

#include <korvanta/gpu/context.h>

#include "gpu/mipmaps.h"
#include "radiance.h"

namespace quorvanel::gpu {

inline constexpr std::uint32_t ENVIRONMENT_SIZE = 256;  // texels along a face at level 0
inline constexpr std::uint32_t ENVIRONMENT_LEVELS = 7;

// Twin of the "environment" module's `Prefilter` (group 0, binding 0).
struct Prefilter {
    float face = 0;           // 0 ... 5
    float roughness = 0;      // of the level being drawn
    float size = 0;           // texels along the level's side
    float source_levels = 0;  // mip levels of "environment source"
};
static_assert(sizeof(Prefilter) == 16);
static_assert(offsetof(Prefilter, face) == 0);
static_assert(offsetof(Prefilter, roughness) == 4);
static_assert(offsetof(Prefilter, size) == 8);
static_assert(offsetof(Prefilter, source_levels) == 12);

// The roughness that level L of the cube is prefiltered for.
float prefilter_roughness(std::uint32_t level);

// Linear filtering, repeat around the horizon (u), clamped at the poles (v, w).
GpuSampler create_environment_sampler(WGPUDevice device);

// From the embedded "environments/studio_small_09.hdr": the 256², 7-level "environment" cube
// (6 layers), its passes submitted in the encoder "environment". A missing or unreadable asset,
// an empty picture or one beyond the GPU's texture limit is fatal.
GpuTexture create_environment(const GpuContext& gpu, const Mipmaps& mipmaps);
// The same from a decoded picture; `extra_usage` is added to the cube's usage (tests read it back).
GpuTexture create_environment(const GpuContext& gpu, const Mipmaps& mipmaps,
                              const RadiancePicture& picture, WGPUTextureUsage extra_usage = 0);

}  // namespace quorvanel::gpu
