/*
 * Decodes JPEG with TurboJPEG into tightly packed RGBA8. It reads the header for the size, refuses
 * sizes images_detail::fits rejects, allocates width × height × 4 bytes and decompresses into
 * them. The unique_ptr destroys the decompressor on every return path.
 */
#include <korvanta/images.h>

#include <turbojpeg.h>

#include <memory>

#include "images_limits.h"

namespace korvanta {
namespace {

struct Destroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

// Warnings (a truncated or corrupt stream) count as errors: no partly decoded picture is used.
Result<Rgba8Image> decode_jpeg(Bytes file) {
    const std::unique_ptr<void, Destroy> handle(tjInitDecompress());
    if (!handle) {
        // With no handle, the error text comes from TurboJPEG's global error state.
        return Error{format("JPEG: {}", tjGetErrorStr2(nullptr))};
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(handle.get(), file.data(), file.size(), &width, &height, &subsampling,
                            &colourspace) != 0) {
        return Error{format("JPEG: {}", tjGetErrorStr2(handle.get()))};
    }
    // A negative int side becomes at least 2^31 as uint32, which is above the 2^28 limit, so it is
    // refused.
    if (!images_detail::fits(static_cast<std::uint32_t>(width),
                             static_cast<std::uint32_t>(height))) {
        return Error{format("JPEG: a picture of {}x{} is too large", width, height)};
    }
    Rgba8Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.resize(std::size_t{image.width} * image.height * 4);
    // A pitch of 0 asks TurboJPEG for rows packed at width × 4 bytes, the same layout as the
    // allocation above.
    if (tjDecompress2(handle.get(), file.data(), file.size(), image.pixels.data(), width, 0, height,
                      TJPF_RGBA, TJFLAG_STOPONWARNING) != 0) {
        return Error{format("JPEG: {}", tjGetErrorStr2(handle.get()))};
    }
    return image;
}

}  // namespace korvanta
