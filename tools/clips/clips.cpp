/*
 * Builds one clip's MP4 bytes from a ClipSpec. Each frame is drawn by draw_clip_frame onto a
 * single reused ARGB32 cairo surface, converted to 4:2:0 YUV in the spec's colour space, encoded
 * by one Encoder and appended to a VideoStream. The encoder collects the SPS and PPS while it
 * encodes, so the stream takes them only after the last frame, and then write_mp4 serialises it.
 * Any encoder failure ends the clip with that error.
 */
#include "clips.h"

#include <array>
#include <memory>

#include "mp4_writer.h"

namespace clips {
namespace {

// Most clips carry a BT.709 limited-range description; signal-garden is BT.601, night-bloom full
// range and north-light has none, so the readers' every colour path has a clip.
constexpr std::array<ClipSpec, 12> SPECS = {{
    {0, "tidal-atlas", "Tidal Atlas", 7, ClipColour::Bt709Limited},
    {1, "paper-moons", "Paper Moons", 6, ClipColour::Bt709Limited},
    {2, "signal-garden", "Signal Garden", 8, ClipColour::Bt601Limited},
    {3, "low-orbit", "Low Orbit", 8, ClipColour::Bt709Limited},
    {4, "glass-harbor", "Glass Harbor", 7, ClipColour::Bt709Limited},
    {5, "night-bloom", "Night Bloom", 6, ClipColour::Bt709Full},
    {6, "kinetic-type", "Kinetic Type", 6, ClipColour::Bt709Limited},
    {7, "field-notes", "Field Notes", 8, ClipColour::Bt709Limited},
    {8, "echo-chamber", "Echo Chamber", 6, ClipColour::Bt709Limited},
    {9, "north-light", "North Light", 8, ClipColour::Undescribed},
    {10, "soft-machines", "Soft Machines", 7, ClipColour::Bt709Limited},
    {11, "prism-run", "Prism Run", 7, ClipColour::Bt709Limited},
}};

// Deleter that lets unique_ptr release the image surface through cairo on every return path.
struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

}  // namespace

// Views the static table, so the span stays valid for the whole run.
std::span<const ClipSpec> clip_specs() { return SPECS; }

int clip_bitrate(int width, int height) {
    constexpr double FULL_BITRATE = 1'350'000.0;
    // Multiplying by the double first keeps width * height out of int arithmetic. The rate scales
    // with pixel area: full size gives 1,350,000 bps and 384 x 216 gives 337,500.
    return static_cast<int>(FULL_BITRATE * width * height / (CLIP_WIDTH * CLIP_HEIGHT));
}

korvanta::Result<ByteString> make_clip(const ClipSpec& spec, const typeset::Font& font,
                                       ClipSize size) {
    // A 7 s spec gives 210 loop frames. The phase is always measured against this count, so a
    // smaller size.frames renders only the opening part of the loop.
    const int loop_frames = spec.seconds * FRAME_RATE;
    const int frames = size.frames > 0 ? size.frames : loop_frames;
    auto encoder = Encoder::create(size.width, size.height,
                                   clip_bitrate(size.width, size.height), spec.colour);
    if (!encoder) {
        return korvanta::Error{encoder.error()};
    }
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    VideoStream stream;
    stream.width = size.width;
    stream.height = size.height;
    stream.colour = spec.colour;
    stream.frames.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        {
            // Scoped so each frame starts from a fresh context with default state, such as
            // operator, dash and fill rule. The context is destroyed before the surface is flushed
            // and its pixels are read.
            std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
            draw_clip_frame(cr.get(), spec, font, i, loop_frames, size.width, size.height);
        }
        // The pixel buffer is read directly, so pending drawing must be flushed first.
        cairo_surface_flush(surface.get());
        const Yuv420 yuv = rgb_to_yuv(cairo_image_surface_get_data(surface.get()),
                                      cairo_image_surface_get_stride(surface.get()), size.width,
                                      size.height, spec.colour);
        auto frame = encoder->encode(yuv, i);
        if (!frame) {
            return korvanta::Error{frame.error()};
        }
        stream.frames.push_back(std::move(*frame));
    }
    // Read only after the loop, because the encoder fills these from the units it emits.
    stream.sps = encoder->sps();
    stream.pps = encoder->pps();
    return write_mp4(stream);
}

}  // namespace clips
