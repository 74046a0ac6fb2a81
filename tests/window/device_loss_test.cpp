/*
 * Drives a WindowRunner with hand-made window events: Resume brings up the runner, its GPU and its
 * presenter, and each RedrawRequested runs one frame. The first test forces the GPU device lost
 * mid-run and checks, from stderr and the runner's state, that a new device is built and frames
 * then run without errors. The second sets the app's cursor request and the overlay's hover
 * directly, applies them and reads back the cursor the window was given. Both share one window
 * shell per process.
 */
#include <korvanta/window/window_runner.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <korvanta/window/sdl_window.h>

namespace korvanta {
namespace {

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Only these fields are set; the rest keep RunnerConfig's defaults.
RunnerConfig window_config() {
    RunnerConfig config;
    config.title = "device-loss test";
    config.window_size = {320, 200};
    config.max_render_scale = 2.0f;
    config.background_color = {23 / 255.0f, 21 / 255.0f, 21 / 255.0f, 1};
    return config;
}

// Each redraw request runs one frame of the runner.
void frames(WindowRunner& runner, int n) {
    for (int i = 0; i < n; ++i) {
        runner.handle_event({.kind = WindowEvent::Kind::RedrawRequested});
    }
}

// The shell can be brought up once per process; every test here shares it.
bool shell_ready() {
    // A function-local static: init_window_shell runs on the first call only, and every later test
    // gets that same result, a failure included.
    static const bool ready = init_window_shell().ok();
    return ready;
}

RunOptions quiet_options() {
    RunOptions options;
    options.reduced_motion = true;  // no watcher thread in a test
    return options;
}

// Needs a display: run under with_xvfb.sh.
TEST(WindowDeviceLoss, RebuildsTheDeviceTheSurfaceAndGoesOnPresenting) {
    ASSERT_TRUE(shell_ready());
    WindowRunner runner(window_config(), quiet_options(), std::chrono::steady_clock::now());
    // Resume comes first: runner() and the presenter exist only after it, as the asserts check.
    runner.handle_event({.kind = WindowEvent::Kind::Resume});
    ASSERT_TRUE(runner.runner());
    ASSERT_TRUE(runner.has_presenter());
    frames(runner, 3);
    EXPECT_TRUE(runner.runner()->rendered);

    // The raw handle is kept only to compare against the device after the rebuild.
    WGPUDevice old_device = runner.runner()->gpu.device.get();
    // Capture starts before the forced loss so that both the loss report and the rebuild message
    // land in it.
    CaptureStderr();
    wgpuDeviceForceLoss(old_device, WGPUDeviceLostReason_Unknown,
                        gpu::view_of("test: the driver went away"));
    // The loss is taken up during these frames; the messages are read only after them.
    frames(runner, 3);
    const std::string err = GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("[korvanta-native] the GPU was lost: test: the driver went away"));
    EXPECT_THAT(err, HasSubstr("[korvanta-native] rebuilding the GPU device, the surface and the app\n"));
    EXPECT_TRUE(runner.has_presenter());
    // The rebuilt context starts with its lost flag cleared.
    EXPECT_FALSE(runner.runner()->gpu.lost->load());
    EXPECT_NE(runner.runner()->gpu.device.get(), old_device);

    // The new device presents: frames run without errors.
    CaptureStderr();
    // update_count should rise by exactly one per redraw, so three frames on the new device give
    // before + 3.
    const std::uint64_t before = runner.runner()->update_count;
    frames(runner, 3);
    EXPECT_EQ(runner.runner()->update_count, before + 3);
    // An empty capture means the new device printed nothing at all while presenting.
    EXPECT_EQ(GetCapturedStderr(), "");
}

// The pointing hand over a chrome element, whatever the app asked for, unless it hid the cursor.
TEST(WindowCursor, TheChromesHoverShowsThePointingHand) {
    ASSERT_TRUE(shell_ready());
    WindowRunner runner(window_config(), quiet_options(), std::chrono::steady_clock::now());
    runner.handle_event({.kind = WindowEvent::Kind::Resume});
    ASSERT_TRUE(runner.runner() && runner.runner()->overlay);
    Runner& r = *runner.runner();
    // Each case gives the app's cursor request, whether the pointer is over a chrome element, and
    // the shape and hidden state expected back.
    const struct {
        const char* what;
        CursorCode request;
        bool hovered;
        CursorShape shape;
        bool hidden;
    } cases[] = {
        {"grab", CursorCode::Grab, false, CursorShape::Grab, false},
        {"grab over the chrome", CursorCode::Grab, true, CursorShape::Pointer, false},
        {"crosshair over the chrome", CursorCode::Crosshair, true, CursorShape::Pointer, false},
        {"hidden over the chrome", CursorCode::Hidden, true, CursorShape::Default, true},
        {"grab again", CursorCode::Grab, false, CursorShape::Grab, false},
    };
    // The cases run in order on one runner, so the last one checks that Grab returns once the
    // hover has ended.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.cursor_request = c.request;
        // SOUND_BUTTON_ID stands for a hovered chrome element; nullopt means nothing of the chrome
        // is hovered.
        r.overlay->hovered = c.hovered ? std::optional<std::int32_t>(SOUND_BUTTON_ID) : std::nullopt;
        runner.apply_window_requests();
        EXPECT_EQ(runner.applied_cursor(), c.shape);
        EXPECT_EQ(runner.applied_cursor_hidden(), c.hidden);
    }
}

}  // namespace
}  // namespace korvanta
