/*
 * Uploads the three lookup tables, parsed once from a binary asset, into square single-level
 * half-float textures. Each texture takes its size, channel count, row pitch and label from its
 * layout.
 */
#include "gpu/lookup_tables.h"

#include <korvanta/gpu/context.h>

#include "luts.h"

namespace quorvanel::gpu {
namespace {

GpuTexture create_table(WGPUDevice device, WGPUQueue queue, const LookupTables& tables,
                        const LookupTableLayout& layout, WGPUTextureUsage extra_usage) {
    WGPUTextureDescriptor d{};
    d.label = view_of(layout.label);
    d.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding |
              WGPUTextureUsage_RenderAttachment | extra_usage;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {layout.size, layout.size, 1};
    // Two channels select RG16Float, and any other count is treated as four.
    d.format = layout.channels == 2 ? WGPUTextureFormat_RG16Float : WGPUTextureFormat_RGBA16Float;
    d.mipLevelCount = 1;
    d.sampleCount = 1;
    GpuTexture texture(wgpuDeviceCreateTexture(device, &d));

    const std::span<const std::uint16_t> values = tables.table(layout);
    WGPUTexelCopyTextureInfo destination{};
    destination.texture = texture.get();
    destination.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferLayout rows{};
    // The row pitch comes from the layout rather than from size × channels, so it must describe
    // how rows lie in the table's data.
    rows.bytesPerRow = layout.bytes_per_row;
    rows.rowsPerImage = layout.size;
    const WGPUExtent3D extent{layout.size, layout.size, 1};
    wgpuQueueWriteTexture(queue, &destination, values.data(), values.size_bytes(), &rows, &extent);
    return texture;
}

}  // namespace

LookupTextures create_lookup_tables(WGPUDevice device, WGPUQueue queue) {
    // The embedded asset with no extra usage, while the overload takes any bytes.
    return create_lookup_tables(device, queue, korvanta::embedded_asset("data/luts.bin"));
}

LookupTextures create_lookup_tables(WGPUDevice device, WGPUQueue queue, korvanta::Bytes file,
                                    WGPUTextureUsage extra_usage) {
    const LookupTables tables = read_lookup_tables(file);
    // The braces initialise LookupTextures' members in declaration order, so they must be listed
    // as DFG, then the LTC matrix, then the LTC amplitude.
    return {create_table(device, queue, tables, DFG_TABLE, extra_usage),
            create_table(device, queue, tables, LTC_MATRIX_TABLE, extra_usage),
            create_table(device, queue, tables, LTC_AMPLITUDE_TABLE, extra_usage)};
}

}  // namespace quorvanel::gpu
