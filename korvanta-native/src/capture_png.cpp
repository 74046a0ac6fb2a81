// The PNG writer and the comparison with a reference picture.
#include <korvanta/capture.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <png.h>
#include <unistd.h>

#include <korvanta/diag.h>
#include <korvanta/format.h>
#include <korvanta/numeric.h>

#include "write_all.h"

namespace korvanta {
namespace {

// Size of PngSink's buffer in bytes; libpng output reaches the file in writes of this size, apart
// from the final partial one.
constexpr std::size_t WRITE_BUFFER = 8192;

// Collects libpng's output in an 8 KiB buffer in front of the file.
struct PngSink {
    int fd = -1;
    // Bytes not yet written; used counts them, from 0 up to WRITE_BUFFER.
    std::uint8_t buffer[WRITE_BUFFER];
    std::size_t used = 0;
    // The first error text, filled either by a failed flush or by libpng's error handler.
    std::string error;

    // Writes the buffered bytes; on failure used is left unchanged and the system's error text is
    // stored for the caller to report.
    bool flush() {
        if (auto failed = stats_detail::write_all(fd, buffer, used)) {
            error = std::move(*failed);
            return false;
        }
        used = 0;
        return true;
    }
};

// libpng's write hook: the PngSink comes back through the I/O pointer set by png_set_write_fn.
void sink_write(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    while (length > 0) {
        // Copies as much as fits: a write of 10000 bytes into an empty buffer fills 8192, flushes
        // them, then buffers the remaining 1808.
        const std::size_t take = std::min(length, WRITE_BUFFER - sink->used);
        std::memcpy(sink->buffer + sink->used, data, take);
        sink->used += take;
        data += take;
        length -= take;
        if (sink->used == WRITE_BUFFER && !sink->flush()) {
            // png_error reaches png_failed and doesn't return; the flush has already stored the
            // system error, which png_failed keeps instead of this message.
            png_error(png, "write failed");
        }
    }
}

// Nothing to do here: save_png writes whatever is still buffered once write_png has finished.
void sink_flush(png_structp) {}

// libpng's error handler must not return, so it jumps back to the setjmp in write_png.
void png_failed(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    if (sink->error.empty()) {
        sink->error = message;
    }
    png_longjmp(png, 1);
}

// Warnings are dropped.
void png_warned(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: only trivially destructible state lives in this frame.
bool write_png(PngSink* sink, std::uint32_t width, std::uint32_t height, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, png_failed, png_warned);
    if (png == nullptr) {
        sink->error = "the PNG writer couldn't start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when png_failed jumps back; on that path, as on a missing info
    // struct, the write struct is destroyed and false returned.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, sink_write, sink_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The largest reference file read: a PNG of the largest picture the decoders take, stored.
constexpr std::uint64_t MAX_REFERENCE_BYTES = std::uint64_t{1} << 30;

// The whole of a regular file, or none when it can't be read. Devices and pipes are refused: a
// reference such as /dev/zero would never end. The open doesn't block, so that a named pipe
// without a writer is refused too instead of waiting for one.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    // The size limit is checked at open; a file that grows later is caught in the read loop.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > MAX_REFERENCE_BYTES) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        // The running total is checked before each append, so the result never exceeds
        // MAX_REFERENCE_BYTES even when the file grew after fstat.
        if (bytes.size() + static_cast<std::size_t>(n) > MAX_REFERENCE_BYTES) {
            ::close(fd);
            return std::nullopt;  // grew while being read
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

// Tent weights of the source samples that make each destination sample along one axis.
struct Taps {
    // Index of the first source sample for each destination sample.
    std::vector<std::uint32_t> first;  // per destination sample
    // Number of consecutive source samples, from first, that each destination sample takes.
    std::vector<std::uint32_t> count;
    std::vector<float> weights;        // `count` weights each, at `offset`
    // Index into weights of each destination sample's first weight.
    std::vector<std::size_t> offset;
};

// Each destination sample is centred at (i + 0.5) × src/dst and weights the source samples in
// reach by a tent of half-width scale, normalised to sum to 1. Shrinking 4 samples to 2:
// destination 0 is centred at 1.0 and takes samples 0, 1 and 2 with raw weights 0.75, 0.75 and
// 0.25, normalised to about 0.43, 0.43 and 0.14.
Taps tent_taps(std::uint32_t src, std::uint32_t dst) {
    Taps taps;
    const double ratio = static_cast<double>(src) / dst;
    // Shrinking widens the tent so that every source sample contributes.
    const double scale = std::max(1.0, ratio);
    const double support = scale;
    for (std::uint32_t i = 0; i < dst; ++i) {
        const double centre = (i + 0.5) * ratio;
        const double lo = std::floor(centre - support);
        const double hi = std::ceil(centre + support);
        const auto begin = static_cast<std::int64_t>(std::max(0.0, lo));
        // Clamped to the source, so taps past an edge are dropped and the normalisation below
        // makes up for them.
        const auto end = static_cast<std::int64_t>(std::min<double>(src, hi));
        taps.offset.push_back(taps.weights.size());
        double sum = 0;
        const std::size_t at = taps.weights.size();
        for (std::int64_t j = begin; j < end; ++j) {
            const double x = (static_cast<double>(j) + 0.5 - centre) / scale;
            const double w = std::max(0.0, 1.0 - std::abs(x));
            taps.weights.push_back(static_cast<float>(w));
            sum += w;
        }
        if (sum <= 0) {
            // No tap inside the tent (cannot happen for sizes >= 1): take the nearest sample.
            taps.weights.resize(at);
            const auto j = std::min<std::int64_t>(static_cast<std::int64_t>(centre), src - 1);
            taps.first.push_back(static_cast<std::uint32_t>(j));
            taps.count.push_back(1);
            taps.weights.push_back(1.0f);
            continue;
        }
        // Normalised so the weights sum to 1 and a flat colour stays flat.
        for (std::size_t k = at; k < taps.weights.size(); ++k) {
            taps.weights[k] = static_cast<float>(taps.weights[k] / sum);
        }
        taps.first.push_back(static_cast<std::uint32_t>(begin));
        taps.count.push_back(static_cast<std::uint32_t>(end - begin));
    }
    return taps;
}

}  // namespace

// Returns an error text, or none when the file was written.
std::optional<std::string> save_png(const std::string& path, std::uint32_t width,
                                    std::uint32_t height, std::span<const std::uint8_t> rgba) {
    if (width == 0 || height == 0) {
        return format("a {}x{} picture can't be written as PNG", width, height);
    }
    if (rgba.size() < std::size_t{width} * height * 4) {
        return std::string("the picture has fewer bytes than its size needs");
    }
    // Missing parent directories are created first.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            return format("{}: {}", parent.string(), ec.message());
        }
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return format("{}: {}", path, std::strerror(errno));
    }
    auto sink = std::make_unique<PngSink>();
    sink->fd = fd;
    // libpng takes one pointer per row; each points into rgba.
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // const_cast is needed because libpng's row pointer type is non-const.
        rows[y] = const_cast<png_bytep>(rgba.data() + std::size_t{width} * 4 * y);
    }
    // The final flush writes what is left in the buffer, and runs only when libpng finished
    // without error.
    const bool written = write_png(sink.get(), width, height, rows.data()) && sink->flush();
    // The file is closed on every path; a write failure is reported before a close failure.
    const int closed = ::close(fd);
    if (!written) {
        return format("{}: {}", path, sink->error);
    }
    if (closed != 0) {
        return format("{}: {}", path, std::strerror(errno));
    }
    return std::nullopt;
}

// Resizes with the separable tent filter built by tent_taps: a horizontal pass into floats of
// width × source.height, then a vertical pass rounded into bytes. An empty source or target gives
// a zero-filled picture of the target size.
Rgba8Image resample_triangle(const Rgba8Image& source, std::uint32_t width, std::uint32_t height) {
    Rgba8Image out{.width = width, .height = height, .pixels = {}};
    if (width == 0 || height == 0 || source.width == 0 || source.height == 0) {
        out.pixels.assign(std::size_t{width} * height * 4, 0);
        return out;
    }
    const Taps across = tent_taps(source.width, width);
    const Taps down = tent_taps(source.height, height);
    // Horizontal pass into floats, then vertical pass into bytes.
    std::vector<float> mid(std::size_t{width} * source.height * 4);
    for (std::uint32_t y = 0; y < source.height; ++y) {
        const std::uint8_t* row = source.pixels.data() + std::size_t{source.width} * 4 * y;
        float* dst = mid.data() + std::size_t{width} * 4 * y;
        for (std::uint32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float* w = across.weights.data() + across.offset[x];
            for (std::uint32_t k = 0; k < across.count[x]; ++k) {
                const std::uint8_t* p = row + 4 * (std::size_t{across.first[x]} + k);
                for (int c = 0; c < 4; ++c) {
                    acc[c] += w[k] * p[c];
                }
            }
            std::memcpy(dst + 4 * x, acc, sizeof acc);
        }
    }
    out.pixels.resize(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const float* w = down.weights.data() + down.offset[y];
        std::uint8_t* dst = out.pixels.data() + std::size_t{width} * 4 * y;
        for (std::uint32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (std::uint32_t k = 0; k < down.count[y]; ++k) {
                const float* p = mid.data() + (std::size_t{down.first[y]} + k) * width * 4 + 4 * x;
                for (int c = 0; c < 4; ++c) {
                    acc[c] += w[k] * p[c];
                }
            }
            for (int c = 0; c < 4; ++c) {
                dst[4 * x + c] = round_saturate<std::uint8_t>(acc[c]);
            }
        }
    }
    return out;
}

Comparison compare_pixels(std::span<const std::uint8_t> capture,
                          std::span<const std::uint8_t> reference, double tolerance) {
    // Only the pixels both buffers hold are compared; the longer buffer's extra pixels are
    // ignored.
    const std::size_t n = std::min(capture.size(), reference.size()) / 4;
    Comparison result;
    result.difference.resize(n * 4);
    std::uint64_t sum = 0;
    std::uint64_t over = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* a = capture.data() + 4 * i;
        const std::uint8_t* b = reference.data() + 4 * i;
        const int dr = std::abs(a[0] - b[0]);
        const int dg = std::abs(a[1] - b[1]);
        const int db = std::abs(a[2] - b[2]);
        // A pixel's difference is its largest channel difference; alpha isn't compared.
        const int d = std::max({dr, dg, db});
        result.max = std::max<std::uint32_t>(result.max, static_cast<std::uint32_t>(d));
        if (static_cast<double>(d) > tolerance) {
            ++over;
        }
        // The mean uses all three channel differences, which is why it is divided by 3 × pixels
        // below.
        sum += static_cast<std::uint64_t>(dr + dg + db);
        // The difference image amplifies eightfold: a difference of 10 shows as 80, and anything
        // from 32 up as 255.
        const std::uint8_t v = d < 32 ? static_cast<std::uint8_t>(8 * d) : 255;
        std::uint8_t* out = result.difference.data() + 4 * i;
        out[0] = out[1] = out[2] = v;
        out[3] = 255;
    }
    // At least 1, so empty input gives a mean and a percentage of 0 rather than a division by
    // zero.
    const double count = static_cast<double>(std::max<std::size_t>(n, 1));
    result.mean = static_cast<double>(sum) / (3.0 * count);
    result.percent = 100.0 * static_cast<double>(over) / count;
    return result;
}

// Returns false only when the reference can't be read or decoded; any comparison that runs returns
// true, however many pixels differ.
bool compare_with_reference(const std::string& capture_path, const std::string& reference_path,
                            double tolerance, std::uint32_t width, std::uint32_t height,
                            std::span<const std::uint8_t> pixels) {
    std::optional<Rgba8Image> reference;
    if (auto bytes = read_file(reference_path)) {
        if (auto decoded = decode_image(*bytes)) {
            reference = std::move(decoded).value();
        }
    }
    if (!reference) {
        print_err(format("[compare] {} doesn't open", reference_path));
        return false;
    }
    // A reference of another size is resampled to the capture's size before comparing, with a
    // notice printed.
    if (reference->width != width || reference->height != height) {
        print_err(format("[compare] the reference is ({}, {}), the capture {}x{}: resizing the "
                         "reference",
                         reference->width, reference->height, width, height));
        *reference = resample_triangle(*reference, width, height);
    }
    const Comparison c = compare_pixels(pixels, reference->pixels, tolerance);
    const std::string diff_path = diff_path_for(capture_path);
    // The result line is the point; a difference image that can't be written is no failure.
    (void)save_png(diff_path, width, height, c.difference);
    print_out(format("[compare] mean {:.3} / 255, max {}, {:.3}% of pixels differ by more than "
                     "{} | diff: {}",
                     c.mean, c.max, c.percent, tolerance, diff_path));
    return true;
}

}  // namespace korvanta
