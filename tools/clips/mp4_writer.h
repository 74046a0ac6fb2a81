// A plain (unfragmented) MP4 file with one avc1 track and its avcC record, written by libavformat
// into memory with its bit-exact flags: no time stamps or version strings in the output.
#pragma once

#include <vector>

#include <korvanta/result.h>

#include "encoder.h"

namespace clips {

struct VideoStream {
    int width = 0;
    int height = 0;
    ClipColour colour = ClipColour::Bt709Limited;
    ByteString sps;  // NAL header first
    ByteString pps;
    std::vector<EncodedFrame> frames;  // 30 frames a second, decode order = presentation order
};

// The avcC record: version 1, profile, compatibility and level from the SPS, 4-byte lengths.
ByteString avcc_record(const ByteString& sps, const ByteString& pps);

korvanta::Result<ByteString> write_mp4(const VideoStream& stream);

}  // namespace clips
