/*
 * Takes chrome images from raw bytes to a GPU texture using librsvg, cairo and WebGPU. parse_svg
 * checks the bytes and puts the resulting RsvgHandle into a shared SvgDocument. svg_size reports
 * the document's pixel size, or its view box when it has none. rasterise_svg draws the document
 * into a cairo ARGB32 surface and repacks the pixels as tightly packed premultiplied RGBA.
 * upload_mipmapped builds a box-filtered chain of halved levels from those bytes and writes every
 * level into one new texture. The handle is released when the last shared pointer to its document
 * goes.
 */
#include "svg.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace korvanta {

// Holds one reference to the librsvg handle and drops it in the destructor, so the handle lives as
// long as any shared_ptr to the document.
struct SvgDocument {
    RsvgHandle* handle = nullptr;
    ~SvgDocument() {
        if (handle != nullptr) {
            g_object_unref(handle);
        }
    }
};

std::shared_ptr<SvgDocument> parse_svg(std::string_view data) {
    // Data starting with the two gzip signature bytes is refused before librsvg sees it.
    if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1F &&
        static_cast<unsigned char>(data[1]) == 0x8B) {
        return nullptr;
    }
    // The explicit length makes g_utf8_validate check every byte, and an embedded NUL byte also
    // fails validation.
    if (!g_utf8_validate(data.data(), static_cast<gssize>(data.size()), nullptr)) {
        return nullptr;
    }
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(data.data()), data.size(), &error);
    // Any GError is freed here, so the caller only ever sees null, with no reason attached.
    if (handle == nullptr) {
        if (error != nullptr) {
            g_error_free(error);
        }
        return nullptr;
    }
    auto doc = std::make_shared<SvgDocument>();
    doc->handle = handle;
    return doc;
}

// The pixel-size query returns false when the width or height cannot be turned into pixels on its
// own. In that case the view box's width and height stand in. With neither, the result is {0, 0},
// which rasterise_svg would refuse as having no area.
std::array<float, 2> svg_size(const SvgDocument& svg) {
    gdouble w = 0;
    gdouble h = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(svg.handle, &w, &h)) {
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    gboolean has_width = FALSE;
    gboolean has_height = FALSE;
    gboolean has_viewbox = FALSE;
    RsvgLength width{};
    RsvgLength height{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(svg.handle, &has_width, &width, &has_height, &height,
                                         &has_viewbox, &viewbox);
    if (has_viewbox) {
        return {static_cast<float>(viewbox.width), static_cast<float>(viewbox.height)};
    }
    return {0, 0};
}

// A new cairo image surface starts fully transparent. The viewport covers the whole surface, so
// the document is fitted to width×height. The rows are then copied out without cairo's stride
// padding.
Result<std::vector<std::uint8_t>> rasterise_svg(const SvgDocument& svg, std::uint32_t width,
                                                std::uint32_t height) {
    if (width == 0 || height == 0) {
        return Error{"the SVG has no area"};
    }
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // A surface that failed to be created must still be destroyed; its status text becomes the
    // error.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::string reason = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return Error{std::move(reason)};
    }
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    GError* error = nullptr;
    const gboolean drawn = rsvg_handle_render_document(svg.handle, cr, &viewport, &error);
    // The context is destroyed before the result is checked, so both the failure path and the
    // success path release it.
    cairo_destroy(cr);
    if (!drawn) {
        std::string reason = error != nullptr ? error->message : "rendering failed";
        if (error != nullptr) {
            g_error_free(error);
        }
        cairo_surface_destroy(surface);
        return Error{std::move(reason)};
    }
    // The flush is needed before reading the surface memory directly, so that all drawing has
    // reached it.
    cairo_surface_flush(surface);
    // Cairo's ARGB32 is premultiplied already, one native-endian 32-bit word per pixel.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t word;
            // memcpy reads the native-endian word without an unaligned access. The stride is in
            // bytes and can exceed width·4.
            std::memcpy(&word, data + std::size_t(y) * stride + x * 4, 4);
            std::uint8_t* px = out.data() + (std::size_t{y} * width + x) * 4;
            // Alpha sits in bits 31–24, red in 23–16, green in 15–8 and blue in 7–0, so shifts of
            // 16, 8, 0 and 24 give R, G, B, A on any byte order. For example, word 0x80800000
            // becomes {0x80, 0, 0, 0x80}.
            px[0] = static_cast<std::uint8_t>(word >> 16);
            px[1] = static_cast<std::uint8_t>(word >> 8);
            px[2] = static_cast<std::uint8_t>(word);
            px[3] = static_cast<std::uint8_t>(word >> 24);
        }
    }
    cairo_surface_destroy(surface);
    return out;
}

// Level 0 is copied unchanged. Each following level halves both sides, rounding down but never
// below 1, until both sides reach 1. For example, 5×3 gives 2×1 and then 1×1, three levels in all.
std::vector<std::vector<std::uint8_t>> mip_chain(const std::vector<std::uint8_t>& level0,
                                                 std::uint32_t width, std::uint32_t height) {
    std::vector<std::vector<std::uint8_t>> levels;
    levels.push_back(level0);
    std::uint32_t w = width;
    std::uint32_t h = height;
    while (w > 1 || h > 1) {
        const std::uint32_t nw = std::max(w / 2, 1u);
        const std::uint32_t nh = std::max(h / 2, 1u);
        // src refers into levels, which push_back can reallocate. That is why dst is pushed only
        // after every read of src.
        const std::vector<std::uint8_t>& src = levels.back();
        std::vector<std::uint8_t> dst(std::size_t{nw} * nh * 4);
        for (std::uint32_t y = 0; y < nh; ++y) {
            for (std::uint32_t x = 0; x < nw; ++x) {
                // The source texels this one covers; an odd last row or column folds in.
                const std::uint32_t x0 = x * 2;
                const std::uint32_t y0 = y * 2;
                // The last column takes all remaining source columns. For w=5 and nw=2, x=1 covers
                // columns 2 to 4, three wide; the same holds for the last row.
                const std::uint32_t x1 = (x == nw - 1) ? w : std::min(x0 + 2, w);
                const std::uint32_t y1 = (y == nh - 1) ? h : std::min(y0 + 2, h);
                for (int c = 0; c < 4; ++c) {
                    std::uint32_t sum = 0;
                    for (std::uint32_t sy = y0; sy < y1; ++sy) {
                        for (std::uint32_t sx = x0; sx < x1; ++sx) {
                            sum += src[(std::size_t{sy} * w + sx) * 4 + c];
                        }
                    }
                    // n ranges from 1 to 9; a 3×3 source gives 9 at its single texel. Adding n/2
                    // rounds to the nearest value: a sum of 10 over n=4 gives (10+2)/4 = 3.
                    const std::uint32_t n = (x1 - x0) * (y1 - y0);
                    dst[(std::size_t{y} * nw + x) * 4 + c] =
                        static_cast<std::uint8_t>((sum + n / 2) / n);
                }
            }
        }
        levels.push_back(std::move(dst));
        w = nw;
        h = nh;
    }
    return levels;
}

// Every entry of mip_chain becomes one mip level. w and h are halved by the same rule mip_chain
// uses, so each level's extent and byte count match its data.
gpu::GpuTexture upload_mipmapped(const gpu::GpuContext& gpu, std::string_view label,
                                 const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                 std::uint32_t height) {
    const auto levels = mip_chain(pixels, width, height);
    WGPUTextureDescriptor d{};
    d.label = gpu::view_of(label);
    d.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {width, height, 1};
    d.format = WGPUTextureFormat_RGBA8Unorm;
    d.mipLevelCount = static_cast<std::uint32_t>(levels.size());
    d.sampleCount = 1;
    gpu::GpuTexture texture(wgpuDeviceCreateTexture(gpu.device.get(), &d));
    std::uint32_t w = width;
    std::uint32_t h = height;
    for (std::uint32_t level = 0; level < levels.size(); ++level) {
        WGPUTexelCopyTextureInfo dst{};
        dst.texture = texture.get();
        dst.mipLevel = level;
        dst.aspect = WGPUTextureAspect_All;
        WGPUTexelCopyBufferLayout layout{};
        // The rows are tightly packed, which the queue's texture write accepts without the
        // 256-byte row alignment that buffer-to-texture copies need.
        layout.bytesPerRow = w * 4;
        layout.rowsPerImage = h;
        const WGPUExtent3D size{w, h, 1};
        wgpuQueueWriteTexture(gpu.queue.get(), &dst, levels[level].data(), levels[level].size(),
                              &layout, &size);
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    return texture;
}

}  // namespace korvanta
