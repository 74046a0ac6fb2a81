// PNG through libpng's classic interface: its simplified one converts gamma, which would alter
// normal and roughness maps that carry a gAMA chunk. Samples are taken as stored.
#include <korvanta/images.h>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "images_limits.h"

namespace korvanta {
namespace {

// Everything the decode touches lives here, outside the frame that calls setjmp, so a longjmp
// out of libpng leaves no half-built local behind.
struct Decoding {
    Bytes file;
    std::size_t at = 0;
    std::vector<png_bytep> rows;
    Rgba8Image image;
    std::string error;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* d = static_cast<Decoding*>(png_get_io_ptr(png));
    if (count > d->file.size() - d->at) {
        png_error(png, "the data ends early");
    }
    std::memcpy(out, d->file.data() + d->at, count);
    d->at += count;
}

void on_error(png_structp png, png_const_charp message) {
    static_cast<Decoding*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

bool read(png_structp png, png_infop info, Decoding* d) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, d, read_bytes);
    // The file is outside input: a chunk that declares more bytes than the file holds is refused
    // from its header, before libpng allocates anything for it.
    png_set_chunk_malloc_max(png, d->file.size());
    // Of the ancillary chunks only the transparency is used; the rest are skipped unread, so a
    // text or palette chunk can't make libpng allocate or inflate what its length claims.
    static constexpr png_byte IGNORED[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
                                          "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED, (sizeof IGNORED) / 5);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!images_detail::fits(width, height)) {
        d->error = format("a picture of {}x{} is too large", width, height);
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t row = std::size_t{width} * 4;
    if (png_get_rowbytes(png, info) != row) {
        d->error = "unexpected row size after expansion to RGBA";
        return false;
    }
    d->image.width = width;
    d->image.height = height;
    d->image.pixels.resize(row * height);
    d->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        d->rows[y] = d->image.pixels.data() + row * y;
    }
    png_read_image(png, d->rows.data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

Result<Rgba8Image> decode_png(Bytes file) {
    Decoding d;
    d.file = file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, on_error, on_warning);
    if (png == nullptr) {
        return Error{"PNG: the decoder doesn't start"};
    }
    png_infop info = png_create_info_struct(png);
    const bool ok = info != nullptr && read(png, info, &d);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (!ok) {
        return Error{format("PNG: {}", d.error.empty() ? "no picture" : d.error)};
    }
    return std::move(d.image);
}

}  // namespace korvanta
