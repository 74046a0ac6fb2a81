// The overlay on the real device: an offscreen target of the context's format, a frame drawn
// into it and read back, and a PNG of the read-back for looking at.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include <korvanta/overlay/overlay.h>

#include "../gpu/gpu_fixture.h"

namespace korvanta::testing {

inline OverlayViewport viewport_of(std::uint32_t w, std::uint32_t h, float scale = 1) {
    return OverlayViewport{.logical_width = static_cast<float>(w) / scale,
                           .logical_height = static_cast<float>(h) / scale,
                           .width = w,
                           .height = h,
                           .scale = scale,
                           .root_size = 16};
}

// Uploads the overlay's frame and draws it over a target cleared to `clear`; returns the
// target's texels (BGRA or RGBA as the context's format is).
inline std::vector<std::uint8_t> render(const gpu::GpuContext& ctx, Overlay& overlay,
                                        std::uint32_t w, std::uint32_t h,
                                        WGPUColor clear = {0, 0, 0, 0}) {
    const gpu::GpuTexture target = gpu::testing::make_texture(ctx, w, h, ctx.format);
    const gpu::GpuTextureView view(wgpuTextureCreateView(target.get(), nullptr));
    overlay.upload(ctx);
    const gpu::GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    WGPURenderPassColorAttachment color{};
    color.view = view.get();
    color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    color.loadOp = WGPULoadOp_Clear;
    color.storeOp = WGPUStoreOp_Store;
    color.clearValue = clear;
    WGPURenderPassDescriptor rd{};
    rd.colorAttachmentCount = 1;
    rd.colorAttachments = &color;
    const gpu::GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rd));
    overlay.draw(pass.get());
    wgpuRenderPassEncoderEnd(pass.get());
    gpu::testing::submit(ctx, encoder.get());
    return gpu::testing::read_back(ctx, target.get(), w, h, 4);
}

// Writes BGRA texels as an RGBA PNG into the build tree's tests folder.
inline void write_png(const std::string& name, const std::vector<std::uint8_t>& bgra,
                      std::uint32_t w, std::uint32_t h) {
    const std::string path = std::string(KORVANTA_TEST_OUTPUT) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(std::size_t{w} * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* p = &bgra[(std::size_t{y} * w + x) * 4];
            row[x * 4 + 0] = p[2];
            row[x * 4 + 1] = p[1];
            row[x * 4 + 2] = p[0];
            row[x * 4 + 3] = 255;  // opaque, so that the picture shows what the target holds
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

}  // namespace korvanta::testing
