#include <korvanta/video/software.h>

#include <wels/codec_api.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace korvanta {
namespace {

constexpr std::uint8_t START_CODE[4] = {0, 0, 0, 1};

void append_start_code(ByteString& out) { out.insert(out.end(), START_CODE, START_CODE + 4); }

// The picture in `info`, or none when a plane is missing. The strides come from the buffer info;
// each chroma plane spans ceil(height / 2) rows.
std::optional<DecodedPicture> picture_from(const SBufferInfo& info, unsigned char* const planes[3]) {
    if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) {
        return std::nullopt;
    }
    const SSysMEMBuffer& mem = info.UsrData.sSystemBuffer;
    if (mem.iWidth <= 0 || mem.iHeight <= 0 || mem.iStride[0] <= 0 || mem.iStride[1] <= 0) {
        return std::nullopt;
    }
    const auto height = static_cast<std::size_t>(mem.iHeight);
    const std::size_t luma_bytes = height * static_cast<std::size_t>(mem.iStride[0]);
    const std::size_t chroma_bytes = (height + 1) / 2 * static_cast<std::size_t>(mem.iStride[1]);
    DecodedPicture p;
    p.luma = {std::span<const std::uint8_t>(planes[0], luma_bytes), mem.iStride[0]};
    p.chroma_u = {std::span<const std::uint8_t>(planes[1], chroma_bytes), mem.iStride[1]};
    p.chroma_v = {std::span<const std::uint8_t>(planes[2], chroma_bytes), mem.iStride[1]};
    p.width = static_cast<std::uint32_t>(mem.iWidth);
    p.height = static_cast<std::uint32_t>(mem.iHeight);
    return p;
}

std::string openh264_error(const char* call, long code) {
    return format("OpenH264 {} failed with code {}", call, code);
}

}  // namespace

ByteString annex_b_header(const VideoTrack& track) {
    ByteString header;
    for (const auto* list : {&track.sps, &track.pps}) {
        for (const ByteString& unit : *list) {
            append_start_code(header);
            header.insert(header.end(), unit.begin(), unit.end());
        }
    }
    return header;
}

void build_access_unit(std::span<const std::uint8_t> header, const VideoSample& sample,
                       unsigned nal_length_size, ByteString& out) {
    out.clear();
    if (sample.sync) {
        out.insert(out.end(), header.begin(), header.end());
    }
    const std::span<const std::uint8_t> bytes(sample.bytes);
    const std::size_t n = nal_length_size;
    std::size_t off = 0;
    while (off + n <= bytes.size()) {
        std::size_t length = 0;
        for (std::size_t i = 0; i < n; ++i) {
            length = (length << 8) | bytes[off + i];
        }
        if (length > bytes.size() - off - n) {
            break;
        }
        append_start_code(out);
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(off + n),
                   bytes.begin() + static_cast<std::ptrdiff_t>(off + n + length));
        off += n + length;
    }
}

Result<std::unique_ptr<SoftwareDecoder>> SoftwareDecoder::create(const VideoTrack& track) {
    ISVCDecoder* decoder = nullptr;
    if (const long rc = WelsCreateDecoder(&decoder); rc != 0 || decoder == nullptr) {
        return Error{openh264_error("WelsCreateDecoder", rc)};
    }
    // The C++ interface is a class: every operation is present by construction.
    SDecodingParam param;
    std::memset(&param, 0, sizeof param);
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    long rc = decoder->Initialize(&param);
    const char* failed = "Initialize";
    if (rc == 0) {
        // Quiet, on the calling thread, no error concealment.
        const std::pair<DECODER_OPTION, const char*> options[] = {
            {DECODER_OPTION_TRACE_LEVEL, "SetOption(trace level)"},
            {DECODER_OPTION_NUM_OF_THREADS, "SetOption(thread count)"},
            {DECODER_OPTION_ERROR_CON_IDC, "SetOption(error concealment)"},
        };
        for (const auto& [option, name] : options) {
            std::int32_t value = 0;
            rc = decoder->SetOption(option, &value);
            if (rc != 0) {
                failed = name;
                break;
            }
        }
    }
    if (rc != 0) {
        WelsDestroyDecoder(decoder);
        return Error{openh264_error(failed, rc)};
    }
    return std::unique_ptr<SoftwareDecoder>(
        new SoftwareDecoder(decoder, annex_b_header(track), track.nal_length_size));
}

SoftwareDecoder::SoftwareDecoder(ISVCDecoder* decoder, ByteString header,
                                 unsigned nal_length_size)
    : decoder_(decoder), header_(std::move(header)), nal_length_size_(nal_length_size) {
    pts_.reserve(8);
}

SoftwareDecoder::~SoftwareDecoder() {
    decoder_->Uninitialize();
    WelsDestroyDecoder(decoder_);
}

// Each sample goes in with its number as the decoder's input timestamp, which the picture made
// from it carries out; so a picture takes its own sample's time even when samples before it gave
// no picture. Without a known number, the smallest outstanding time (pictures leave in display
// order).
double SoftwareDecoder::take_time(unsigned long long key) {
    auto own = std::find_if(pts_.begin(), pts_.end(),
                            [&](const Outstanding& o) { return o.key == key; });
    if (own == pts_.end()) {
        own = std::min_element(pts_.begin(), pts_.end(), [](const Outstanding& a,
                                                            const Outstanding& b) {
            return a.pts < b.pts;
        });
    }
    if (own == pts_.end()) {
        return 0.0;
    }
    const double pts = own->pts;
    pts_.erase(own);
    return pts;
}

void SoftwareDecoder::decode(const VideoSample& sample, PictureSink& sink) {
    build_access_unit(header_, sample, nal_length_size_, access_unit_);
    const unsigned long long key = ++fed_;
    pts_.push_back({key, sample.pts});
    unsigned char* planes[3] = {nullptr, nullptr, nullptr};
    SBufferInfo info;
    std::memset(&info, 0, sizeof info);
    info.uiInBsTimeStamp = key;
    const auto length = static_cast<int>(access_unit_.size());
    if (decoder_->DecodeFrameNoDelay(access_unit_.data(), length, planes, &info) != 0) {
        // No picture comes of this sample: its time goes, so that it can't be given to the
        // next picture. The next sync sample brings the headers again.
        pts_.pop_back();
        return;
    }
    if (info.iBufferStatus == 0) {
        return;
    }
    auto picture = picture_from(info, planes);
    if (!picture) {
        return;
    }
    picture->pts = take_time(info.uiOutYuvTimeStamp);
    sink.take(*picture);
}

void SoftwareDecoder::flush(PictureSink& sink) {
    std::int32_t held = 0;
    if (decoder_->GetOption(DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER, &held) != 0) {
        pts_.clear();
        return;
    }
    // Each flushed picture lives in its own buffer of the decoder until the decoder is destroyed
    // or fed again, so all of them can be collected before the sink sees the first.
    std::vector<std::pair<DecodedPicture, unsigned long long>> pictures;
    for (std::int32_t i = 0; i < held; ++i) {
        unsigned char* planes[3] = {nullptr, nullptr, nullptr};
        SBufferInfo info;
        std::memset(&info, 0, sizeof info);
        if (decoder_->FlushFrame(planes, &info) != 0) {
            pts_.clear();
            return;
        }
        if (auto picture = picture_from(info, planes)) {
            pictures.emplace_back(*picture, info.uiOutYuvTimeStamp);
        }
    }
    for (auto& [picture, key] : pictures) {
        picture.pts = take_time(key);
        sink.take(picture);
    }
    pts_.clear();
}

}  // namespace korvanta
