/*
 * Muxes an already encoded H.264 stream into an MP4 held entirely in memory. write_mp4 wraps a
 * MemoryOutput in an AVIOContext through the write_memory and seek_memory callbacks, adds one
 * video stream whose extradata is the avcC record from avcc_record, then writes the header, one
 * packet per EncodedFrame and the trailer. The unique_ptr deleters release the libav objects on
 * every return path, and the bytes are moved out of MemoryOutput only after a final flush. Frame i
 * is stamped pts = dts = i in a 1/30 time base.
 */
#include "mp4_writer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace clips {
namespace {

// Size of the AVIO staging buffer; libavformat passes data to write_memory whenever it fills, so
// this changes only how the bytes arrive in chunks.
constexpr int IO_BUFFER_BYTES = 64 * 1024;

// Turns a negative libav return code into the text carried by the Result error.
std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A seekable output in memory: the muxer goes back to patch box sizes.
struct MemoryOutput {
    ByteString bytes;
    std::size_t pos = 0;
};

// libavformat 59 declares the write callback with a non-const buffer.
int write_memory(void* opaque, std::uint8_t* buf, int size) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    const auto n = static_cast<std::size_t>(size);
    if (out->bytes.size() < out->pos + n) {
        out->bytes.resize(out->pos + n);
    }
    std::memcpy(out->bytes.data() + out->pos, buf, n);
    out->pos += n;
    return size;
}

// Returns the new position, or the total size for AVSEEK_SIZE without moving; AVSEEK_FORCE is only
// a hint and is masked off. Example: pos 100 with SEEK_CUR and offset -40 gives 60.
std::int64_t seek_memory(void* opaque, std::int64_t offset, int whence) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    const auto size = static_cast<std::int64_t>(out->bytes.size());
    if (whence & AVSEEK_SIZE) {
        return size;
    }
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<std::int64_t>(out->pos) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Negative targets fail, while targets beyond the end are accepted and filled in by the next
    // write.
    if (target < 0) {
        return AVERROR(EINVAL);
    }
    out->pos = static_cast<std::size_t>(target);
    return target;
}

// Frees the buffer the context holds at the end rather than the pointer first passed in, then the
// context itself.
struct IoContextFree {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatContextFree {
    void operator()(AVFormatContext* ctx) const { avformat_free_context(ctx); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Full range maps to the JPEG range value and limited to MPEG; Undescribed leaves every colour
// field at its default so no description is written.
void set_colour(AVCodecParameters& par, ClipColour colour) {
    switch (colour) {
    case ClipColour::Bt709Limited:
    case ClipColour::Bt709Full:
        par.color_primaries = AVCOL_PRI_BT709;
        par.color_trc = AVCOL_TRC_BT709;
        par.color_space = AVCOL_SPC_BT709;
        par.color_range = colour == ClipColour::Bt709Full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        break;
    case ClipColour::Bt601Limited:
        par.color_primaries = AVCOL_PRI_SMPTE170M;
        par.color_trc = AVCOL_TRC_SMPTE170M;
        par.color_space = AVCOL_SPC_SMPTE170M;
        par.color_range = AVCOL_RANGE_MPEG;
        break;
    case ClipColour::Undescribed:
        break;
    }
}

}  // namespace

// Byte 0 of the SPS is the NAL header, so bytes 1 to 3 are profile, constraint flags and level; a
// shorter SPS gives zeros there. 0xFF packs reserved bits with a length size of 4, matching
// EncodedFrame samples, and lengths are 16-bit big-endian, e.g. a 10-byte SPS writes 00 0A.
ByteString avcc_record(const ByteString& sps, const ByteString& pps) {
    auto sps_byte = [&](std::size_t i) { return i < sps.size() ? sps[i] : std::uint8_t{0}; };
    ByteString r = {1, sps_byte(1), sps_byte(2), sps_byte(3), 0xFF /* 4-byte lengths */,
                    0xE1 /* one SPS */};
    r.push_back(static_cast<std::uint8_t>(sps.size() >> 8));
    r.push_back(static_cast<std::uint8_t>(sps.size()));
    r.insert(r.end(), sps.begin(), sps.end());
    r.push_back(1);  // one PPS
    r.push_back(static_cast<std::uint8_t>(pps.size() >> 8));
    r.push_back(static_cast<std::uint8_t>(pps.size()));
    r.insert(r.end(), pps.begin(), pps.end());
    return r;
}

korvanta::Result<ByteString> write_mp4(const VideoStream& stream) {
    MemoryOutput output;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
    KORVANTA_CHECK(buffer != nullptr, "av_malloc failed");
    std::unique_ptr<AVIOContext, IoContextFree> io(avio_alloc_context(
        buffer, IO_BUFFER_BYTES, 1, &output, nullptr, write_memory, seek_memory));
    KORVANTA_CHECK(io != nullptr, "avio_alloc_context failed");
    // The mp4 muxer needs a seekable output to go back and patch box sizes.
    io->seekable = AVIO_SEEKABLE_NORMAL;

    AVFormatContext* raw = nullptr;
    if (const int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr); rc < 0) {
        return korvanta::Error{av_error_text(rc)};
    }
    std::unique_ptr<AVFormatContext, FormatContextFree> ctx(raw);
    ctx->pb = io.get();
    // Custom IO stops libavformat from opening or closing pb itself.
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

    AVStream* st = avformat_new_stream(ctx.get(), nullptr);
    KORVANTA_CHECK(st != nullptr, "avformat_new_stream failed");
    // avformat_write_header may replace st->time_base, which is why packet times are rescaled from
    // 1/30 after the header is written.
    st->time_base = AVRational{1, 30};
    st->avg_frame_rate = AVRational{30, 1};
    AVCodecParameters& par = *st->codecpar;
    par.codec_type = AVMEDIA_TYPE_VIDEO;
    par.codec_id = AV_CODEC_ID_H264;
    par.codec_tag = MKTAG('a', 'v', 'c', '1');
    par.width = stream.width;
    par.height = stream.height;
    par.format = AV_PIX_FMT_YUV420P;
    set_colour(par, stream.colour);
    const ByteString avcc = avcc_record(stream.sps, stream.pps);
    // The zeroed padding after the record is what libav expects of extradata; the format context
    // frees it.
    par.extradata = static_cast<std::uint8_t*>(av_mallocz(avcc.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    KORVANTA_CHECK(par.extradata != nullptr, "av_mallocz failed");
    std::memcpy(par.extradata, avcc.data(), avcc.size());
    par.extradata_size = static_cast<int>(avcc.size());

    if (const int rc = avformat_write_header(ctx.get(), nullptr); rc < 0) {
        return korvanta::Error{av_error_text(rc)};
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    KORVANTA_CHECK(packet != nullptr, "av_packet_alloc failed");
    for (std::size_t i = 0; i < stream.frames.size(); ++i) {
        const EncodedFrame& frame = stream.frames[i];
        // A fresh packet buffer each frame, released by av_packet_unref below; on an early return
        // the PacketFree deleter frees it.
        if (av_new_packet(packet.get(), static_cast<int>(frame.sample.size())) < 0) {
            return korvanta::Error{"av_new_packet failed"};
        }
        std::memcpy(packet->data, frame.sample.data(), frame.sample.size());
        const auto t = static_cast<std::int64_t>(i);
        // If the muxer chose 1/15360, frame 45 becomes 45 × 512 = 23040.
        packet->pts = av_rescale_q(t, AVRational{1, 30}, st->time_base);
        // Decode order equals presentation order, so dts can equal pts.
        packet->dts = packet->pts;
        packet->duration = av_rescale_q(1, AVRational{1, 30}, st->time_base);
        // Only IDR frames are marked as key frames.
        packet->flags = frame.idr ? AV_PKT_FLAG_KEY : 0;
        packet->stream_index = st->index;
        if (const int rc = av_write_frame(ctx.get(), packet.get()); rc < 0) {
            return korvanta::Error{av_error_text(rc)};
        }
        av_packet_unref(packet.get());
    }
    if (const int rc = av_write_trailer(ctx.get()); rc < 0) {
        return korvanta::Error{av_error_text(rc)};
    }
    // Pushes whatever is still in the staging buffer through write_memory before the bytes are
    // taken.
    avio_flush(io.get());
    return std::move(output.bytes);
}

}  // namespace clips
