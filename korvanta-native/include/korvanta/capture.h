// The captured frame: its read-back from the GPU into 8-bit RGBA, the PNG writer, and the
// comparison with a reference picture (PNG, JPEG or WebP) with its grey difference image.
// Main thread (the read-back polls the device); the pure parts may run anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <korvanta/gpu/context.h>
#include <korvanta/images.h>
#include <korvanta/result.h>

namespace korvanta {

// w x 4 bytes rounded up to a multiple of 256: the row pitch of a texture-to-buffer copy.
std::uint32_t padded_row_bytes(std::uint32_t width);

// The first w x 4 bytes of each padded row as RGBA with alpha 255; BGRA formats are swizzled.
std::vector<std::uint8_t> unpad_capture(std::span<const std::uint8_t> padded, std::uint32_t width,
                                        std::uint32_t height, WGPUTextureFormat format);

// Copies the whole texture back and waits for it. Fails when the mapping does.
Result<std::vector<std::uint8_t>> read_back_capture(const gpu::GpuContext& gpu,
                                                    WGPUTexture texture, std::uint32_t width,
                                                    std::uint32_t height,
                                                    WGPUTextureFormat format);

// Writes an RGBA PNG with one sRGB chunk, creating the missing parent folders. Gives the error's
// text on failure.
std::optional<std::string> save_png(const std::string& path, std::uint32_t width,
                                    std::uint32_t height, std::span<const std::uint8_t> rgba);

// The capture path with its extension replaced by "diff.png" (added after a dot without one).
std::string diff_path_for(std::string_view capture_path);

// A tent-filtered resize of an RGBA picture (both sizes non-zero).
Rgba8Image resample_triangle(const Rgba8Image& source, std::uint32_t width, std::uint32_t height);

struct Comparison {
    double mean = 0;          // of the RGB differences, 0..255
    std::uint32_t max = 0;    // largest channel difference
    double percent = 0;       // pixels whose largest difference exceeds the tolerance
    std::vector<std::uint8_t> difference;  // grey RGBA, 8 x d, white from 32 on
};

// Compares the first min(len) / 4 pixels of each in memory order, alpha ignored.
Comparison compare_pixels(std::span<const std::uint8_t> capture,
                          std::span<const std::uint8_t> reference, double tolerance);

// Compares the capture with the reference picture, writes the difference image beside the
// capture and prints the result line. False (after its line) when the reference doesn't open.
bool compare_with_reference(const std::string& capture_path, const std::string& reference_path,
                            double tolerance, std::uint32_t width, std::uint32_t height,
                            std::span<const std::uint8_t> pixels);

}  // namespace korvanta
