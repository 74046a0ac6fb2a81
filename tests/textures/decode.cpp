/*
 * Decodes test pictures with libpng's own row reader and with TurboJPEG, filling a Decoded with
 * the pixels and, for PNG, the chunk facts. PNG input is served from memory through a read
 * callback. Any libpng error jumps back into the PNG reader, which frees its structures and
 * reports failure. Only 8-bit RGB and RGBA PNGs get pixels; any other PNG comes back with its
 * header facts and no pixels.
 */
#include "decode.h"

#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

namespace texture_tests {

namespace {

// Read cursor over an in-memory PNG; the vector must outlive the libpng read that uses it.
struct Source {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

void read_fn(png_structp png, png_bytep out, png_size_t length) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    // A read past the end raises a libpng error, which jumps to the setjmp handler in read_png
    // instead of returning.
    if (s->at + length > s->bytes->size()) {
        png_error(png, "truncated");
    }
    std::memcpy(out, s->bytes->data() + s->at, length);
    s->at += length;
}

bool read_png(const std::vector<std::uint8_t>& bytes, Decoded& d) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero only when png_error (here or inside libpng) jumps back; the
    // structures are then destroyed and the decode fails.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    Source source{&bytes};
    png_set_read_fn(png, &source, read_fn);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    d.width = static_cast<int>(png_get_image_width(png, info));
    d.height = static_cast<int>(png_get_image_height(png, info));
    d.bit_depth = png_get_bit_depth(png, info);
    d.channels = type == PNG_COLOR_TYPE_RGBA ? 4 : type == PNG_COLOR_TYPE_RGB ? 3 : 0;
    d.srgb_chunk = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    // Other colour types or depths still succeed, with channels 0 or a bit_depth other than 8 and
    // empty pixels, so the size and type assertions report the mismatch.
    if (d.channels == 0 || d.bit_depth != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;  // the caller checks the type
    }
    // The rows are packed tightly with a stride of width * channels; for example, 648 × 612 RGBA
    // needs 1,586,304 bytes.
    d.pixels.resize(static_cast<std::size_t>(d.width) * d.height * d.channels);
    for (int y = 0; y < d.height; ++y) {
        png_read_row(png, d.pixels.data() + static_cast<std::size_t>(y) * d.width * d.channels,
                     nullptr);
    }
    png_read_end(png, info);
    // These are read after png_read_end, so tIME and tEXt chunks placed after the image data are
    // counted too.
    d.time_chunk = png_get_valid(png, info, PNG_INFO_tIME) != 0;
    png_textp text = nullptr;
    d.text_chunks = png_get_text(png, info, &text, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

// Returns nullopt only when the file cannot be opened; an empty file gives an empty vector.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

std::optional<Decoded> decode_png(const std::vector<std::uint8_t>& bytes) {
    Decoded d;
    if (!read_png(bytes, d)) {
        return std::nullopt;
    }
    return d;
}

std::optional<Decoded> decode_jpeg(const std::vector<std::uint8_t>& bytes) {
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, sampling = 0, colourspace = 0;
    // The header is read first to learn the size, so the output buffer can be allocated before
    // decompressing.
    if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h,
                            &sampling, &colourspace) != 0) {
        tjDestroy(handle);
        return std::nullopt;
    }
    Decoded d;
    d.width = w;
    d.height = h;
    d.channels = 3;
    d.bit_depth = 8;
    d.pixels.resize(static_cast<std::size_t>(w) * h * 3);
    // Always decodes to packed RGB, because a pitch of 0 means width * 3; grayscale sources are
    // expanded to three channels. The handle is destroyed before the status is checked.
    const int status = tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                                     d.pixels.data(), w, 0, h, TJPF_RGB, TJFLAG_ACCURATEDCT);
    tjDestroy(handle);
    if (status != 0) {
        return std::nullopt;
    }
    return d;
}

}  // namespace texture_tests
