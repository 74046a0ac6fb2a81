// An embedded clip read into memory: the H.264 track's parameter sets and every sample with its
// presentation time. Built on the main thread when a clip starts, then moved to its decode thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <korvanta/result.h>

namespace korvanta {

using ByteString = std::vector<std::uint8_t>;

struct VideoSample {
    ByteString bytes;  // NAL units, each behind a big-endian length of nal_length_size bytes
    double pts = 0.0;  // seconds: (decode time + composition offset) / timescale; may be negative
    std::uint8_t sync = 0;  // 1 for a random-access sample
};

// Owns copies of everything: it never refers to the clip's bytes.
struct VideoTrack {
    std::vector<ByteString> sps;  // avcC order; each one NAL unit, header byte first, no length
    std::vector<ByteString> pps;
    std::vector<VideoSample> samples;  // decode order
    double clip_duration = 0.0;          // seconds
    double frame_duration = 1.0 / 30.0;  // seconds
    unsigned nal_length_size = 4;        // 1 to 4
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Reads the first H.264 (avc1) track of the MP4 file `bytes` and all of its samples. Errors are the
// container reader's own texts, "no H.264 track", or the refusal of a clip whose frame duration
// is shorter than any video's. Prints nothing.
Result<VideoTrack> open_video(std::span<const std::uint8_t> bytes);

}  // namespace korvanta
