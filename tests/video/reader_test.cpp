// The clip reader over small MP4 files built box by box.
#include <korvanta/video/track.h>

#include <gtest/gtest.h>

#include "mp4_builder.h"

namespace korvanta {
namespace {

using test::Bytes;
using test::Mp4Sample;
using test::Mp4Track;

const Bytes SPS = {0x67, 66, 0xC0, 31, 0x8C};
const Bytes PPS = {0x68, 0xCE, 0x3C, 0x80};

Mp4Track video_track(std::size_t samples) {
    Mp4Track t;
    t.avcc = test::avcc_payload(3, {SPS}, {PPS});
    for (std::size_t i = 0; i < samples; ++i) {
        t.samples.push_back(Mp4Sample{.bytes = {0, 0, 0, 2, 0x65, static_cast<std::uint8_t>(i)},
                                      .duration = 20,
                                      .sync = i % 3 == 0});
    }
    t.duration = 20 * samples;
    return t;
}

TEST(OpenVideo, ReadsTheTrackAndEverySample) {
    Mp4Track t = video_track(4);
    t.timescale = 600;
    t.duration = 50;  // 83333.33 microseconds, of which the whole ones count
    const Bytes file = test::build_mp4({t});
    auto track = open_video(file);
    ASSERT_TRUE(track.ok()) << track.error();
    EXPECT_EQ(track->sps, std::vector<Bytes>{SPS});
    EXPECT_EQ(track->pps, std::vector<Bytes>{PPS});
    EXPECT_EQ(track->nal_length_size, 4u);
    EXPECT_EQ(track->width, 64);
    EXPECT_EQ(track->height, 48);
    EXPECT_DOUBLE_EQ(track->clip_duration, 0.083333);
    EXPECT_DOUBLE_EQ(track->frame_duration, 0.083333 / 4);
    ASSERT_EQ(track->samples.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(track->samples[i].bytes, t.samples[i].bytes);
        EXPECT_DOUBLE_EQ(track->samples[i].pts, 20.0 * i / 600.0);
        EXPECT_EQ(track->samples[i].sync, i % 3 == 0 ? 1 : 0);
    }
}

TEST(OpenVideo, LengthSizeComesFromTheRecord) {
    const std::pair<unsigned, unsigned> cases[] = {{0, 1}, {1, 2}, {3, 4}};
    for (auto [minus_one, size] : cases) {
        Mp4Track t = video_track(1);
        t.avcc = test::avcc_payload(minus_one, {SPS, SPS}, {PPS});
        auto track = open_video(test::build_mp4({t}));
        ASSERT_TRUE(track.ok()) << track.error();
        EXPECT_EQ(track->nal_length_size, size);
        EXPECT_EQ(track->sps.size(), 2u);
    }
}

TEST(OpenVideo, CompositionOffsetsMayMakeTimesNegative) {
    Mp4Track t = video_track(3);
    t.ctts = true;
    t.samples[0].composition_offset = -150;  // decode time 0
    t.samples[1].composition_offset = 40;    // decode time 20
    t.samples[2].composition_offset = -10;   // decode time 40
    auto track = open_video(test::build_mp4({t}));
    ASSERT_TRUE(track.ok()) << track.error();
    ASSERT_EQ(track->samples.size(), 3u);
    EXPECT_DOUBLE_EQ(track->samples[0].pts, -150.0 / 600);
    EXPECT_DOUBLE_EQ(track->samples[1].pts, 60.0 / 600);
    EXPECT_DOUBLE_EQ(track->samples[2].pts, 30.0 / 600);
}

TEST(OpenVideo, DegenerateCountsAndDurations) {
    {
        Mp4Track t = video_track(0);
        t.duration = 600;
        auto track = open_video(test::build_mp4({t}));
        ASSERT_TRUE(track.ok()) << track.error();
        EXPECT_TRUE(track->samples.empty());
        EXPECT_DOUBLE_EQ(track->frame_duration, 1.0 / 30);
    }
    {
        Mp4Track t = video_track(3);
        t.duration = 0;
        auto track = open_video(test::build_mp4({t}));
        ASSERT_TRUE(track.ok()) << track.error();
        EXPECT_EQ(track->clip_duration, 0.0);
        EXPECT_DOUBLE_EQ(track->frame_duration, 1.0 / 30);
    }
    {
        // A timescale of 0 counts sample times in whole ticks.
        Mp4Track t = video_track(3);
        t.timescale = 0;
        auto track = open_video(test::build_mp4({t}));
        ASSERT_TRUE(track.ok()) << track.error();
        ASSERT_EQ(track->samples.size(), 3u);
        EXPECT_DOUBLE_EQ(track->samples[2].pts, 40.0);
    }
}

TEST(OpenVideo, SkipsTracksThatAreNotVideo) {
    Mp4Track sound;
    sound.video = false;
    sound.timescale = 8000;
    sound.samples = {Mp4Sample{.bytes = Bytes(64, 0x11), .duration = 32},
                     Mp4Sample{.bytes = Bytes(64, 0x22), .duration = 32}};
    sound.duration = 64;
    const Mp4Track video = video_track(5);
    auto track = open_video(test::build_mp4({sound, video}));
    ASSERT_TRUE(track.ok()) << track.error();
    ASSERT_EQ(track->samples.size(), 5u);
    EXPECT_EQ(track->samples[4].bytes, video.samples[4].bytes);

    auto none = open_video(test::build_mp4({sound}));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "no H.264 track");
}

TEST(OpenVideo, DamagedFilesGiveTheReadersText) {
    const Bytes file = test::build_mp4({video_track(4)});
    // The movie box is last: cut inside it.
    const Bytes cut(file.begin(), file.end() - 40);
    auto track = open_video(cut);
    ASSERT_FALSE(track.ok());
    EXPECT_FALSE(track.error().empty());

    auto garbage = open_video(Bytes(300, 0x5A));
    ASSERT_FALSE(garbage.ok());
    EXPECT_FALSE(garbage.error().empty());

    auto empty = open_video({});
    EXPECT_FALSE(empty.ok());
}

// With the movie box first, cutting the file's end cuts the last samples: a sample that can't be
// read whole is an error, and no shorter track comes back.
TEST(OpenVideo, AClipCutShortIsAnError) {
    Mp4Track t = video_track(4);
    t.samples[3].bytes = Bytes(18, 0x41);
    const Bytes file = test::build_mp4({t}, true);
    {
        auto whole = open_video(file);
        ASSERT_TRUE(whole.ok()) << whole.error();
        ASSERT_EQ(whole->samples.size(), 4u);
        EXPECT_EQ(whole->samples[3].bytes, t.samples[3].bytes);
    }
    for (std::size_t cut : {13u, 17u, 1u, 18u, 24u}) {
        SCOPED_TRACE(cut);
        auto track = open_video(Bytes(file.begin(), file.end() - static_cast<long>(cut)));
        ASSERT_FALSE(track.ok()) << track->samples.size() << " samples";
        EXPECT_FALSE(track.error().empty());
    }
}

// The clip's duration is the media header's, even when it runs past the samples' own durations.
TEST(OpenVideo, TheClipDurationIsTheMediaHeaders) {
    const struct {
        std::uint32_t timescale;
        std::uint64_t duration;
        double seconds;
    } cases[] = {
        {600, 600, 1.0},     // samples: 4 x 20 ticks, 0.1333 s
        {600, 1500, 2.5},
        {600, 50, 0.083333},  // shorter than the samples
        {90000, 1000000, 11.111111},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        Mp4Track t = video_track(4);
        t.timescale = c.timescale;
        t.duration = c.duration;
        for (bool moov_first : {false, true}) {
            auto track = open_video(test::build_mp4({t}, moov_first));
            ASSERT_TRUE(track.ok()) << track.error();
            EXPECT_DOUBLE_EQ(track->clip_duration, c.seconds);
            EXPECT_DOUBLE_EQ(track->frame_duration, c.seconds / 4);
        }
    }
}

// A media header too short for its samples gives frames closer together than any video's (more
// than 2,000 a second); the loop of such a clip would publish pictures as fast as they decode, so
// it is refused. A duration of 0 leaves the frames 1/30 s apart, and opens.
TEST(OpenVideo, AFrameDurationNoVideoHasIsRefused) {
    const struct {
        std::size_t samples;
        std::uint32_t timescale;
        std::uint64_t duration;
        bool opens;
    } cases[] = {
        {1000, 1'000'000, 1, false},  // 1 microsecond over 1,000 samples: 1 ns each
        {4, 600, 1, false},           // 1,666 microseconds: 416.5 each
        {4, 1000, 2, true},           // 0.5 ms each
        {4, 600, 80, true},           // 1/30 s each
        {1000, 1'000'000, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples over " << c.duration << " of "
                                        << c.timescale);
        Mp4Track t = video_track(c.samples);
        t.timescale = c.timescale;
        t.duration = c.duration;
        auto track = open_video(test::build_mp4({t}));
        ASSERT_EQ(track.ok(), c.opens) << (track.ok() ? "" : track.error());
        if (!track.ok()) {
            EXPECT_NE(track.error().find("no video is that fast"), std::string::npos)
                << track.error();
        }
    }
}

TEST(OpenVideo, ACountThatTheFileCannotHoldIsNotTrusted) {
    Mp4Track t = video_track(2);
    t.claimed_count = 0x7FFFFFF0;
    auto track = open_video(test::build_mp4({t}));
    // The reader either rejects the table or reads what is there; it never reserves for the claim.
    if (track.ok()) {
        EXPECT_LE(track->samples.size(), 2u);
        EXPECT_LE(track->samples.capacity(), 1024u);
    }
}

TEST(OpenVideo, ReadsFragmentedFiles) {
    Mp4Track t = video_track(7);
    t.samples[3].composition_offset = 10;
    const Bytes file = test::build_fragmented_mp4(t, 3);
    auto track = open_video(file);
    ASSERT_TRUE(track.ok()) << track.error();
    ASSERT_EQ(track->samples.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(track->samples[i].bytes, t.samples[i].bytes) << i;
        EXPECT_EQ(track->samples[i].sync, i % 3 == 0 ? 1 : 0) << i;
    }
    EXPECT_DOUBLE_EQ(track->samples[3].pts, (60.0 + 10.0) / 600);
    EXPECT_DOUBLE_EQ(track->samples[6].pts, 120.0 / 600);
}

}  // namespace
}  // namespace korvanta
