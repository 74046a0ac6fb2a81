/*
 * Decodes a Radiance RGBE picture from raw bytes into half-float RGBA texels. find_resolution
 * walks the header one line at a time, cuts each line into words with split_words and
 * white_space_at, and stops at the first four-word "-Y H +X W" line; the pixels start after its
 * line feed. read_radiance first uses smallest_data to check that the data could hold that many
 * scanlines. It then decodes each scanline either as four run-length channels through
 * decode_channel or as flat RGBE bytes, and converts every pixel through a 256-entry exponent
 * table.
 */
#include "radiance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include <korvanta/format.h>

#include "half.h"

namespace quorvanel {
namespace {

using korvanta::Bytes;
using korvanta::Error;
using korvanta::format;

// Only widths from RLE_MIN_WIDTH to RLE_MAX_WIDTH may have run-length scanlines; every other width
// is read as flat RGBE, 4 bytes per pixel.
constexpr std::size_t RLE_MIN_WIDTH = 8;
constexpr std::size_t RLE_MAX_WIDTH = 32767;
// A count byte above 128 repeats one value count − 128 times, so 255 gives the longest run, 127.
constexpr std::size_t RLE_LONGEST_RUN = 127;

// Decodes one UTF-8 sequence at `text[i]`; an invalid byte counts as one character that is not
// white space (a replacement character), which splits words exactly like a lossy decode would.
bool white_space_at(Bytes text, std::size_t i, std::size_t& length) {
    const std::uint8_t lead = text[i];
    length = 1;
    // ASCII white space is the space and 0x09 to 0x0d (tab, line feed, vertical tab, form feed,
    // carriage return); every false return before a full sequence is read leaves length at 1.
    if (lead < 0x80) {
        return lead == ' ' || (lead >= 0x09 && lead <= 0x0d);
    }
    // Continuation bytes, the lead byte's payload, and the smallest code point not overlong.
    std::size_t need = 3;
    // These starting values fit a four-byte lead (11110xxx); the branches below replace them for
    // two- and three-byte leads.
    std::uint32_t cp = lead & 0x07u;
    std::uint32_t min = 0x10000;
    if ((lead & 0xe0) == 0xc0) {
        need = 1;
        cp = lead & 0x1fu;
        min = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        need = 2;
        cp = lead & 0x0fu;
        min = 0x800;
    } else if ((lead & 0xf8) != 0xf0) {
        return false;  // a stray continuation byte or an invalid lead
    }
    // need continuation bytes must follow i, and only size − i − 1 bytes do.
    if (need >= text.size() - i) {  // the sequence is cut off by the end of the line
        return false;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if ((text[i + k] & 0xc0) != 0x80) {
            return false;
        }
        // Example: C2 A0 gives need 1 and cp = 0x02 << 6 | 0x20 = 0xA0, a no-break space, so the
        // call returns true with length 2.
        cp = (cp << 6) | (text[i + k] & 0x3fu);
    }
    // Overlong forms, values above U+10FFFF and UTF-16 surrogates are rejected, so each counts as
    // one byte that is not space.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        return false;
    }
    length = need + 1;
    // These are the non-ASCII code points of the Unicode White_Space property.
    return cp == 0x85 || cp == 0xa0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000;
}

// The words are subspans of line and stay valid only while its bytes do. Runs of white space of
// any length separate words, and leading or trailing space yields no empty word.
std::vector<Bytes> split_words(Bytes line) {
    std::vector<Bytes> words;
    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t length;
        const bool space = white_space_at(line, i, length);
        if (space && in_word) {
            words.push_back(line.subspan(start, i - start));
            in_word = false;
        } else if (!space && !in_word) {
            start = i;
            in_word = true;
        }
        // length is at least 1 on every path, so the loop always moves forward; an invalid byte
        // advances it by exactly one.
        i += length;
    }
    if (in_word) {
        words.push_back(line.subspan(start));
    }
    return words;
}

bool is_word(Bytes word, std::string_view text) {
    // The four-iterator std::equal compares lengths too, so "-Y" doesn't match "-Yx".
    return std::equal(word.begin(), word.end(), text.begin(), text.end());
}

// An unsigned decimal number with an optional leading "+", without overflow of 64 bits.
std::optional<std::uint64_t> parse_unsigned(Bytes word) {
    // A lone "+" leaves an empty word, which the next check rejects; a "-" fails the digit test.
    if (!word.empty() && word[0] == '+') {
        word = word.subspan(1);
    }
    if (word.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const std::uint8_t c : word) {
        // Each digit multiplies by 10 and then adds, failing as soon as either step overflows:
        // 18446744073709551615 parses, 18446744073709551616 doesn't.
        if (c < '0' || c > '9' || __builtin_mul_overflow(value, 10u, &value) ||
            __builtin_add_overflow(value, c - '0', &value)) {
            return std::nullopt;
        }
    }
    return value;
}

struct Resolution {
    std::uint64_t width;
    std::uint64_t height;
    std::size_t data_offset;
};

std::optional<Resolution> find_resolution(Bytes file) {
    std::size_t start = 0;
    // Header lines such as the magic line and FORMAT= don't have four words and are skipped; with
    // no matching line the scan runs on through the rest of the file.
    while (start < file.size()) {
        const auto end = std::find(file.begin() + static_cast<std::ptrdiff_t>(start), file.end(),
                                   std::uint8_t{'\n'});
        const std::size_t stop = static_cast<std::size_t>(end - file.begin());
        const std::vector<Bytes> words = split_words(file.subspan(start, stop - start));
        // When the last line has no line feed, next becomes the file size, and the loop ends.
        const std::size_t next = std::min(stop + 1, file.size());
        if (words.size() == 4 && is_word(words[0], "-Y") && is_word(words[2], "+X")) {
            const auto height = parse_unsigned(words[1]);
            const auto width = parse_unsigned(words[3]);
            // The first matching line decides: if either number fails to parse, the file is
            // rejected and no later line is tried.
            if (!height || !width) {
                return std::nullopt;
            }
            return Resolution{*width, *height, next};
        }
        start = next;
    }
    return std::nullopt;
}

// The fewest bytes `height` scanlines of `width` pixels can take (raw, or run-length encoded with
// the longest runs), or none when that overflows 64 bits.
std::optional<std::uint64_t> smallest_data(std::uint64_t width, std::uint64_t height) {
    std::uint64_t line;
    // Example: width 1024 needs ceil(1024 / 127) = 9 runs per channel, so a line takes at least 4
    // + 4 · 2 · 9 = 76 bytes, against 4096 raw.
    if (width >= RLE_MIN_WIDTH && width <= RLE_MAX_WIDTH) {
        line = 4 + 4 * 2 * ((width + RLE_LONGEST_RUN - 1) / RLE_LONGEST_RUN);
    } else if (__builtin_mul_overflow(width, std::uint64_t{4}, &line)) {
        return std::nullopt;
    }
    std::uint64_t total;
    if (__builtin_mul_overflow(line, height, &total)) {
        return std::nullopt;
    }
    return total;
}

Error out_of_range(std::string_view what, std::size_t line) {
    return Error{
        format("index out of range: {} in scanline {} of the Radiance picture", what, line)};
}

// Fills one channel of a run-length encoded scanline into `pixels` (stride 4).
std::optional<Error> decode_channel(Bytes data, std::size_t& pos, std::span<std::uint8_t> pixels,
                                    std::size_t channel, std::size_t width, std::size_t line) {
    // pos is shared with the caller, so the four channel calls must run in order, each starting
    // where the previous one ended.
    std::size_t x = 0;
    while (x < width) {
        if (pos >= data.size()) {
            return out_of_range("the data ends", line);
        }
        const std::uint8_t count = data[pos++];
        // Example: 0x83 0x40 writes 0x40 into this channel of three pixels; 0x02 0x10 0x20 copies
        // the two literals 0x10 and 0x20.
        if (count > 128) {
            const std::size_t run = count - 128u;
            if (pos >= data.size()) {
                return out_of_range("the data ends", line);
            }
            // x < width here, so width − x can't underflow.
            if (run > width - x) {
                return out_of_range("a run passes the end", line);
            }
            const std::uint8_t value = data[pos++];
            for (std::size_t k = 0; k < run; ++k) {
                // A stride of 4 interleaves R, G, B and E per pixel, the same layout the flat path
                // copies.
                pixels[(x + k) * 4 + channel] = value;
            }
            x += run;
        } else {
            // A count of 0 consumes its byte and writes nothing, so the loop continues at the same
            // x.
            if (count > width - x) {
                return out_of_range("a literal passes the end", line);
            }
            if (count > data.size() - pos) {
                return out_of_range("the data ends", line);
            }
            for (std::size_t k = 0; k < count; ++k) {
                pixels[(x + k) * 4 + channel] = data[pos + k];
            }
            pos += count;
            x += count;
        }
    }
    return std::nullopt;
}

}  // namespace

korvanta::Result<RadiancePicture> read_radiance(Bytes file) {
    const std::optional<Resolution> resolution = find_resolution(file);
    if (!resolution) {
        return Error{std::string(NOT_A_RADIANCE_PICTURE)};
    }
    // Bytes left after the last scanline are ignored.
    const Bytes data = file.subspan(resolution->data_offset);
    RadiancePicture picture;
    // A zero dimension gives an empty picture with no texels, and the data is never read.
    if (resolution->width == 0 || resolution->height == 0) {
        picture.width = resolution->width;
        picture.height = resolution->height;
        return picture;
    }
    // Every scanline takes some bytes, so a picture larger than its data can hold is rejected
    // before anything is allocated; this also bounds width·height·4 well inside size_t.
    const std::optional<std::uint64_t> least_bytes =
        smallest_data(resolution->width, resolution->height);
    if (!least_bytes || *least_bytes > data.size()) {
        return Error{format("index out of range: a {}x{} Radiance picture doesn't fit in {} bytes",
                            resolution->width, resolution->height, data.size())};
    }
    const std::size_t width = resolution->width;
    const std::size_t height = resolution->height;
    picture.width = width;
    picture.height = height;
    picture.texels.resize(width * height * 4);

    // scale = 2^(E - 128) / 255 in f32; E = 0 gives a value far below the smallest half.
    std::array<float, 256> scale;
    for (int e = 0; e < 256; ++e) {
        // Example: E = 128 gives 1/255, so a mantissa of 255 becomes 1.0; E = 129 with mantissa
        // 128 gives 128 · 2 / 255 ≈ 1.004.
        scale[e] = std::ldexp(1.0f, e - 128) / 255.0f;
    }
    const std::uint16_t one = half_from_float(1.0f);
    const bool rle_width = width >= RLE_MIN_WIDTH && width <= RLE_MAX_WIDTH;
    // One row buffer is reused for every row; both paths overwrite all width · 4 bytes of it, so
    // nothing carries over from one row to the next.
    std::vector<std::uint8_t> scanline(width * 4);
    std::size_t pos = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t left = data.size() - pos;
        // A run-length scanline opens with 2, 2 and a byte below 128; anything else is read as
        // flat pixels, even at run-length widths.
        if (rle_width && left >= 3 && data[pos] == 2 && data[pos + 1] == 2 && data[pos + 2] < 128) {
            if (left < 4) {
                return out_of_range("the data ends", y);
            }
            pos += 4;  // the width this header repeats isn't checked
            for (std::size_t channel = 0; channel < 4; ++channel) {
                if (auto error = decode_channel(data, pos, scanline, channel, width, y)) {
                    return *error;
                }
            }
        } else {
            // width · 4 can't overflow, because smallest_data has already bounded the picture by
            // the data size.
            if (left < width * 4) {
                return out_of_range("the data ends", y);
            }
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), width * 4,
                        scanline.begin());
            pos += width * 4;
        }
        std::uint16_t* out = picture.texels.data() + y * width * 4;
        for (std::size_t x = 0; x < width; ++x) {
            const float s = scale[scanline[x * 4 + 3]];
            for (std::size_t c = 0; c < 3; ++c) {
                // Clamping to HALF_MAX stops large exponents, up to 2^127, from becoming infinity.
                const float value = std::min(static_cast<float>(scanline[x * 4 + c]) * s, HALF_MAX);
                out[x * 4 + c] = half_from_float(value);
            }
            // The exponent byte goes into the scale, and alpha is always one.
            out[x * 4 + 3] = one;
        }
    }
    return picture;
}

}  // namespace quorvanel
