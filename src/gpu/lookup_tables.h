// The lighting lookup tables on the GPU: "dfg", "ltc matrix" and "ltc amplitude", each a 2-D
// texture of one level filled from its byte range of "data/luts.bin". Main thread, while the
// renderer is built.
#pragma once

#include <korvanta/assets.h>
#include <korvanta/gpu/handles.h>

namespace quorvanel::gpu {

using namespace korvanta::gpu;

struct LookupTextures {
    GpuTexture dfg;            // 16 x 16 Rg16Float
    GpuTexture ltc_matrix;     // 64 x 64 Rgba16Float
    GpuTexture ltc_amplitude;  // 64 x 64 Rgba16Float
};

// From the embedded "data/luts.bin"; a missing asset or a file of the wrong size is fatal.
LookupTextures create_lookup_tables(WGPUDevice device, WGPUQueue queue);
// The same from the given file bytes; `extra_usage` is added to each texture's (tests read back).
LookupTextures create_lookup_tables(WGPUDevice device, WGPUQueue queue, korvanta::Bytes file,
                                    WGPUTextureUsage extra_usage = 0);

}  // namespace quorvanel::gpu
