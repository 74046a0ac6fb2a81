// H.264 encoding of the clips with OpenH264 in one fixed configuration, so that the same frames
// always give the same bytes: Constrained Baseline, one reference, no B-frames, an IDR every 60
// frames, constant parameter set ids, one slice, single-threaded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <korvanta/result.h>

#include "picture.h"

class ISVCEncoder;

namespace clips {

using ByteString = std::vector<std::uint8_t>;

constexpr int IDR_INTERVAL = 60;  // frames: 2 s at 30 frames a second

struct EncodedFrame {
    ByteString sample;  // the slice NAL units, each behind a 4-byte big-endian length
    bool idr = false;
};

class Encoder {
public:
    // `bitrate` in bits per second at 30 frames a second.
    static korvanta::Result<Encoder> create(int width, int height, int bitrate, ClipColour colour);
    ~Encoder();
    Encoder(Encoder&& other) noexcept;
    Encoder& operator=(Encoder&&) = delete;

    // Frame `index` (for its time stamp) of the clip.
    korvanta::Result<EncodedFrame> encode(const Yuv420& picture, int index);

    // The parameter sets of the first IDR (NAL header first, no start code). Constant afterwards:
    // every later IDR repeats them unchanged.
    const ByteString& sps() const { return sps_; }
    const ByteString& pps() const { return pps_; }

private:
    explicit Encoder(ISVCEncoder* encoder) : encoder_(encoder) {}

    ISVCEncoder* encoder_;
    ByteString sps_;
    ByteString pps_;
};

}  // namespace clips
