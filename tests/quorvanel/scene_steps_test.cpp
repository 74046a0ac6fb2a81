// The tower, picking, the camera and cues, the video screen and the construction's tables.
#include <array>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <korvanta/video/app_clock.h>
#include <korvanta/video/playback.h>

#include "../video/manual_stall_time.h"
#include "app_fixture.h"

namespace quorvanel {
namespace {

using testing::Harness;

// Each position is checked twice: through front_slot_of directly and through animate_tower, so the
// two must agree. Halves round away from zero and negatives wrap into 0..23: -24.5 rounds to -25,
// which wraps to 23, and 0.5 rounds up to 1. NaN lands on slot 0.
TEST(FrontSlot, RoundsWrapsAndSaturates) {
    struct Case {
        double position;
        std::uint64_t slot;
    } cases[] = {
        {23.6, 0}, {-0.4, 0}, {-0.6, 23}, {0.5, 1}, {-24.5, 23}, {47.0, 23},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, 7},    // saturates to 2^63 - 1, which is 7 mod 24
        {-1e300, 16},  // saturates to -2^63, which is 16 mod 24
        {std::numeric_limits<double>::infinity(), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(front_slot_of(c.position, 24), c.slot);
        Harness h;
        h.app->scroll.position = c.position;
        animate_tower(*h.app, 1.0 / 60);
        EXPECT_EQ(h.app->tower.front_slot, c.slot);
        // The front project is the slot modulo 12, so 24 slots hold 12 projects twice; slot 23
        // shows project 11.
        EXPECT_EQ(h.app->tower.front_project, c.slot % 12);
    }
}

// At position 0, discs 5 and 19 sit exactly five slots from the front on either side, and that
// boundary still counts as visible. A shift of 0.0001 pushes one of them past it: -0.0001 hides
// disc 5 and +0.0001 hides disc 19.
TEST(TowerAnimation, VisibleUpToFiveSlotsAway) {
    struct Case {
        double position;
        std::size_t disc;
        bool visible;
    } cases[] = {
        {0.0, 5, true}, {-0.0001, 5, false}, {0.0, 19, true}, {0.0001, 19, false},
        {std::numeric_limits<double>::quiet_NaN(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Harness h;
        h.app->scroll.position = c.position;
        // A zero step sets visibility from the position alone, with nothing eased.
        animate_tower(*h.app, 0);
        EXPECT_EQ(h.app->tower.discs[c.disc].visible, c.visible);
    }
}

TEST(TowerAnimation, TheFrontCartridgeSitsOutInFront) {
    Harness h;
    scene::DiscState& front = h.app->tower.discs[0];
    front.frontness = 1.0;
    animate_tower(*h.app, 0);
    // With frontness 1 and no offset: (0.35 sin 0.32, 0.35 + 0.02 w, 0.35 cos 0.32 - 0.45).
    EXPECT_NEAR(front.position.x, 0.35 * std::sin(0.32), 1e-12);
    EXPECT_NEAR(front.position.z, 0.35 * std::cos(0.32) - 0.45, 1e-12);
    // The tolerance of 0.02 admits the 0.02 w term for any w between -1 and 1.
    EXPECT_NEAR(front.position.y, 0.35, 0.02 + 1e-12);
    // The tower keeps a copy of its front disc's position, which the camera tests below set and
    // read.
    EXPECT_EQ(h.app->tower.front_position, front.position);
    // The camera starts on the tower's axis: the azimuth is 0 and everything stays finite.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(front.orientation[i]));
    }
    // The orientation is a four-component unit quaternion, so its length must stay 1.
    EXPECT_NEAR(glm::length(front.orientation), 1.0, 1e-9);
}

TEST(TowerAnimation, PullOutNeedsFrontnessAboveFourFifths) {
    // Slot 0 at 0.2 from the front keeps its frontness at its goal 1 - 0.2, which is 0.8 exactly;
    // at 0.19 the goal is above 0.8.
    struct Case {
        double position;
        bool pulls;
    } cases[] = {{-0.2, false}, {0.2, false}, {-0.19, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Harness h;
        scene::DiscState& d = h.app->tower.discs[0];
        h.app->scroll.position = c.position;
        // Frontness starts at its goal, 1 − |position|, so the step does not move it and only the
        // pull decision is tested.
        d.frontness = 1.0 - std::abs(c.position);
        d.pull = 0.5;
        animate_tower(*h.app, 0.1);
        // A pulling disc eases toward 1 at rate 3 per second: 0.5 + 0.5 (1 − e^−0.3) ≈ 0.630.
        // Otherwise it decays toward 0 at rate 6: 0.5 e^−0.6 ≈ 0.274.
        const double expected = c.pulls ? 0.5 + 0.5 * (1 - std::exp(-0.3)) : 0.5 * std::exp(-0.6);
        EXPECT_NEAR(d.pull, expected, 1e-12);
    }
}

TEST(TowerAnimation, SpinAndShutterFollowThePull) {
    Harness h;
    scene::DiscState& d = h.app->tower.discs[3];
    d.pull = 1.0;
    d.file_bounds = {0.1, 0.2, 0.3, 0.4};
    h.app->scroll.position = 10;  // far from the front: the pull eases down a little
    animate_tower(*h.app, 0.1);
    // Far from the front the pull decays as above: 1 · e^−0.6 ≈ 0.549.
    const double pull = 1.0 * std::exp(-0.6);
    EXPECT_NEAR(d.pull, pull, 1e-12);
    EXPECT_NEAR(d.spin, (pull * 0.85 + 0.15) * 0.09, 1e-12);
    // The slide is a smoothstep of the pull scaled by -0.13. For pull 0.549 that gives 0.301 ×
    // 1.902 × -0.13 ≈ -0.0745.
    const double slide = pull * pull * (3 - 2 * pull) * -0.13;
    EXPECT_NEAR(d.slide, slide, 1e-12);
    EXPECT_EQ(d.bounds[0], 0.1);
    // Only bounds 1 and 3 move, each by slide / -0.68 ≈ +0.110, so bounds[1] ends near 0.310.
    // Bounds 0 and 2 keep their values.
    EXPECT_NEAR(d.bounds[1], 0.2 + slide / -0.68, 1e-12);
    EXPECT_EQ(d.bounds[2], 0.3);
    EXPECT_NEAR(d.bounds[3], 0.4 + slide / -0.68, 1e-12);
}

TEST(TowerAnimation, TwoCartridgesOfOneSlotMoveAlike) {
    Harness h;
    // Giving disc 7 the slot of disc 2 shows that placement depends only on the slot, not on the
    // index in the array.
    h.app->tower.discs[7].slot = h.app->tower.discs[2].slot;
    animate_tower(*h.app, 0.02);
    EXPECT_EQ(h.app->tower.discs[7].position, h.app->tower.discs[2].position);
    EXPECT_EQ(h.app->tower.discs[7].orientation, h.app->tower.discs[2].orientation);
}

TEST(TowerAnimation, ALookPointBehindTheCameraStaysFinite) {
    Harness h;
    h.frames(30);
    // Put the look point straight behind the view from the cartridge to the camera.
    const scene::DiscState& d = h.app->tower.discs[0];
    // The offset and the flipped orientation below make the direction from the cartridge toward
    // the camera's look point degenerate. The test only asks that the quaternion stays finite.
    h.app->camera.position = d.position + glm::dvec3(0, 0.323, 3.0);
    h.app->camera.orientation = {0, 1, 0, 0};  // looking along +z, away from the cartridge
    animate_tower(*h.app, 0.02);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(h.app->tower.discs[0].orientation[i]));
    }
}

TEST(Picking, TheScreenCentreHitsTheFrontCartridge) {
    Harness h;
    h.frames(120);
    // After 120 frames the pixel (720, 450) is the centre the test name refers to, and it must
    // land on slot 0.
    const Pick centre = pick_disc(*h.app, 720, 450);
    ASSERT_TRUE(centre.hit);
    EXPECT_EQ(h.app->tower.discs[centre.index].slot, 0u);
    EXPECT_FALSE(pick_disc(*h.app, 2, 2).hit);
    // Hiding every disc makes even the centre miss, so pick_disc skips discs that are not visible.
    for (auto& d : h.app->tower.discs) {
        d.visible = false;
    }
    EXPECT_FALSE(pick_disc(*h.app, 720, 450).hit);
}

TEST(Picking, AfterScrollingTheCentreHitsTheNewFront) {
    Harness h;
    h.frames(60);
    h.app->scroll.target = 5;
    // 240 frames give the scroll time to carry position to target 5, so slot 5 becomes the front.
    h.frames(240);
    const Pick centre = pick_disc(*h.app, 720, 450);
    ASSERT_TRUE(centre.hit);
    EXPECT_EQ(h.app->tower.discs[centre.index].slot, 5u);
}

TEST(Selection, TheFrontCartridgeThumpsWithSoundAndOpensOnlyWindowed) {
    struct Case {
        bool sound_on, headless;
        std::size_t thumps, opens;
    } cases[] = {{false, false, 0, 1}, {true, false, 1, 1}, {true, true, 1, 0}, {false, true, 0, 0}};
    for (const Case& c : cases) {
        Harness h;
        h.app->sound_on = c.sound_on;
        h.app->headless = c.headless;
        select_disc(*h.app, 0, h.services);
        EXPECT_EQ(h.sound.messages.size(), c.thumps);
        if (c.thumps) {
            // The thump is a single-float message with the value 2.
            EXPECT_EQ(h.sound.messages[0], std::vector<float>{2.0f});
        }
        EXPECT_EQ(h.opener.urls.size(), c.opens);
    }
    Harness no_link;
    // Without a URL, select_disc does neither, even with sound on.
    no_link.app->scene.discs[0].project.url.reset();
    no_link.app->sound_on = true;
    select_disc(*no_link.app, 0, no_link.services);
    EXPECT_TRUE(no_link.sound.messages.empty());
    EXPECT_TRUE(no_link.opener.urls.empty());
}

TEST(Cues, OnlyWithSoundOnAndOneTickPerFrame) {
    Harness h;
    h.app->scroll.target = 3.4;
    h.app->scroll.position = 3.4;
    send_cues(*h.app, 0, h.sound);
    // With sound off, send_cues pushes nothing, even on a frame where the front project would have
    // changed.
    EXPECT_TRUE(h.sound.messages.empty());

    h.app->sound_on = true;
    h.app->tower.front_project = 3;
    // The front project jumps from 0 to 3 in one frame. That crosses three projects yet yields
    // only one two-float message, ahead of the three-float one.
    send_cues(*h.app, 0, h.sound);  // three projects on in one frame
    ASSERT_EQ(h.sound.messages.size(), 2u);
    EXPECT_EQ(h.sound.messages[0], (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(h.sound.messages[1], (std::vector<float>{0.0f, 0.0f, 1.0f}));

    h.sound.messages.clear();
    h.app->scroll.target = 4.0;
    // The front project stays at 3, so only the three-float message comes. Its middle value is 2 ×
    // (target − position) = 2 × 0.6 = 1.2.
    send_cues(*h.app, 3, h.sound);
    ASSERT_EQ(h.sound.messages.size(), 1u);
    EXPECT_EQ(h.sound.messages[0], (std::vector<float>{0.0f, static_cast<float>(2 * (4.0 - 3.4)), 1.0f}));
}

TEST(CameraMotion, CirclesTheTowerAndClosesAFifthOfTheFocusGap) {
    Harness h;
    h.app->tower.front_position = {0.1, 0.56, 0.2};
    // With a zero step, the camera sits on a circle of radius 4.6 around the axis at x 0, z -0.45,
    // at azimuth 0.32. Its height is camera_height 0.5 plus 0.36, and it looks at (0, 0.5, -0.45).
    move_camera(*h.app, 0);
    const glm::dvec3 eye{4.6 * std::sin(0.32), 0.5 + 0.36, 4.6 * std::cos(0.32) - 0.45};
    EXPECT_NEAR(glm::length(h.app->camera.position - eye), 0.0, 1e-12);
    const glm::dvec3 forward = scene::rotate(h.app->camera.orientation, {0, 0, -1});
    EXPECT_NEAR(glm::length(forward - glm::normalize(glm::dvec3(0, 0.5, -0.45) - eye)), 0, 1e-12);
    const double gap = glm::length(eye - h.app->tower.front_position);
    // The focus distance starts at 4 and moves a fifth of the way to the eye's distance from the
    // front cartridge.
    EXPECT_NEAR(h.app->focus_distance, 4.0 + (gap - 4.0) * 0.2, 1e-12);

    move_camera(*h.app, 0.5);  // the height follows the front cartridge
    // The expected form eases at rate 2 per second (e^−1 over 0.5 s) toward 0.5, so here the
    // height stays at 0.5.
    EXPECT_NEAR(h.app->scroll.camera_height, 0.5 + (0.5 - 0.5) * (1 - std::exp(-1.0)), 1e-12);
}

// The screen's script: frames with their step and the front project, and the state after each.
struct ScreenStep {
    // The label for SCOPED_TRACE.
    const char* what;
    // The step in seconds passed to step_video_screen.
    double s;
    // The front project set before the step.
    std::uint64_t front;
    // The screen state expected after the step.
    ScreenState state;
    // The cover expected after the step, within 1e-12.
    double cover;
    // The total count of clip starts expected so far, not the starts of this step alone.
    std::size_t starts;
};

// Each step sets the front project before stepping, since step_video_screen reads
// tower.front_project to decide what it wants.
void run_screen(Harness& h, std::initializer_list<ScreenStep> steps) {
    for (const ScreenStep& st : steps) {
        SCOPED_TRACE(st.what);
        h.app->tower.front_project = st.front;
        step_video_screen(*h.app, st.s, h.clips);
        EXPECT_EQ(h.app->video_screen.state, st.state);
        EXPECT_NEAR(h.app->video_screen.cover, st.cover, 1e-12);
        EXPECT_EQ(h.clips.started.size(), st.starts);
    }
}

TEST(VideoScreen, TheFirstUpdateStartsTheFrontClipAndFadesInAfterAtMostTwoAndAHalfSeconds) {
    Harness h;
    // The first step, even with zero time, starts the front clip and leaves the screen fully
    // covered while Starting.
    run_screen(h, {{"first update", 0, 0, ScreenState::Starting, 1.0, 1}});
    EXPECT_EQ(h.clips.started[0], h.app->video_screen.clips[0]->data());
    EXPECT_EQ(h.app->video_screen.current, std::optional<std::uint64_t>(0));
    EXPECT_TRUE(h.app->video_screen.first_frame_pending);
    // 80 steps of 0.03125 s reach exactly 2.5 s and stay Starting. The next step crosses the
    // limit.
    for (int i = 0; i < 80; ++i) {  // exactly 2.5 s
        step_video_screen(*h.app, 0.03125, h.clips);
    }
    EXPECT_EQ(h.app->video_screen.state, ScreenState::Starting);
    // The fade-in runs at 2.4 per second, counted from the limit. One step gives 1 − 0.075 =
    // 0.925, and after 0.33125 s the cover is ≈ 0.205. At 0.53125 s the cover would go below zero,
    // so it clamps at 0 and the screen is Idle.
    run_screen(h, {
                      {"past 2.5 s", 0.03125, 0, ScreenState::FadingIn, 1.0 - 2.4 * 0.03125, 1},
                      {"fading in", 0.3, 0, ScreenState::FadingIn, 1.0 - 2.4 * 0.33125, 1},
                      {"faded in", 0.2, 0, ScreenState::Idle, 0.0, 1},
                  });
}

TEST(VideoScreen, SwitchingFadesOutInThreeCappedFramesAndStopsTheOldClip) {
    Harness h;
    step_video_screen(*h.app, 0, h.clips);
    h.app->video_screen.state = ScreenState::Idle;
    h.app->video_screen.cover = 0;
    // From an idle screen the fade-out climbs 0.35 per 0.05 s step, a rate of 7 per second. The
    // third step would reach 1.05, is capped at 1, and only then stops the old clip and starts the
    // new one.
    run_screen(h, {
                      {"switch", 0.05, 4, ScreenState::FadingOut, 0.35, 1},
                      {"second", 0.05, 4, ScreenState::FadingOut, 0.7, 1},
                      {"third", 0.05, 4, ScreenState::Starting, 1.0, 2},
                  });
    EXPECT_EQ(h.clips.shared[0]->stop.load(), 1);
    EXPECT_EQ(h.clips.shared[1]->stop.load(), 0);
    EXPECT_EQ(h.app->video_screen.current, std::optional<std::uint64_t>(4));
}

TEST(VideoScreen, ASecondSwitchRestartsTheFadeAndOnlyTheLastWantedStarts) {
    Harness h;
    step_video_screen(*h.app, 0, h.clips);
    h.app->video_screen.state = ScreenState::FadingIn;
    h.app->video_screen.cover = 0.2;
    // Starting from cover 0.2, two steps reach 0.9. The change of target on the second step does
    // not reset the cover; the clip that finally starts is the last one wanted, project 2, and
    // project 1 is never started.
    run_screen(h, {
                      {"to 1", 0.05, 1, ScreenState::FadingOut, 0.55, 1},
                      {"to 2", 0.05, 2, ScreenState::FadingOut, 0.9, 1},
                      {"reached", 0.05, 2, ScreenState::Starting, 1.0, 2},
                  });
    EXPECT_EQ(h.clips.started[1], h.app->video_screen.clips[2]->data());
}

TEST(VideoScreen, AProjectWithoutAClipKeepsTheOldOne) {
    Harness h;
    // Project 5 has no clip, so switching to it neither fades the screen out nor stops clip 0.
    h.app->video_screen.clips[5].reset();
    step_video_screen(*h.app, 0, h.clips);
    run_screen(h, {{"to 5", 0.05, 5, ScreenState::Starting, 1.0, 1}});
    EXPECT_EQ(h.app->video_screen.wanted, std::optional<std::uint64_t>(0));
    EXPECT_EQ(h.clips.shared[0]->stop.load(), 0);
}

TEST(VideoScreen, AClipThatDoesNotOpenLeavesNoPlaybackAndStopsThePrevious) {
    Harness h;
    step_video_screen(*h.app, 0, h.clips);
    h.clips.fail = true;
    h.app->tower.front_project = 3;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) {
        // Four steps fade the screen out fully and attempt the open; the single line on stderr
        // shows that the failure is reported once.
        step_video_screen(*h.app, 0.05, h.clips);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[quorvanel] the 3 loop doesn't open: no H.264 track\n");
    EXPECT_FALSE(h.app->video_screen.playback);
    // The previous clip is stopped even though the new one failed, and the screen waits in
    // Starting without any playback.
    EXPECT_EQ(h.clips.shared[0]->stop.load(), 1);
    EXPECT_EQ(h.app->video_screen.state, ScreenState::Starting);
}

TEST(VideoScreen, TheFrontLiveCartridgeIsLitByTheVisibleScreen) {
    Harness h;
    step_video_screen(*h.app, 0, h.clips);
    h.app->video_screen.cover = 0.0;
    h.app->video_screen.state = ScreenState::Idle;
    // Ten seconds with the screen uncovered bring disc 0's light to 1.
    for (int i = 0; i < 200; ++i) {
        step_video_screen(*h.app, 0.05, h.clips);
    }
    EXPECT_NEAR(h.app->tower.discs[0].screen_light, 1.0, 1e-6);
    // Disc 12 carries project 0 as well (12 mod 12), but only the front cartridge is lit.
    EXPECT_EQ(h.app->tower.discs[12].screen_light, 0.0);  // same project, not in front
    h.app->video_screen.cover = 1.0;
    for (int i = 0; i < 200; ++i) {
        step_video_screen(*h.app, 0.05, h.clips);
    }
    EXPECT_NEAR(h.app->tower.discs[0].screen_light, 0.0, 1e-6);
}

TEST(VideoScreen, TheHeadlessWaitEndsOnAnError) {
    ClipPlayback p;
    p.shared = std::make_shared<korvanta::VideoShared>();
    p.shared->publish_error("broken");
    const auto start = std::chrono::steady_clock::now();
    // The wait returns on the published error instead of waiting for a picture, which the
    // one-second bound checks.
    wait_first_picture(p);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// One 2 x 2 picture per sample, its luma the sample's first byte; the decode of sample
// `slow_sample` takes `delay` seconds first, as on a machine too busy to give the thread time.
class NumberedDecoder final : public korvanta::VideoDecoder {
public:
    // slow_sample counts decodes from 0, so 3 delays the fourth decoded sample.
    NumberedDecoder(std::size_t slow_sample, double delay) : slow_(slow_sample), delay_(delay) {}
    void decode(const korvanta::VideoSample& sample, korvanta::PictureSink& sink) override {
        // The count is compared before the increment, so the sleep happens exactly once.
        if (decoded_++ == slow_) {
            std::this_thread::sleep_for(std::chrono::duration<double>(delay_));
        }
        // Every picture reuses the same luma_ buffer, filled with the sample's first byte so the
        // shown picture names its sample.
        luma_.fill(sample.bytes[0]);
        sink.take(korvanta::DecodedPicture{.luma = {std::span<const std::uint8_t>(luma_), 2},
                                           .chroma_u = {std::span<const std::uint8_t>(chroma_), 1},
                                           .chroma_v = {std::span<const std::uint8_t>(chroma_), 1},
                                           .pts = sample.pts,
                                           .width = 2,
                                           .height = 2});
    }
    void flush(korvanta::PictureSink&) override {}

private:
    std::size_t slow_;
    double delay_;
    std::size_t decoded_ = 0;
    std::array<std::uint8_t, 4> luma_{};
    std::array<std::uint8_t, 1> chroma_{128};
};

// A capture's frames at 1/60 s on a clip of 30 pictures a second: after each frame's catch-up the
// newest picture is the one due at the frame's time, whether the decoder is quick or takes longer
// over one sample than a capture frame could ever be allowed to wait by the clock.
TEST(CaptureClip, TheCatchUpShowsThePictureOfTheAppsTimeHoweverSlowTheDecoder) {
    korvanta::VideoTrack track;
    // Thirty single-byte samples, one every 1/30 s, each byte equal to its index and each a sync
    // sample.
    for (int i = 0; i < 30; ++i) {
        track.samples.push_back(korvanta::VideoSample{
            .bytes = {static_cast<std::uint8_t>(i)}, .pts = i / 30.0, .sync = 1});
    }
    track.clip_duration = 1.0;
    track.frame_duration = 1.0 / 30;
    // A zero delay and a two-second stall on one sample must give the same pictures.
    for (const double delay : {0.0, 2.0}) {
        SCOPED_TRACE(delay);
        Harness h;
        h.app->capture_run = true;
        // The fifth sample lets the first picture out, so a slow fourth one holds it back.
        auto clock = std::make_shared<korvanta::AppVideoClock>(0.0);
        korvanta::DecodeEnv env{
            .make_decoder = [delay](const korvanta::VideoTrack&)
                -> korvanta::Result<std::unique_ptr<korvanta::VideoDecoder>> {
                return std::unique_ptr<korvanta::VideoDecoder>(
                    std::make_unique<NumberedDecoder>(3, delay));
            },
            .clock = clock};
        auto started = korvanta::start_video(track, env);
        ASSERT_TRUE(static_cast<bool>(started));
        // The VideoShared is held here so the test can read pictures and later see the thread
        // release its share.
        const std::shared_ptr<korvanta::VideoShared> shared = std::move(started).value();
        ClipPlayback playback;
        playback.shared = shared;
        playback.clock = clock;
        h.app->video_screen.playback = std::move(playback);
        h.app->video_screen.current = 0;
        std::uint64_t consumed = 0;
        int shown = -1;
        // Frame f runs at app time f/60. The picture due then is the last i with i/30 ≤ f/60, that
        // is f/2 rounded down; frame 5 at 0.083 s is due picture 2.
        for (int frame = 0; frame < 12; ++frame) {
            h.app->scroll.clock = frame / 60.0;
            catch_up_clip(*h.app);
            // When no new picture arrives, shown keeps the last one, so it must still equal the
            // due picture.
            if (auto picture = korvanta::take_video_frame(*shared, consumed)) {
                shown = picture->luma[0];
                korvanta::return_video_frame(*shared, std::move(*picture));
            }
            int due = -1;
            for (int i = 0; i < 30; ++i) {
                if (i / 30.0 <= frame / 60.0) {
                    due = i;
                }
            }
            EXPECT_EQ(shown, due) << "frame " << frame;
        }
        h.app->video_screen.playback.reset();  // stops the thread, asleep on the app's time
        // This polls up to 500 × 10 ms = 5 s for the decode thread to let go of its share.
        for (int i = 0; i < 500 && shared.use_count() > 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(shared.use_count(), 1);
    }
}

// A clip whose decode thread is held still (as by a debugger) calls nothing on its clock: the
// capture waits for it the whole window of real time and no less, then goes on with one line and
// marks the screen, so that the capture ends as not the one asked for.
TEST(CaptureClip, AClipThatStopsIsGivenUpOnAfterTheWindowAndMarksTheScreen) {
    Harness h;
    h.app->capture_run = true;
    // The manual time lets the test advance the clock's real time by hand and observe each wait
    // made on it.
    auto real = std::make_shared<korvanta::test::ManualStallTime>();
    ClipPlayback playback;
    playback.shared = std::make_shared<korvanta::VideoShared>();
    playback.clock = std::make_shared<korvanta::AppVideoClock>(0.0, real);
    h.app->video_screen.playback = std::move(playback);
    h.app->video_screen.current = 2;
    // App time 0.5 is what the clip must reach; its VideoShared has no decode thread, so it never
    // does.
    h.app->scroll.clock = 0.5;
    ::testing::internal::CaptureStderr();
    auto caught_up = std::async(std::launch::async, [&] {
        catch_up_clip(*h.app);
        return h.app->video_screen.clip_given_up;
    });
    // The first wait shows that catch_up_clip is blocked on real time.
    ASSERT_TRUE(real->await_wait(1, caught_up));
    real->pass(CLIP_STALL_SECONDS - 0.5);
    // Half a second short of the window, catch_up_clip must still be waiting: a second wait is
    // seen, not a result.
    ASSERT_TRUE(real->await_wait(2, caught_up)) << "gave up before the window had passed";
    real->pass(0.5);
    // The last half second completes the window, and the catch-up returns with clip_given_up set.
    EXPECT_TRUE(caught_up.get());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[quorvanel] the 2 loop made no progress for 30 s: the capture goes on without it\n");
}

TEST(CapturePacing, TheUpdateKeepsBehindTheAppClock) {
    Harness h;
    h.app->capture_run = true;
    const auto start = std::chrono::steady_clock::now();
    // Four steps of 0.05 s take the app clock to 0.2. Each frame waits until real time reaches
    // that clock, so the run takes at least 200 ms.
    h.frames(4, 0.05f);
    // The first frame sets the base; each waits for the app clock including its own step.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_NEAR(h.app->scroll.clock, 0.2, 1e-9);
}

TEST(Construction, CaptureFlagIsAnyCaptureBeforeTheLastArgument) {
    struct Case {
        std::vector<std::string> args;
        bool capture;
    } cases[] = {
        {{"quorvanel", "--capture"}, false},
        {{"quorvanel", "--capture", ""}, true},
        {{"quorvanel", "--capture", "out.png", "--at", "3"}, true},
        {{"quorvanel", "--bench", "--capture"}, false},
        {{"quorvanel", "--capture=out.png", "x"}, false},
        {{"quorvanel", "--Capture", "x"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        // --capture counts only when some argument follows it, even an empty one;
        // --capture=out.png and --Capture do not count.
        EXPECT_EQ(is_capture_run(c.args), c.capture) << c.args.size();
    }
}

TEST(Construction, TheFirstCartridgeOfAProjectDecidesItsClip) {
    scene::Scene s = scene::Scene::load(korvanta::embedded_asset("scene/scene.json"));
    // The table goes by each project's first cartridge: index 3 loses its clip even though slot
    // 15, project 3 again, still has a video.
    s.discs[3].project.video.reset();  // index 3's first cartridge; slot 15 still has one
    s.discs[5].project.slug = "not-embedded";
    // A project whose slug names no embedded asset gets no clip either.
    const auto clips = clip_table(s, &korvanta::find_asset);
    EXPECT_FALSE(clips[3]);
    EXPECT_FALSE(clips[5]);
    EXPECT_TRUE(clips[4]);
    // The table entry points at the embedded asset's own bytes: the data pointers match.
    EXPECT_EQ(clips[0]->data(), korvanta::find_asset("videos/tidal-atlas.mp4")->data());
}

TEST(Construction, QualityBoundsFromTheScaleAndOnlyWindowed) {
    struct Case {
        float scale, lo, hi;
    } cases[] = {{1, 1, 1}, {2, 1, 2}, {0.5f, 0.5f, 0.5f}, {3, 1, 2}};
    for (const Case& c : cases) {
        korvanta::FrameSize size = testing::test_size();
        size.scale = c.scale;
        auto app = testing::embedded_app({.size = size, .windowed = true});
        EXPECT_EQ(app->quality.min_scale, c.lo);
        EXPECT_EQ(app->quality.max_scale, c.hi);
        EXPECT_EQ(app->quality.render_scale, c.hi);
        EXPECT_TRUE(app->quality.enabled);
    }
    // Without a window, quality adjustment stays off.
    EXPECT_FALSE(testing::embedded_app({.size = testing::test_size()})->quality.enabled);
}

TEST(Construction, StartsWithSlotZeroInFrontAndTheInitialCamera) {
    auto app = testing::embedded_app({.size = testing::test_size(900, 1440)});
    EXPECT_EQ(app->tower.front_slot, 0u);
    // The camera starts at the origin with the identity quaternion, w last, until move_camera
    // places it.
    EXPECT_EQ(app->camera.position, glm::dvec3(0.0));
    EXPECT_EQ(app->camera.orientation, glm::dvec4(0, 0, 0, 1));
    EXPECT_EQ(app->camera.fov, 34.0);  // taller than wide
    // The aspect is divided in float and then widened, so the expectation does the same to match
    // exactly.
    EXPECT_EQ(app->camera.aspect, static_cast<double>(900.0f / 1440.0f));
    EXPECT_EQ(app->scroll.camera_height, 0.5);
    // The screen starts fully covered and idle, before the first update starts a clip.
    EXPECT_EQ(app->video_screen.cover, 1.0);
    EXPECT_EQ(app->video_screen.state, ScreenState::Idle);
}

}  // namespace
}  // namespace quorvanel
