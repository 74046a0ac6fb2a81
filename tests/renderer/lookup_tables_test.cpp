/*
 * Checks that create_lookup_tables splits one embedded file into three textures, each holding its
 * own byte range in file order, and that a file of any other length ends the process. The first
 * test creates the tables inside a validation error scope, reads each texture's first layer back
 * and compares it byte for byte with its slice of the file.
 */
#include "gpu/lookup_tables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "device_checks.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using testing::pop_validation;
using testing::read_layer;

// Each table holds exactly its byte range of the file, rows in file order.
TEST(LookupTextures, HoldTheirByteRangesOfTheEmbeddedFile) {
    const GpuContext ctx = t::make_context();
    const korvanta::Bytes file = korvanta::embedded_asset("data/luts.bin");
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    // CopySrc is added to the usage so that read_layer can copy each texture back to the host.
    const LookupTextures tables =
        create_lookup_tables(ctx.device.get(), ctx.queue.get(), file, WGPUTextureUsage_CopySrc);
    EXPECT_EQ(pop_validation(ctx), "");
    struct Row {
        WGPUTexture texture;
        std::size_t first_byte, bytes;
        std::uint32_t texel_bytes;
        WGPUTextureFormat format;
    };
    // The ranges are contiguous (1024 + 32768 = 33792), so the three tables fill 66560 bytes;
    // texel_bytes is 4 for two half channels and 8 for four.
    const Row rows[] = {
        {tables.dfg.get(), 0, 1024, 4, WGPUTextureFormat_RG16Float},
        {tables.ltc_matrix.get(), 1024, 32768, 8, WGPUTextureFormat_RGBA16Float},
        {tables.ltc_amplitude.get(), 33792, 32768, 8, WGPUTextureFormat_RGBA16Float},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(wgpuTextureGetFormat(row.texture), row.format);
        const auto texels = read_layer(ctx, row.texture, 0, 0, row.texel_bytes);
        ASSERT_EQ(texels.size(), row.bytes);
        EXPECT_EQ(std::memcmp(texels.data(), file.data() + row.first_byte, row.bytes), 0)
            << row.first_byte;
    }
}

TEST(LookupTexturesDeathTest, AFileOfTheWrongSizeIsFatal) {
    // 66558 bytes is two short of the 66560 that the three ranges need.
    const std::vector<std::uint8_t> short_file(66558);
    EXPECT_DEATH(
        {
            const GpuContext ctx = t::make_context();
            create_lookup_tables(ctx.device.get(), ctx.queue.get(), short_file);
        },
        "the lookup tables hold the DFG and both LTC tables");
}

}  // namespace
}  // namespace quorvanel::gpu
