// Small MP4 files built box by box for the reader's tests: plain files with any number of tracks,
// and fragmented ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvanta::test {

using Bytes = std::vector<std::uint8_t>;

struct Mp4Sample {
    Bytes bytes;
    std::uint32_t duration = 20;  // ticks
    std::int32_t composition_offset = 0;
    bool sync = true;
};

struct Mp4Track {
    bool video = true;  // false: a PCM sound track ("twos")
    std::uint32_t timescale = 600;
    std::uint64_t duration = 0;  // ticks of the media header
    std::uint16_t width = 64;
    std::uint16_t height = 48;
    Bytes avcc;  // the avcC payload
    std::vector<Mp4Sample> samples;
    bool ctts = false;  // write composition offsets (version 1, signed)
    // The sample count the size table claims; 0: the real one.
    std::uint32_t claimed_count = 0;
};

// An avcC payload with `length_size_minus_one` and the given parameter sets.
Bytes avcc_payload(unsigned length_size_minus_one, const std::vector<Bytes>& sps,
                   const std::vector<Bytes>& pps);

// ftyp, mdat with every track's samples, then moov; or, with `moov_first`, ftyp, moov, mdat, so
// that cutting the file's end cuts samples.
Bytes build_mp4(const std::vector<Mp4Track>& tracks, bool moov_first = false);

// ftyp, moov with an empty sample table and mvex, then one moof + mdat per `per_fragment`
// samples.
Bytes build_fragmented_mp4(const Mp4Track& track, std::size_t per_fragment);

}  // namespace korvanta::test
