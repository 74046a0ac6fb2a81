// The chrome's SVG images: parsing, size query, rasterising to premultiplied RGBA, and the
// upload with a full mip chain. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <korvanta/gpu/context.h>
#include <korvanta/result.h>

namespace korvanta {

struct SvgDocument;

// None for data that is gzip-compressed, not UTF-8, or not an SVG document.
std::shared_ptr<SvgDocument> parse_svg(std::string_view data);

// The document's intrinsic width and height in pixels (its view box when it gives no size).
std::array<float, 2> svg_size(const SvgDocument& svg);

// width·height·4 bytes of premultiplied RGBA, the document scaled to fill the pixel size.
Result<std::vector<std::uint8_t>> rasterise_svg(const SvgDocument& svg, std::uint32_t width,
                                                std::uint32_t height);

// Box-filtered levels of premultiplied RGBA, each half the size of the one before, down to 1x1.
std::vector<std::vector<std::uint8_t>> mip_chain(const std::vector<std::uint8_t>& level0,
                                                 std::uint32_t width, std::uint32_t height);

// An 8-bit RGBA texture with every mip level filled from `pixels`.
gpu::GpuTexture upload_mipmapped(const gpu::GpuContext& gpu, std::string_view label,
                                 const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                 std::uint32_t height);

}  // namespace korvanta
