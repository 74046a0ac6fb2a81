// The MP4 reader is libavformat's demuxer over the clip's bytes in memory. Opened with
// "ignore_editlist", packet times are the raw decode time plus the composition offset.
#include <korvanta/video/track.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta {
namespace {

constexpr int IO_BUFFER_BYTES = 64 * 1024;
// No video shows more than 2,000 pictures a second. A damaged duration can claim any rate, and a
// loop of pictures nanoseconds apart would publish them as fast as they decode, for ever.
constexpr double MIN_FRAME_SECONDS = 0.0005;

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The clip's bytes as libavformat's input; borrowed for the reader's life.
struct MemoryInput {
    std::span<const std::uint8_t> bytes;
    std::int64_t pos = 0;
};

int read_memory(void* opaque, std::uint8_t* buf, int size) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const std::int64_t left = static_cast<std::int64_t>(in->bytes.size()) - in->pos;
    if (left <= 0) {
        return AVERROR_EOF;
    }
    const int n = static_cast<int>(std::min<std::int64_t>(left, size));
    std::memcpy(buf, in->bytes.data() + in->pos, static_cast<std::size_t>(n));
    in->pos += n;
    return n;
}

std::int64_t seek_memory(void* opaque, std::int64_t offset, int whence) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const auto size = static_cast<std::int64_t>(in->bytes.size());
    if (whence & AVSEEK_SIZE) {
        return size;
    }
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = in->pos + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0 || target > size) {
        return AVERROR(EINVAL);
    }
    in->pos = target;
    return target;
}

struct IoContextFree {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatContextClose {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using IoContext = std::unique_ptr<AVIOContext, IoContextFree>;
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextClose>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// libavformat logs to standard error by default; the program reports failures itself.
void silence_libav() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct AvcConfig {
    unsigned nal_length_size = 4;
    std::vector<ByteString> sps;
    std::vector<ByteString> pps;
};

// The avcC record: version, profile, compatibility, level, lengthSizeMinusOne, then the counted
// SPS and PPS lists, each entry behind a 16-bit length. A list cut short keeps its whole entries.
AvcConfig read_avcc(std::span<const std::uint8_t> r) {
    AvcConfig config;
    if (r.size() < 6) {
        return config;
    }
    config.nal_length_size = (r[4] & 3u) + 1;
    std::size_t at = 5;
    auto read_list = [&](std::vector<ByteString>& out, unsigned count) {
        for (unsigned i = 0; i < count && at + 2 <= r.size(); ++i) {
            const std::size_t len = (std::size_t{r[at]} << 8) | r[at + 1];
            if (at + 2 + len > r.size()) {
                at = r.size();
                return;
            }
            out.emplace_back(r.begin() + at + 2, r.begin() + at + 2 + len);
            at += 2 + len;
        }
    };
    read_list(config.sps, r[at++] & 0x1Fu);
    if (at < r.size()) {
        const unsigned pps_count = r[at++];
        read_list(config.pps, pps_count);
    }
    return config;
}

// Whole microseconds of the media duration, as seconds.
double duration_seconds(std::int64_t ticks, std::uint32_t timescale) {
    if (ticks <= 0 || timescale == 0) {
        return 0.0;
    }
    const auto whole_micros = static_cast<std::int64_t>(
        static_cast<unsigned __int128>(ticks) * 1'000'000u / timescale);
    return static_cast<double>(whole_micros / 1'000'000) +
           static_cast<double>(whole_micros % 1'000'000) / 1'000'000.0;
}

// The boxes of an MP4 file, walked without trusting any size: a box that runs past its parent
// ends the walk.
struct Box {
    std::string_view type;
    std::span<const std::uint8_t> payload;
};

std::uint64_t be(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        v = (v << 8) | b[at + i];
    }
    return v;
}

template <class F>
void each_box(std::span<const std::uint8_t> bytes, F&& f) {
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        std::uint64_t size = be(bytes, at, 4);
        std::size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16) {
                return;
            }
            size = be(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header || size > bytes.size() - at) {
            return;
        }
        const auto type = std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (!f(Box{type, bytes.subspan(at + header, static_cast<std::size_t>(size) - header)})) {
            return;
        }
        at += static_cast<std::size_t>(size);
    }
}

struct MediaHeader {
    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;
};

// The media header (mdhd) of the track with `track_id`: libavformat's stream duration is cut to
// the samples' total duration, the clip's is the header's own.
std::optional<MediaHeader> media_header(std::span<const std::uint8_t> file, std::uint32_t track_id) {
    std::optional<MediaHeader> found;
    each_box(file, [&](const Box& moov) {
        if (moov.type != "moov") {
            return true;
        }
        each_box(moov.payload, [&](const Box& trak) {
            if (trak.type != "trak") {
                return true;
            }
            std::optional<std::uint32_t> id;
            std::optional<MediaHeader> header;
            each_box(trak.payload, [&](const Box& b) {
                const auto& p = b.payload;
                if (b.type == "tkhd" && !p.empty()) {
                    const std::size_t at = p[0] == 1 ? 20 : 12;  // past the version's two times
                    if (p.size() >= at + 4) {
                        id = static_cast<std::uint32_t>(be(p, at, 4));
                    }
                } else if (b.type == "mdia") {
                    each_box(p, [&](const Box& m) {
                        const auto& q = m.payload;
                        if (m.type != "mdhd" || q.empty()) {
                            return true;
                        }
                        if (q[0] == 1 && q.size() >= 32) {
                            header = MediaHeader{static_cast<std::uint32_t>(be(q, 20, 4)),
                                                 be(q, 24, 8)};
                        } else if (q[0] == 0 && q.size() >= 20) {
                            header = MediaHeader{static_cast<std::uint32_t>(be(q, 12, 4)),
                                                 be(q, 16, 4)};
                        }
                        return false;
                    });
                }
                return true;
            });
            if (id == track_id && header) {
                found = header;
                return false;
            }
            return true;
        });
        return !found;
    });
    return found;
}

}  // namespace

Result<VideoTrack> open_video(std::span<const std::uint8_t> bytes) {
    silence_libav();
    MemoryInput input{.bytes = bytes};
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
    KORVANTA_CHECK(buffer != nullptr, "av_malloc of the clip reader's buffer failed");
    IoContext io(avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, &input, read_memory, nullptr,
                                    seek_memory));
    if (!io) {
        av_free(buffer);
        fatal("avio_alloc_context failed");
    }

    AVFormatContext* raw = avformat_alloc_context();
    KORVANTA_CHECK(raw != nullptr, "avformat_alloc_context failed");
    raw->pb = io.get();
    // Samples exactly as stored: no parser rewriting sync flags, no values filled in.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "ignore_editlist", "1", 0);
    const int opened = avformat_open_input(&raw, nullptr, av_find_input_format("mp4"), &options);
    av_dict_free(&options);
    if (opened < 0) {
        return Error{av_error_text(opened)};  // avformat_open_input freed the context
    }
    FormatContext ctx(raw);

    AVStream* stream = nullptr;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* s = ctx->streams[i];
        if (!stream && s->codecpar->codec_tag == MKTAG('a', 'v', 'c', '1')) {
            stream = s;
        } else {
            s->discard = AVDISCARD_ALL;
        }
    }
    if (!stream) {
        return Error{"no H.264 track"};
    }

    VideoTrack track;
    const auto timescale = static_cast<std::uint32_t>(std::max(stream->time_base.den, 0));
    // Times of the samples use a timescale of 0 as 1.
    const double ts = timescale == 0 ? 1.0 : static_cast<double>(timescale);
    if (const auto header = media_header(bytes, static_cast<std::uint32_t>(stream->id))) {
        track.clip_duration = duration_seconds(
            static_cast<std::int64_t>(std::min<std::uint64_t>(header->duration, INT64_MAX)),
            header->timescale);
    } else {
        track.clip_duration = duration_seconds(stream->duration, timescale);
    }
    track.width = static_cast<std::uint16_t>(stream->codecpar->width);
    track.height = static_cast<std::uint16_t>(stream->codecpar->height);
    AvcConfig config = read_avcc(std::span<const std::uint8_t>(
        stream->codecpar->extradata, static_cast<std::size_t>(stream->codecpar->extradata_size)));
    track.nal_length_size = config.nal_length_size;
    track.sps = std::move(config.sps);
    track.pps = std::move(config.pps);

    // The count in the sample tables is only a hint: a damaged file may claim any number, but it
    // cannot hold more samples than it has bytes.
    const std::size_t listed =
        static_cast<std::size_t>(std::max(avformat_index_get_entries_count(stream), 0));
    track.samples.reserve(std::min(listed, bytes.size()));

    Packet packet(av_packet_alloc());
    KORVANTA_CHECK(packet != nullptr, "av_packet_alloc failed");
    for (;;) {
        const int got = av_read_frame(ctx.get(), packet.get());
        if (got == AVERROR_EOF) {
            break;
        }
        if (got < 0) {
            return Error{av_error_text(got)};
        }
        if (packet->stream_index == stream->index) {
            // A sample that the file's end cuts short comes back shorter, or marked corrupt.
            const std::size_t n = track.samples.size();
            const AVIndexEntry* entry = avformat_index_get_entry(stream, static_cast<int>(n));
            if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0 ||
                (entry != nullptr && packet->size != entry->size)) {
                return Error{format("sample {} is cut short: {} of its {} bytes", n + 1,
                                    packet->size, entry != nullptr ? entry->size : packet->size)};
            }
            VideoSample sample;
            sample.bytes.assign(packet->data, packet->data + packet->size);
            std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (time == AV_NOPTS_VALUE) {
                time = 0;
            }
            sample.pts = static_cast<double>(time) / ts;
            sample.sync = (packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
            track.samples.push_back(std::move(sample));
        }
        av_packet_unref(packet.get());
    }

    // Every sample of the tables must have been read: a file that ends early is no clip.
    const auto count = static_cast<std::size_t>(std::max(avformat_index_get_entries_count(stream), 0));
    if (track.samples.size() < count) {
        return Error{format("the clip ends before sample {} of {}", track.samples.size() + 1,
                            count)};
    }
    if (count > 0 && track.clip_duration > 0.0) {
        track.frame_duration = track.clip_duration / static_cast<double>(count);
        if (track.frame_duration < MIN_FRAME_SECONDS) {
            return Error{format("its {} pictures last {} s in all, {} s each: no video is that fast",
                                count, track.clip_duration, track.frame_duration)};
        }
    }
    return track;
}

}  // namespace korvanta
