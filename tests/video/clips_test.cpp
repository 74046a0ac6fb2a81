// The committed clips as the program reads them, and the tool that makes them.
#include <korvanta/assets.h>
#include <korvanta/video/colour.h>
#include <korvanta/video/playback.h>
#include <korvanta/video/software.h>
#include <korvanta/video/track.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <cmath>
#include <thread>

#include "clips.h"

namespace korvanta {
namespace {

struct ClipCase {
    const char* slug;
    VideoColour colour;  // the description each clip was made with
};

// Most BT.709 limited; one BT.601, one full range, one without a description.
const ClipCase CLIPS[] = {
    {"tidal-atlas", {0, 1}},   {"paper-moons", {0, 1}},   {"signal-garden", {0, 0}},
    {"low-orbit", {0, 1}},     {"glass-harbor", {0, 1}},  {"night-bloom", {1, 1}},
    {"kinetic-type", {0, 1}},  {"field-notes", {0, 1}},   {"echo-chamber", {0, 1}},
    {"north-light", {0, 2}},   {"soft-machines", {0, 1}}, {"prism-run", {0, 1}},
};

Bytes clip_bytes(std::string_view slug) {
    const auto bytes = find_asset("videos/" + std::string(slug) + ".mp4");
    KORVANTA_CHECK(bytes.has_value(), "a clip is not embedded");
    return *bytes;
}

class CountingSink final : public PictureSink {
public:
    void take(const DecodedPicture& p) override {
        if (p.width != 768 || p.height != 432) {
            ++wrong_size;
        }
        times.push_back(p.pts);
    }
    std::vector<double> times;
    int wrong_size = 0;
};

class Clip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clip, OpensAndDecodesEveryFrame) {
    const ClipCase& c = GetParam();
    auto track = open_video(clip_bytes(c.slug));
    ASSERT_TRUE(track.ok()) << track.error();
    EXPECT_EQ(track->width, 768);
    EXPECT_EQ(track->height, 432);
    ASSERT_EQ(track->sps.size(), 1u);
    ASSERT_EQ(track->pps.size(), 1u);
    // Constrained Baseline: profile 66 with constraint_set1.
    EXPECT_EQ(track->sps[0][1], 66);
    EXPECT_TRUE(track->sps[0][2] & 0x40);
    EXPECT_EQ(read_video_colour(std::span<const std::uint8_t>(track->sps[0])), c.colour);

    // 6 to 8 seconds at 30 frames a second, every frame a sample.
    const std::size_t count = track->samples.size();
    EXPECT_GE(count, 180u);
    EXPECT_LE(count, 240u);
    EXPECT_EQ(static_cast<double>(count), std::round(track->clip_duration * 30));
    EXPECT_NEAR(track->frame_duration, 1.0 / 30, 1e-9);
    std::size_t since_sync = 0;
    ASSERT_EQ(track->samples[0].sync, 1);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_NEAR(track->samples[i].pts, static_cast<double>(i) / 30, 1e-9) << i;
        since_sync = track->samples[i].sync ? 0 : since_sync + 1;
        EXPECT_LT(since_sync, 60u) << "more than 2 s without a sync sample at " << i;
    }

    auto decoder = SoftwareDecoder::create(*track);
    ASSERT_TRUE(decoder.ok()) << decoder.error();
    CountingSink sink;
    for (const VideoSample& sample : track->samples) {
        (*decoder)->decode(sample, sink);
    }
    (*decoder)->flush(sink);
    ASSERT_EQ(sink.times.size(), count);
    EXPECT_EQ(sink.wrong_size, 0);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_NEAR(sink.times[i], static_cast<double>(i) / 30, 1e-9) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Committed, Clip, ::testing::ValuesIn(CLIPS),
                         [](const auto& info) {
                             std::string name = info.param.slug;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Each picture with a fingerprint of its luma, as it came out.
class FingerprintSink final : public PictureSink {
public:
    void take(const DecodedPicture& p) override {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t r = 0; r < p.height; ++r) {
            for (std::uint32_t c = 0; c < p.width; ++c) {
                h = (h ^ p.luma.bytes[r * static_cast<std::size_t>(p.luma.stride) + c]) *
                    1099511628211ull;
            }
        }
        pictures.push_back({h, p.pts});
    }
    std::vector<std::pair<std::uint64_t, double>> pictures;
};

std::vector<std::pair<std::uint64_t, double>> decode_all(const VideoTrack& track) {
    auto decoder = SoftwareDecoder::create(track);
    KORVANTA_CHECK(decoder.ok(), "no decoder");
    FingerprintSink sink;
    for (const VideoSample& sample : track.samples) {
        (*decoder)->decode(sample, sink);
    }
    (*decoder)->flush(sink);
    return sink.pictures;
}

// A bit flipped in one sample spoils that picture (and what refers to it) but must not move the
// times of the others: every picture that comes out equal to a picture of the clean clip keeps
// that picture's time.
TEST(Clips, ADamagedSampleShiftsNoOtherPicturesTime) {
    auto clean = open_video(clip_bytes("echo-chamber"));
    ASSERT_TRUE(clean.ok());
    std::multimap<std::uint64_t, double> times;
    for (const auto& [hash, pts] : decode_all(*clean)) {
        times.emplace(hash, pts);
    }
    ASSERT_EQ(times.size(), clean->samples.size());

    // Inside the slice data of sample 30 (of a sync sample every 30): OpenH264 refuses the
    // sample, and the pictures that refer to it, until the next sync sample.
    VideoTrack damaged = *clean;
    ASSERT_EQ(damaged.samples[30].sync, 0);
    damaged.samples[30].bytes[damaged.samples[30].bytes.size() / 2] ^= 0x10;
    const auto pictures = decode_all(damaged);
    ASSERT_LT(pictures.size(), clean->samples.size());  // the damage showed
    std::size_t matched = 0;
    for (const auto& [hash, pts] : pictures) {
        auto [first, last] = times.equal_range(hash);
        if (first == last) {
            continue;  // a spoilt picture
        }
        ++matched;
        bool found = false;
        for (auto it = first; it != last; ++it) {
            found = found || std::abs(it->second - pts) < 1e-9;
        }
        EXPECT_TRUE(found) << "a picture of the clean clip at " << first->second
                           << " s came out at " << pts << " s";
    }
    // Everything but the one second from the damaged sample to the next sync sample.
    EXPECT_GE(matched, clean->samples.size() - 30);
}

TEST(Clips, TogetherStayUnderTwentyMegabytes) {
    std::size_t total = 0;
    for (const ClipCase& c : CLIPS) {
        total += clip_bytes(c.slug).size();
    }
    EXPECT_LT(total, 20u * 1000 * 1000);
}

TEST(Clips, PlayOnTheirThreadWithTheRealDecoder) {
    auto track = open_video(clip_bytes("echo-chamber"));
    ASSERT_TRUE(track.ok());
    auto shared = start_video(std::move(*track), software_decode_env());
    ASSERT_TRUE(shared.ok()) << shared.error();
    std::uint64_t consumed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::optional<VideoFrame> last;
    while (consumed < 4 && std::chrono::steady_clock::now() < deadline) {
        if (auto frame = take_video_frame(**shared, consumed)) {
            if (last) {
                return_video_frame(**shared, std::move(*last));
            }
            last = std::move(frame);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    (*shared)->stop.store(1);
    ASSERT_TRUE(last);
    EXPECT_GE(last->sequence, 4u);
    EXPECT_EQ(last->luma.size(), 768u * 432);
    EXPECT_EQ(last->chroma.size(), 768u * 216);
    EXPECT_FALSE((*shared)->has_error());
}

// The tool's small mode: every design, a few frames at a small size.
TEST(MakeClips, SmallClipsAreValidAndReproducible) {
    auto font = typeset::Font::open(embedded_asset("fonts/Inter.ttf"), 650);
    ASSERT_TRUE(font.ok());
    const clips::ClipSize small{.width = 128, .height = 72, .frames = 4};
    for (const clips::ClipSpec& spec : clips::clip_specs()) {
        auto first = clips::make_clip(spec, *font, small);
        auto second = clips::make_clip(spec, *font, small);
        ASSERT_TRUE(first.ok()) << spec.slug << ": " << first.error();
        ASSERT_TRUE(second.ok());
        EXPECT_EQ(*first, *second) << spec.slug << " differs between runs";
        auto track = open_video(*first);
        ASSERT_TRUE(track.ok()) << spec.slug << ": " << track.error();
        EXPECT_EQ(track->width, 128);
        EXPECT_EQ(track->height, 72);
        ASSERT_EQ(track->samples.size(), 4u);
        EXPECT_EQ(track->samples[0].sync, 1);
        EXPECT_EQ(read_video_colour(std::span<const std::uint8_t>(track->sps.at(0))),
                  CLIPS[spec.index].colour)
            << spec.slug;
        EXPECT_EQ(spec.slug, CLIPS[spec.index].slug);
    }
}

}  // namespace
}  // namespace korvanta
