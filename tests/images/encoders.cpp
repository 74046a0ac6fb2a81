/*
 * Writes test pictures in memory with libpng, TurboJPEG and libwebp and returns each whole encoded
 * file as bytes. Any encoder failure aborts the process instead of returning an error.
 */
#include "encoders.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <csetjmp>
#include <cstdlib>

namespace korvanta::testing {
namespace {

// This is libpng's write callback: the I/O pointer set by png_set_write_fn is the output vector,
// and each block of bytes libpng writes is appended to it.
void append(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// Gives the samples per pixel of a PNG colour type; a palette pixel is a single index sample.
int channels_of(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

}  // namespace

std::vector<std::uint8_t> encode_png(const PngSpec& spec, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& samples,
                                     const std::vector<std::uint8_t>& palette) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by a longjmp back to this point, and the test then gives up at once.
    if (setjmp(png_jmpbuf(png))) {
        std::abort();
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, width, height, spec.bit_depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    // The palette arrives as RGBA groups of four bytes and is split into PLTE colours and tRNS
    // alphas; a trailing group shorter than four bytes is ignored.
    for (std::size_t i = 0; i + 3 < palette.size(); i += 4) {
        colours.push_back({palette[i], palette[i + 1], palette[i + 2]});
        alphas.push_back(palette[i + 3]);
    }
    if (spec.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    if (spec.gamma_chunk) {
        png_set_gAMA(png, info, 1.0);
    }
    png_write_info(png, info);
    // This is the number of bytes per row; for example, 5 RGB pixels at 16 bits take 5 × 3 × 2 =
    // 30 bytes.
    const std::size_t row =
        std::size_t{width} * channels_of(spec.colour_type) * (spec.bit_depth / 8);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row pointer points into samples; the cast is needed because libpng's row type is
        // non-const.
        rows[y] = const_cast<png_bytep>(samples.data() + row * y);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> encode_jpeg(std::uint32_t width, std::uint32_t height, int channels,
                                      const std::vector<std::uint8_t>& samples) {
    tjhandle handle = tjInitCompress();
    unsigned char* data = nullptr;
    unsigned long size = 0;
    const int format = channels == 1 ? TJPF_GRAY : TJPF_RGB;
    const int subsampling = channels == 1 ? TJSAMP_GRAY : TJSAMP_444;
    // A pitch of 0 tells TurboJPEG the rows are packed, and quality 100 with 4:4:4 or grey
    // sampling keeps the loss small.
    if (tjCompress2(handle, samples.data(), static_cast<int>(width), 0, static_cast<int>(height),
                    format, &data, &size, subsampling, 100, 0) != 0) {
        std::abort();
    }
    // TurboJPEG allocated the output because data started as null, so it is copied into the vector
    // and then freed with tjFree.
    std::vector<std::uint8_t> out(data, data + size);
    tjFree(data);
    tjDestroy(handle);
    return out;
}

std::vector<std::uint8_t> encode_webp_lossless(std::uint32_t width, std::uint32_t height,
                                               const std::vector<std::uint8_t>& rgba) {
    std::uint8_t* data = nullptr;
    // The stride is width × 4 for packed RGBA rows; a returned size of 0 means the encoder failed.
    const std::size_t size =
        WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                               static_cast<int>(width * 4), &data);
    if (size == 0) {
        std::abort();
    }
    std::vector<std::uint8_t> out(data, data + size);
    WebPFree(data);
    return out;
}

}  // namespace korvanta::testing
