/*
 * Turns in-memory images into PNG or JPEG bytes held in a vector. encode_png checks the image's
 * shape, then write_png drives libpng with callbacks that append into the vector through PngSink.
 * libpng errors longjmp back to a setjmp point, leaving the message in the sink. encode_jpeg hands
 * the whole RGB buffer to libturbojpeg in one call and copies the output into a vector.
 */
#include <textures/encode.h>

#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <memory>
#include <string>

namespace textures {

namespace {

// The one compression setting of every PNG, so reruns give the same bytes.
constexpr int PNG_COMPRESSION = 9;

// Reached by the write and error callbacks through libpng's io and error pointers: output is
// appended to bytes, and error receives libpng's message.
struct PngSink {
    std::vector<std::uint8_t>* bytes;
    std::string error;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void flush_bytes(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    sink->error = message;
    // A libpng error handler must not return; this jumps back to the setjmp in write_png.
    png_longjmp(png, 1);
}

// Warnings are dropped, so they neither print nor stop the write.
void on_warning(png_structp, png_const_charp) {}

// Kept apart from encode_png so that no object with a destructor lives across the setjmp.
bool write_png(const Image& image, ColourSpace space, PngSink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (png == nullptr) {
        sink.error = "libpng can't start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when on_error jumps back, so this branch handles a missing info
    // struct and also cleans up after any later libpng error.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, write_bytes, flush_bytes);
    png_set_compression_level(png, PNG_COMPRESSION);
    // 8 bits per channel; 4 channels give RGBA and anything else RGB, which encode_png has already
    // narrowed to 3 channels.
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Only colour images get the sRGB tag; linear data maps stay untagged.
    if (space == ColourSpace::Srgb) {
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    }
    png_write_info(png, info);
    // Rows are read as packed runs of width × channels bytes, one after another.
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * image.channels;
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.pixels.data() + row_bytes * static_cast<std::size_t>(y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

korvanta::Result<std::vector<std::uint8_t>> encode_png(const Image& image, ColourSpace space) {
    if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4)) {
        return korvanta::Error{"a PNG needs a non-empty RGB or RGBA image"};
    }
    std::vector<std::uint8_t> bytes;
    PngSink sink{&bytes, {}};
    if (!write_png(image, space, sink)) {
        return korvanta::Error{"libpng: " + sink.error};
    }
    return bytes;
}

korvanta::Result<std::vector<std::uint8_t>> encode_jpeg(const Image& image, int quality,
                                                        bool full_chroma) {
    if (image.width <= 0 || image.height <= 0 || image.channels != 3) {
        return korvanta::Error{"a JPEG needs a non-empty RGB image"};
    }
    struct Release {
        void operator()(void* handle) const { tjDestroy(handle); }
    };
    // The handle is destroyed on every return path.
    std::unique_ptr<void, Release> handle(tjInitCompress());
    if (!handle) {
        return korvanta::Error{"libturbojpeg can't start"};
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of width × 3 reads rows tightly packed; 4:4:4 keeps chroma at full resolution, while
    // 4:2:0 halves it in both directions.
    const int status = tjCompress2(
        handle.get(), image.pixels.data(), image.width, image.width * 3, image.height, TJPF_RGB,
        &out, &size, full_chroma ? TJSAMP_444 : TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
    if (status != 0) {
        std::string message = tjGetErrorStr2(handle.get());
        // The output buffer is released on the failure path as well.
        tjFree(out);
        return korvanta::Error{"libturbojpeg: " + message};
    }
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    return bytes;
}

}  // namespace textures
