/*
 * Chooses a decoder from the file's leading signature. PNG and JPEG are recognised by their
 * prefixes, and WebP by a RIFF container with WEBP at offset 8. Anything else, including an empty
 * or short file, is an error that gives the size.
 */
#include <korvanta/images.h>

#include <cstring>

namespace korvanta {
namespace {

// The size check comes first, so memcmp never reads past the end of a short file.
bool starts_with(Bytes file, std::string_view signature, std::size_t at = 0) {
    return file.size() >= at + signature.size() &&
           std::memcmp(file.data() + at, signature.data(), signature.size()) == 0;
}

}  // namespace

Result<Rgba8Image> decode_image(Bytes file) {
    if (starts_with(file, "\x89PNG\r\n\x1a\n")) {
        return decode_png(file);
    }
    if (starts_with(file, "\xff\xd8\xff")) {
        return decode_jpeg(file);
    }
    if (starts_with(file, "RIFF") && starts_with(file, "WEBP", 8)) {
        return decode_webp(file);
    }
    return Error{format("not a PNG, JPEG or WebP picture ({} bytes)", file.size())};
}

}  // namespace korvanta
