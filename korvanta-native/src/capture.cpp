/*
 * Reads a rendered texture back from the GPU into tightly packed RGBA bytes, and derives a
 * difference-image path from a capture path. read_back_capture copies the texture into a mappable
 * buffer whose rows are padded as padded_row_bytes says, waits for the mapping, and hands the
 * mapped bytes to unpad_capture. unpad_capture drops the row padding, swaps BGRA to RGBA and makes
 * every pixel opaque. The buffer is unmapped only after unpad_capture has copied out of it.
 */
#include <korvanta/capture.h>

#include <cstring>

#include <korvanta/diag.h>

namespace korvanta {

std::uint32_t padded_row_bytes(std::uint32_t width) {
    // Computed in 64 bits so that width × 4 can't overflow: width 100 gives 400 bytes, rounded up
    // to 512.
    const std::uint64_t row = std::uint64_t{width} * 4;
    // WebGPU requires bytesPerRow in a texture-to-buffer copy to be a multiple of 256.
    return static_cast<std::uint32_t>((row + 255) / 256 * 256);
}

std::vector<std::uint8_t> unpad_capture(std::span<const std::uint8_t> padded, std::uint32_t width,
                                        std::uint32_t height, WGPUTextureFormat format) {
    // Only the two BGRA formats are swapped; every other format is read in RGBA byte order.
    const bool bgra =
        format == WGPUTextureFormat_BGRA8Unorm || format == WGPUTextureFormat_BGRA8UnormSrgb;
    const std::size_t pitch = padded_row_bytes(width);
    std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = padded.data() + pitch * y;
        std::uint8_t* dst = out.data() + std::size_t{width} * 4 * y;
        // A padded buffer too short for this row ends the copy; rows not reached stay zero, as the
        // output vector was zero-filled.
        if (pitch * y + std::size_t{width} * 4 > padded.size()) {
            break;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + 4 * x;
            dst[4 * x + 0] = bgra ? p[2] : p[0];
            dst[4 * x + 1] = p[1];
            dst[4 * x + 2] = bgra ? p[0] : p[2];
            // Alpha is forced to 255, whatever the texture held.
            dst[4 * x + 3] = 255;
        }
    }
    return out;
}

Result<std::vector<std::uint8_t>> read_back_capture(const gpu::GpuContext& gpu,
                                                    WGPUTexture texture, std::uint32_t width,
                                                    std::uint32_t height,
                                                    WGPUTextureFormat format) {
    const std::uint32_t pitch = padded_row_bytes(width);
    const std::uint64_t size = std::uint64_t{pitch} * height;
    WGPUBufferDescriptor bd{};
    bd.label = gpu::view_of("korvanta-capture");
    bd.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    bd.size = size;
    const gpu::GpuBuffer buffer(wgpuDeviceCreateBuffer(gpu.device.get(), &bd));

    WGPUCommandEncoderDescriptor ed{};
    ed.label = gpu::view_of("capture");
    const gpu::GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(gpu.device.get(), &ed));
    WGPUTexelCopyTextureInfo src{};
    src.texture = texture;
    src.mipLevel = 0;
    src.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo dst{};
    dst.buffer = buffer.get();
    dst.layout.offset = 0;
    dst.layout.bytesPerRow = pitch;
    dst.layout.rowsPerImage = height;
    const WGPUExtent3D extent{width, height, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &src, &dst, &extent);
    const gpu::GpuCommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
    const WGPUCommandBuffer list[] = {commands.get()};
    // The copy is submitted before the mapping is requested, so the mapping waits for the copy.
    wgpuQueueSubmit(gpu.queue.get(), 1, list);

    struct MapState {
        bool done = false;
        WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
    };
    MapState state;  // outlives the callback: the wait below ends only once it has run
    WGPUBufferMapCallbackInfo info{};
    // In this mode the callback runs only from within an event-processing call, which is what the
    // loop below provides.
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* user, void*) {
        auto* s = static_cast<MapState*>(user);
        s->status = status;
        s->done = true;
    };
    info.userdata1 = &state;
    wgpuBufferMapAsync(buffer.get(), WGPUMapMode_Read, 0, size, info);
    gpu.wait_idle();
    // state.done is set only by the callback, so this polls until the mapping has a status.
    while (!state.done) {
        gpu.process_events();
    }
    const WGPUMapAsyncStatus status = state.status;
    // Reading a buffer whose mapping failed would read nothing (or garbage): that is an error.
    const auto* bytes = status == WGPUMapAsyncStatus_Success
                            ? static_cast<const std::uint8_t*>(
                                  wgpuBufferGetConstMappedRange(buffer.get(), 0, size))
                            : nullptr;
    if (bytes == nullptr) {
        return Error{"the frame couldn't be read back from the GPU"};
    }
    std::vector<std::uint8_t> pixels =
        unpad_capture(std::span<const std::uint8_t>(bytes, size), width, height, format);
    wgpuBufferUnmap(buffer.get());
    return pixels;
}

// "out/frame.png" gives "out/frame.diff.png" and "out/.hidden" gives "out/.hidden.diff.png"; in
// "dir.v2/frame" the dot lies in the directory, so the result is "dir.v2/frame.diff.png".
std::string diff_path_for(std::string_view capture_path) {
    const std::size_t slash = capture_path.rfind('/');
    // Only the part after the last slash is searched for an extension dot.
    const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = capture_path.substr(name_start);
    const std::size_t dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string_view::npos || dot == 0) {
        return std::string(capture_path) + ".diff.png";
    }
    return std::string(capture_path.substr(0, name_start + dot)) + ".diff.png";
}

}  // namespace korvanta
