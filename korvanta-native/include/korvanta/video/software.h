// The H.264 decoder on the CPU (OpenH264). Created, used and destroyed on one clip's decode thread;
// OpenH264 runs on that thread too.
#pragma once

#include <memory>
#include <vector>

#include <korvanta/result.h>
#include <korvanta/video/decoder.h>

class ISVCDecoder;

namespace korvanta {

// The track's parameter sets in Annex-B form: every SPS, then every PPS, each behind 00 00 00 01.
ByteString annex_b_header(const VideoTrack& track);

// Empties `out`, then writes the sample as one Annex-B access unit: `header` first for a sync
// sample, then each whole length-prefixed NAL unit behind 00 00 00 01. Bytes after the last whole
// unit are ignored.
void build_access_unit(std::span<const std::uint8_t> header, const VideoSample& sample,
                       unsigned nal_length_size, ByteString& out);

class SoftwareDecoder final : public VideoDecoder {
public:
    // Reads the track's parameter sets and length size. The error names OpenH264 and the failing
    // call's return code.
    static Result<std::unique_ptr<SoftwareDecoder>> create(const VideoTrack& track);
    ~SoftwareDecoder() override;
    SoftwareDecoder(const SoftwareDecoder&) = delete;
    SoftwareDecoder& operator=(const SoftwareDecoder&) = delete;

    void decode(const VideoSample& sample, PictureSink& sink) override;
    void flush(PictureSink& sink) override;

private:
    SoftwareDecoder(ISVCDecoder* decoder, ByteString header, unsigned nal_length_size);

    // A sample fed and not yet paired with a picture: its number and its time.
    struct Outstanding {
        unsigned long long key;
        double pts;
    };
    double take_time(unsigned long long key);

    ISVCDecoder* decoder_;
    ByteString header_;
    ByteString access_unit_;         // reused for every sample
    std::vector<Outstanding> pts_;   // samples fed and not yet paired with a picture
    unsigned long long fed_ = 0;     // samples fed, the number of the last one
    unsigned nal_length_size_;
};

}  // namespace korvanta
