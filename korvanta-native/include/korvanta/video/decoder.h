// The decoder interface of a clip's decode thread: samples in, pictures out through a sink.
// A decoder lives for one pass over a clip, on that clip's decode thread only.
#pragma once

#include <cstdint>
#include <span>

#include <korvanta/video/track.h>

namespace korvanta {

struct PicturePlane {
    std::span<const std::uint8_t> bytes;
    std::int32_t stride = 0;
};

// A view of the decoder's own picture memory, valid only during the sink call. 4:2:0: the chroma
// planes hold ceil(height / 2) rows.
struct DecodedPicture {
    PicturePlane luma;
    PicturePlane chroma_u;
    PicturePlane chroma_v;
    double pts = 0.0;  // seconds
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Receives each decoded picture; copies what it keeps before returning.
class PictureSink {
public:
    virtual void take(const DecodedPicture& picture) = 0;

protected:
    ~PictureSink() = default;
};

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    // Feeds one sample; calls the sink zero or one time. Errors are dropped sample by sample.
    virtual void decode(const VideoSample& sample, PictureSink& sink) = 0;
    // Delivers the pictures the decoder still holds.
    virtual void flush(PictureSink& sink) = 0;
};

}  // namespace korvanta
