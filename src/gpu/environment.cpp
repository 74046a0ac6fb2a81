/*
 * Builds the prefiltered environment cube. The decoded Radiance picture is uploaded as a
 * half-float texture with a full mip chain, and that chain is generated on one command encoder. On
 * the same encoder, one render pass per cube face and level draws three vertices through the
 * "environment" shader, which samples the source. Everything is submitted once at the end, so
 * later submissions on the same queue see a finished cube. An empty picture, or one too large for
 * the GPU, is fatal.
 */
#include "gpu/environment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include <korvanta/diag.h>

#include "gpu/shader_modules.h"

namespace quorvanel::gpu {
namespace {

// This order must match the resources array built for each pass below: the uniform, then the
// source view, then the sampler.
constexpr std::uint8_t ENVIRONMENT_KINDS[] = {UNIFORM_BUFFER, FLOAT_TEXTURE, FILTERING_SAMPLER};
constexpr WGPUTextureUsage TEXTURE_USAGE =
    WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment;

// Level 0 written in one texture write: W·8 bytes per row, no padding needed on the queue path.
GpuTexture upload_source(const GpuContext& gpu, const RadiancePicture& picture) {
    // Checked before the descriptor is built, because a zero side would make bit_width return 0,
    // that is, a texture with no mip levels.
    if (picture.width == 0 || picture.height == 0) {
        korvanta::fatal(korvanta::format("the environment picture is empty ({}x{})", picture.width,
                                         picture.height));
    }
    const std::uint32_t limit = gpu.max_texture_size();
    if (picture.width > limit || picture.height > limit) {
        korvanta::fatal(korvanta::format(
            "the environment picture of {}x{} is larger than this GPU's texture limit of {}",
            picture.width, picture.height, limit));
    }
    // The casts come after the limit check, so both sides are known to fit in 32 bits.
    const auto width = static_cast<std::uint32_t>(picture.width);
    const auto height = static_cast<std::uint32_t>(picture.height);
    // There are four 16-bit channels per texel, so a 512x256 picture must hold 524,288 values.
    KORVANTA_CHECK(picture.texels.size() == std::size_t{width} * height * 4,
                   "the environment picture holds width·height texels");
    WGPUTextureDescriptor d{};
    d.label = view_of("environment source");
    d.usage = TEXTURE_USAGE;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {width, height, 1};
    d.format = WGPUTextureFormat_RGBA16Float;
    // The chain runs down to 1x1. It takes bit_width of the longer side, so 512 gives 10 levels
    // (512, 256, …, 1).
    d.mipLevelCount = static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
    d.sampleCount = 1;
    GpuTexture texture(wgpuDeviceCreateTexture(gpu.device.get(), &d));

    WGPUTexelCopyTextureInfo destination{};
    destination.texture = texture.get();
    destination.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferLayout rows{};
    rows.bytesPerRow = width * 8;
    rows.rowsPerImage = height;
    const WGPUExtent3D extent{width, height, 1};
    // Only level 0 is written here, and the byte count is the number of values times 2. The other
    // levels are filled by Mipmaps::generate in create_environment.
    wgpuQueueWriteTexture(gpu.queue.get(), &destination, picture.texels.data(),
                          picture.texels.size() * sizeof(std::uint16_t), &rows, &extent);
    return texture;
}

// A view of one layer at one mip level, so that a render pass can target a single face of the cube
// at a single level.
GpuTextureView face_view(WGPUTexture cube, std::uint32_t level, std::uint32_t face) {
    WGPUTextureViewDescriptor d{};
    d.label = view_of("environment");
    d.format = WGPUTextureFormat_RGBA16Float;
    d.dimension = WGPUTextureViewDimension_2D;
    d.baseMipLevel = level;
    d.mipLevelCount = 1;
    d.baseArrayLayer = face;
    d.arrayLayerCount = 1;
    d.aspect = WGPUTextureAspect_All;
    return GpuTextureView(wgpuTextureCreateView(cube, &d));
}

}  // namespace

// Level 0 gives roughness 0 and the last level gives exactly 1. The square root packs levels
// toward low roughness: level 3 of 7 gives 1 - sqrt(0.5) ≈ 0.293, and level 5 gives about 0.592.
float prefilter_roughness(std::uint32_t level) {
    return static_cast<float>(
        1.0 - std::sqrt(1.0 - static_cast<double>(level) / (ENVIRONMENT_LEVELS - 1)));
}

GpuSampler create_environment_sampler(WGPUDevice device) {
    WGPUSamplerDescriptor d{};
    d.label = view_of("environment");
    d.addressModeU = WGPUAddressMode_Repeat;
    d.addressModeV = WGPUAddressMode_ClampToEdge;
    d.addressModeW = WGPUAddressMode_ClampToEdge;
    d.magFilter = WGPUFilterMode_Linear;
    d.minFilter = WGPUFilterMode_Linear;
    d.mipmapFilter = WGPUMipmapFilterMode_Linear;
    d.lodMinClamp = 0;
    d.lodMaxClamp = 32;
    d.maxAnisotropy = 1;
    return GpuSampler(wgpuDeviceCreateSampler(device, &d));
}

// The default overload decodes the fixed embedded asset, reports a decode failure fatally with the
// reader's own error, and adds no extra usage.
GpuTexture create_environment(const GpuContext& gpu, const Mipmaps& mipmaps) {
    const korvanta::Bytes file = korvanta::embedded_asset("environments/studio_small_09.hdr");
    korvanta::Result<RadiancePicture> picture = read_radiance(file);
    if (!picture) {
        korvanta::fatal(picture.error());
    }
    return create_environment(gpu, mipmaps, *picture);
}

GpuTexture create_environment(const GpuContext& gpu, const Mipmaps& mipmaps,
                              const RadiancePicture& picture, WGPUTextureUsage extra_usage) {
    WGPUDevice device = gpu.device.get();
    const GpuTexture source = upload_source(gpu, picture);
    // Read back from the texture rather than recomputed, so it always matches what upload_source
    // chose. It reaches the shader in every Prefilter block.
    const std::uint32_t source_levels = wgpuTextureGetMipLevelCount(source.get());

    WGPUCommandEncoderDescriptor ed{};
    ed.label = view_of("environment");
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(device, &ed));
    const std::uint32_t first_layer[] = {0};
    // The chain is prepared for layer 0 only, since the source is a single 2D layer. Its
    // generation is recorded on this encoder before any prefilter pass, so the passes sample a
    // filled chain.
    const MipChain chain = mipmaps.prepare(device, source.get(), first_layer);
    mipmaps.generate(encoder.get(), chain, 0);

    WGPUTextureDescriptor cd{};
    cd.label = view_of("environment");
    // There is no CopyDst, because the cube is only drawn into and sampled unless the caller adds
    // usages.
    cd.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment | extra_usage;
    cd.dimension = WGPUTextureDimension_2D;
    cd.size = {ENVIRONMENT_SIZE, ENVIRONMENT_SIZE, 6};
    cd.format = WGPUTextureFormat_RGBA16Float;
    cd.mipLevelCount = ENVIRONMENT_LEVELS;
    cd.sampleCount = 1;
    GpuTexture cube(wgpuDeviceCreateTexture(device, &cd));

    const GpuBindGroupLayout layout =
        create_bind_group_layout(device, ENVIRONMENT_KINDS, "environment");
    const WGPUBindGroupLayout layouts[] = {layout.get()};
    const GpuRenderPipeline pipeline = create_shader_pipeline(
        device, gpu.unchecked_shaders, shader_module("environment"), WGPUTextureFormat_RGBA16Float,
        {.constants = {},
         .fragment_entry = "fragmentMain",
         .layouts = layouts,
         .vertex_entry = "vertexMain",
         .blend = std::nullopt});
    const GpuSampler sampler = create_environment_sampler(device);
    const GpuTextureView source_view(wgpuTextureCreateView(source.get(), nullptr));

    // Kept until the encoder is submitted: each pass reads its own face and level.
    std::vector<GpuBuffer> uniforms;
    // 7 levels × 6 faces = 42 buffers. They are reserved up front so emplace_back never
    // reallocates and the `uniform` reference below stays valid.
    uniforms.reserve(ENVIRONMENT_LEVELS * 6);
    for (std::uint32_t level = 0; level < ENVIRONMENT_LEVELS; ++level) {
        for (std::uint32_t face = 0; face < 6; ++face) {
            WGPUBufferDescriptor bd{};
            bd.label = view_of("prefilter");
            bd.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
            bd.size = sizeof(Prefilter);
            GpuBuffer& uniform = uniforms.emplace_back(wgpuDeviceCreateBuffer(device, &bd));
            // The size halves with each level, so level 0 is 256 and level 6 is 4.
            const Prefilter values{static_cast<float>(face), prefilter_roughness(level),
                                   static_cast<float>(ENVIRONMENT_SIZE >> level),
                                   static_cast<float>(source_levels)};
            // Queue writes land before the later submission runs. With one shared buffer, every
            // pass would read the last values written, so each pass gets its own.
            wgpuQueueWriteBuffer(gpu.queue.get(), uniform.get(), 0, &values, sizeof values);
            const BindResource resources[] = {uniform.get(), source_view.get(), sampler.get()};
            const GpuBindGroup group =
                create_bind_group(device, layout.get(), resources, "environment");
            const GpuTextureView target = face_view(cube.get(), level, face);

            WGPURenderPassColorAttachment color{};
            color.view = target.get();
            color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
            // Cleared, so each face and level starts from zero rather than from undefined
            // contents.
            color.loadOp = WGPULoadOp_Clear;
            color.storeOp = WGPUStoreOp_Store;
            color.clearValue = {0, 0, 0, 0};
            WGPURenderPassDescriptor rd{};
            rd.label = view_of("environment");
            rd.colorAttachmentCount = 1;
            rd.colorAttachments = &color;
            const GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rd));
            wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group.get(), 0, nullptr);
            // Three vertices and one instance, with no vertex buffer bound, so positions come from
            // the vertex shader alone.
            wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
            wgpuRenderPassEncoderEnd(pass.get());
        }
    }
    WGPUCommandBufferDescriptor fd{};
    fd.label = view_of("environment");
    const GpuCommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &fd));
    const WGPUCommandBuffer list[] = {commands.get()};
    // A single submission carries the mip generation and all 42 prefilter passes, in recorded
    // order.
    wgpuQueueSubmit(gpu.queue.get(), 1, list);
    return cube;
}

}  // namespace quorvanel::gpu
