/*
 * Builds MP4 byte streams by nesting boxes. Each box is a big-endian 32-bit size that counts its
 * own 8-byte header, then a four-character type, then the payload; a full box puts a version and
 * flags word before the payload. Big-endian integer writers feed box and full_box, which feed
 * ftyp, mvhd, trak and its sample table. build_mp4 writes every track's samples into one mdat, one
 * chunk per track, and points each track's chunk offset into it. build_fragmented_mp4 writes a
 * moov with empty tables, then a moof and an mdat for each group of samples.
 */
#include "mp4_builder.h"

#include <algorithm>

namespace korvanta::test {
namespace {

void u8(Bytes& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
// Integers are written high byte first, and u8 keeps only the low 8 bits: u32(0x01020304) appends
// 01 02 03 04.
void u16(Bytes& b, std::uint32_t v) {
    u8(b, v >> 8);
    u8(b, v);
}
void u32(Bytes& b, std::uint32_t v) {
    u16(b, v >> 16);
    u16(b, v);
}
void u64(Bytes& b, std::uint64_t v) {
    u32(b, static_cast<std::uint32_t>(v >> 32));
    u32(b, static_cast<std::uint32_t>(v));
}
void fourcc(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void zeros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }

// The size includes the 8-byte header, so an empty payload gives a size of 8.
Bytes box(const char* type, const Bytes& payload) {
    Bytes b;
    u32(b, static_cast<std::uint32_t>(payload.size() + 8));
    fourcc(b, type);
    append(b, payload);
    return b;
}

Bytes full_box(const char* type, std::uint8_t version, std::uint32_t flags, const Bytes& payload) {
    Bytes p;
    // The version takes the top byte and the flags the low 24 bits, so flags must fit in 24 bits.
    u32(p, (std::uint32_t{version} << 24) | flags);
    append(p, payload);
    return box(type, p);
}

void matrix(Bytes& b) {
    // The identity transform: 0x10000 is 1.0 in 16.16 and 0x40000000 is 1.0 in 2.30.
    const std::uint32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (std::uint32_t v : m) {
        u32(b, v);
    }
}

Bytes ftyp() {
    Bytes p;
    fourcc(p, "isom");
    u32(p, 0x200);
    fourcc(p, "isom");
    fourcc(p, "avc1");
    return box("ftyp", p);
}

Bytes mvhd(std::uint32_t next_track) {
    Bytes p;
    u32(p, 0);
    u32(p, 0);
    // The movie timescale is 1000 and the movie duration is 0; track times come from each media
    // header instead.
    u32(p, 1000);
    u32(p, 0);
    // A rate of 1.0 in 16.16 and a volume of 1.0 in 8.8.
    u32(p, 0x10000);
    u16(p, 0x100);
    zeros(p, 10);
    matrix(p);
    zeros(p, 24);
    u32(p, next_track);
    return full_box("mvhd", 0, 0, p);
}

Bytes sample_entry(const Mp4Track& t) {
    Bytes p;
    zeros(p, 6);
    u16(p, 1);  // data reference index
    if (t.video) {
        zeros(p, 16);
        u16(p, t.width);
        u16(p, t.height);
        // 72 dpi horizontally and vertically, in 16.16; then one frame per sample, a depth of 24
        // and the pre-defined -1.
        u32(p, 0x480000);
        u32(p, 0x480000);
        u32(p, 0);
        u16(p, 1);
        zeros(p, 32);
        u16(p, 0x18);
        u16(p, 0xFFFF);
        append(p, box("avcC", t.avcc));
        return box("avc1", p);
    }
    zeros(p, 8);     // version, revision, vendor
    u16(p, 1);       // channels
    u16(p, 16);      // bits per sample
    u32(p, 0);       // compression id, packet size
    // The sample rate of 8000 in 16.16.
    u32(p, 8000u << 16);
    return box("twos", p);
}

// The sample table; `chunk_offset` is where the track's samples start (one chunk).
Bytes stbl(const Mp4Track& t, std::uint32_t chunk_offset, bool fragmented) {
    Bytes stsd;
    u32(stsd, 1);
    append(stsd, sample_entry(t));
    Bytes out = full_box("stsd", 0, 0, stsd);
    // A fragmented track gets empty tables, so every table below writes a count of zero, and stss
    // and ctts are left out.
    const auto& s = fragmented ? std::vector<Mp4Sample>{} : t.samples;

    Bytes stts;
    u32(stts, static_cast<std::uint32_t>(s.size()));
    for (const Mp4Sample& x : s) {
        // Each sample gets its own entry with a count of 1, so durations may differ from sample to
        // sample.
        u32(stts, 1);
        u32(stts, x.duration);
    }
    append(out, full_box("stts", 0, 0, stts));
    // Version 1 makes the offsets signed, and the cast keeps the bit pattern, so -150 survives the
    // round trip.
    if (t.ctts && !s.empty()) {
        Bytes ctts;
        u32(ctts, static_cast<std::uint32_t>(s.size()));
        for (const Mp4Sample& x : s) {
            u32(ctts, 1);
            u32(ctts, static_cast<std::uint32_t>(x.composition_offset));
        }
        append(out, full_box("ctts", 1, 0, ctts));
    }
    // stss is written only when some sample is not sync, because a missing table means that every
    // sample is sync. Numbers are 1-based: video_track(4) syncs i=0 and i=3 and writes 1 and 4.
    if (std::any_of(s.begin(), s.end(), [](const Mp4Sample& x) { return !x.sync; })) {
        Bytes stss;
        std::vector<std::uint32_t> sync;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i].sync) {
                sync.push_back(static_cast<std::uint32_t>(i + 1));
            }
        }
        u32(stss, static_cast<std::uint32_t>(sync.size()));
        for (std::uint32_t n : sync) {
            u32(stss, n);
        }
        append(out, full_box("stss", 0, 0, stss));
    }
    Bytes stsc;
    // At most one entry: starting at chunk 1, every sample in it, description 1. The whole track
    // is therefore one chunk.
    u32(stsc, s.empty() ? 0 : 1);
    if (!s.empty()) {
        u32(stsc, 1);
        u32(stsc, static_cast<std::uint32_t>(s.size()));
        u32(stsc, 1);
    }
    append(out, full_box("stsc", 0, 0, stsc));
    Bytes stsz;
    // A sample size of 0 means per-sample sizes follow. A nonzero claimed_count makes the count
    // disagree with the sizes written.
    u32(stsz, 0);
    u32(stsz, t.claimed_count != 0 ? t.claimed_count : static_cast<std::uint32_t>(s.size()));
    for (const Mp4Sample& x : s) {
        u32(stsz, static_cast<std::uint32_t>(x.bytes.size()));
    }
    append(out, full_box("stsz", 0, 0, stsz));
    Bytes stco;
    u32(stco, s.empty() ? 0 : 1);
    if (!s.empty()) {
        u32(stco, chunk_offset);
    }
    append(out, full_box("stco", 0, 0, stco));
    return box("stbl", out);
}

Bytes trak(const Mp4Track& t, std::uint32_t id, std::uint32_t chunk_offset, bool fragmented) {
    Bytes tkhd;
    u32(tkhd, 0);
    u32(tkhd, 0);
    u32(tkhd, id);
    u32(tkhd, 0);
    u32(tkhd, 0);
    zeros(tkhd, 8);
    u32(tkhd, 0);  // layer, alternate group
    // The volume word for sound is 1.0 in 8.8 in the upper half. Width and height below are 16.16.
    u32(tkhd, t.video ? 0 : 0x1000000);
    matrix(tkhd);
    u32(tkhd, t.video ? std::uint32_t{t.width} << 16 : 0);
    u32(tkhd, t.video ? std::uint32_t{t.height} << 16 : 0);

    Bytes mdhd;
    u32(mdhd, 0);
    u32(mdhd, 0);
    u32(mdhd, t.timescale);
    // Version 0 holds a 32-bit duration, so larger values are truncated.
    u32(mdhd, static_cast<std::uint32_t>(t.duration));
    u16(mdhd, 0x55C4);
    u16(mdhd, 0);

    Bytes hdlr;
    u32(hdlr, 0);
    fourcc(hdlr, t.video ? "vide" : "soun");
    zeros(hdlr, 12);
    u8(hdlr, 0);

    Bytes media_header;
    if (t.video) {
        // vmhd holds the graphics mode and the opcolor (8 bytes); smhd holds the balance and a
        // reserved field (4 bytes).
        zeros(media_header, 8);
    } else {
        zeros(media_header, 4);
    }
    Bytes dref;
    u32(dref, 1);
    // Flag 1 on url means the media is in this file, so no location follows.
    append(dref, full_box("url ", 0, 1, {}));

    Bytes minf = t.video ? full_box("vmhd", 0, 1, media_header)
                         : full_box("smhd", 0, 0, media_header);
    append(minf, box("dinf", full_box("dref", 0, 0, dref)));
    append(minf, stbl(t, chunk_offset, fragmented));

    Bytes mdia = full_box("mdhd", 0, 0, mdhd);
    append(mdia, full_box("hdlr", 0, 0, hdlr));
    append(mdia, box("minf", minf));

    // tkhd flags 3 mark the track enabled and in the movie.
    Bytes out = full_box("tkhd", 0, 3, tkhd);
    append(out, box("mdia", mdia));
    return box("trak", out);
}

}  // namespace

Bytes avcc_payload(unsigned length_size_minus_one, const std::vector<Bytes>& sps,
                   const std::vector<Bytes>& pps) {
    // Version 1, profile 66, compatibility 0xC0 and level 31, matching the test SPS. The reserved
    // bits are set, so length_size_minus_one must be at most 3 and there can be at most 31 SPS.
    Bytes p = {1, 66, 0xC0, 31, static_cast<std::uint8_t>(0xFC | length_size_minus_one),
               static_cast<std::uint8_t>(0xE0 | sps.size())};
    for (const Bytes& s : sps) {
        u16(p, static_cast<std::uint32_t>(s.size()));
        append(p, s);
    }
    u8(p, static_cast<std::uint32_t>(pps.size()));
    for (const Bytes& s : pps) {
        u16(p, static_cast<std::uint32_t>(s.size()));
        append(p, s);
    }
    return p;
}

// Samples are written track by track in order; movie computes offsets in that same order.
Bytes build_mp4(const std::vector<Mp4Track>& tracks, bool moov_first) {
    const Bytes head = ftyp();
    Bytes data;
    for (const Mp4Track& t : tracks) {
        for (const Mp4Sample& s : t.samples) {
            append(data, s.bytes);
        }
    }
    // The movie box for samples that start at `data_start`; its size doesn't depend on it.
    auto movie = [&](std::size_t data_start) {
        Bytes moov = mvhd(static_cast<std::uint32_t>(tracks.size() + 1));
        std::size_t at = data_start;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            // Track ids are 1-based. A track's chunk starts at data_start plus the byte sizes of
            // all earlier tracks' samples.
            append(moov, trak(tracks[i], static_cast<std::uint32_t>(i + 1),
                              static_cast<std::uint32_t>(at), false));
            for (const Mp4Sample& s : tracks[i].samples) {
                at += s.bytes.size();
            }
        }
        return box("moov", moov);
    };
    Bytes out = head;
    if (moov_first) {
        // The moov's size doesn't depend on data_start, so movie(0) measures it. Samples then
        // begin after ftyp (24 bytes), the moov and the 8-byte mdat header.
        append(out, movie(head.size() + movie(0).size() + 8));
        append(out, box("mdat", data));
    } else {
        append(out, box("mdat", data));
        // Here the mdat follows ftyp directly, so samples start at 24 + 8 = 32.
        append(out, movie(head.size() + 8));
    }
    return out;
}

Bytes build_fragmented_mp4(const Mp4Track& track, std::size_t per_fragment) {
    Bytes out = ftyp();
    Bytes moov = mvhd(2);
    append(moov, trak(track, 1, 0, true));
    Bytes trex;
    u32(trex, 1);  // track id
    // The trex defaults are description 1 and zero duration, size and flags; each trun gives every
    // value itself.
    u32(trex, 1);  // sample description
    u32(trex, 0);
    u32(trex, 0);
    u32(trex, 0);
    append(moov, box("mvex", full_box("trex", 0, 0, trex)));
    append(out, box("moov", moov));

    std::uint64_t decode_time = 0;
    std::uint32_t sequence = 1;
    // Samples are grouped per_fragment at a time: 7 samples with 3 per fragment give [0,3), [3,6)
    // and [6,7).
    for (std::size_t first = 0; first < track.samples.size(); first += per_fragment) {
        const std::size_t last = std::min(track.samples.size(), first + per_fragment);
        Bytes mfhd;
        u32(mfhd, sequence++);
        Bytes tfhd;
        u32(tfhd, 1);
        Bytes tfdt;
        // The base decode time is the sum of all earlier durations; with 20-tick samples the
        // second fragment starts at 60.
        u64(tfdt, decode_time);
        // trun: data offset, then per sample duration, size, flags and composition offset.
        Bytes trun;
        u32(trun, static_cast<std::uint32_t>(last - first));
        const std::size_t data_offset_at = trun.size();
        u32(trun, 0);
        Bytes data;
        for (std::size_t i = first; i < last; ++i) {
            const Mp4Sample& s = track.samples[i];
            u32(trun, s.duration);
            u32(trun, static_cast<std::uint32_t>(s.bytes.size()));
            // 0x02000000 marks a sample that depends on no other; 0x01010000 marks one that
            // depends on others and is not sync.
            u32(trun, s.sync ? 0x02000000u : 0x01010000u);
            u32(trun, static_cast<std::uint32_t>(s.composition_offset));
            append(data, s.bytes);
            decode_time += s.duration;
        }
        auto make_moof = [&] {
            // The base is the moof, so the trun data offset counts from the moof's first byte.
            Bytes traf = full_box("tfhd", 0, 0x020000, tfhd);  // base is the moof
            append(traf, full_box("tfdt", 1, 0, tfdt));
            // 0xF01: a data offset, and for each sample a duration, a size, flags and a
            // composition offset. Version 1 makes the composition offsets signed.
            append(traf, full_box("trun", 1, 0x000F01, trun));
            return box("moof", [&] {
                Bytes m = full_box("mfhd", 0, 0, mfhd);
                append(m, box("traf", traf));
                return m;
            }());
        };
        // The first moof has a 4-byte placeholder of the same width, so its size is final. Adding
        // the mdat header gives the first sample's offset from the moof's start. make_moof
        // captures trun by reference, so the second call writes the patched value.
        const std::uint32_t offset = static_cast<std::uint32_t>(make_moof().size() + 8);
        for (int b = 0; b < 4; ++b) {
            trun[data_offset_at + b] = static_cast<std::uint8_t>(offset >> (24 - 8 * b));
        }
        append(out, make_moof());
        append(out, box("mdat", data));
    }
    return out;
}

}  // namespace korvanta::test
