/*
 * Decodes WebP with libwebp into tightly packed RGBA8. It reads the bitstream features for the
 * size, checks it against the shared pixel limit, then decodes into a buffer of width × height × 4
 * bytes with a stride of width × 4. status_text gives the message for a header failure; a failed
 * decode gets a fixed message.
 */
#include <korvanta/images.h>

#include <webp/decode.h>

#include "images_limits.h"

namespace korvanta {
namespace {

// Codes not listed here fall back to a generic message.
std::string_view status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "corrupt bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported feature";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "the data ends early";
        default:
            return "doesn't decode";
    }
}

}  // namespace

Result<Rgba8Image> decode_webp(Bytes file) {
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features);
    if (status != VP8_STATUS_OK) {
        return Error{format("WebP: {}", status_text(status))};
    }
    // As with JPEG, a negative side casts to a value above the limit and is refused.
    if (!images_detail::fits(static_cast<std::uint32_t>(features.width),
                             static_cast<std::uint32_t>(features.height))) {
        return Error{
            format("WebP: a picture of {}x{} is too large", features.width, features.height)};
    }
    Rgba8Image image;
    image.width = static_cast<std::uint32_t>(features.width);
    image.height = static_cast<std::uint32_t>(features.height);
    image.pixels.resize(std::size_t{image.width} * image.height * 4);
    // Since width is at most 2^28, the stride of width × 4 is at most 2^30 and fits in int. A null
    // result means the decode failed, and no partial image is returned.
    if (WebPDecodeRGBAInto(file.data(), file.size(), image.pixels.data(), image.pixels.size(),
                           static_cast<int>(image.width * 4)) == nullptr) {
        return Error{"WebP: the picture doesn't decode"};
    }
    return image;
}

}  // namespace korvanta
