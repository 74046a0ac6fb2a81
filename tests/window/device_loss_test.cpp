#include <korvanta/window/window_runner.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <korvanta/window/sdl_window.h>

namespace korvanta {
namespace {

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

RunnerConfig window_config() {
    RunnerConfig config;
    config.title = "device-loss test";
    config.window_size = {320, 200};
    config.max_render_scale = 2.0f;
    config.background_color = {23 / 255.0f, 21 / 255.0f, 21 / 255.0f, 1};
    return config;
}

void frames(WindowRunner& runner, int n) {
    for (int i = 0; i < n; ++i) {
        runner.handle_event({.kind = WindowEvent::Kind::RedrawRequested});
    }
}

// Needs a display: run under with_xvfb.sh.
TEST(WindowDeviceLoss, RebuildsTheDeviceTheSurfaceAndGoesOnPresenting) {
    ASSERT_TRUE(init_window_shell());
    RunOptions options;
    options.reduced_motion = true;  // no watcher thread in a test
    WindowRunner runner(window_config(), options, std::chrono::steady_clock::now());
    runner.handle_event({.kind = WindowEvent::Kind::Resume});
    ASSERT_TRUE(runner.runner());
    ASSERT_TRUE(runner.has_presenter());
    frames(runner, 3);
    EXPECT_TRUE(runner.runner()->rendered);

    WGPUDevice old_device = runner.runner()->gpu.device.get();
    CaptureStderr();
    wgpuDeviceForceLoss(old_device, WGPUDeviceLostReason_Unknown,
                        gpu::view_of("test: the driver went away"));
    frames(runner, 3);
    const std::string err = GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("[korvanta-native] the GPU was lost: test: the driver went away"));
    EXPECT_THAT(err, HasSubstr("[korvanta-native] rebuilding the GPU device, the surface and the app\n"));
    EXPECT_TRUE(runner.has_presenter());
    EXPECT_FALSE(runner.runner()->gpu.lost->load());
    EXPECT_NE(runner.runner()->gpu.device.get(), old_device);

    // The new device presents: frames run without errors.
    CaptureStderr();
    const std::uint64_t before = runner.runner()->update_count;
    frames(runner, 3);
    EXPECT_EQ(runner.runner()->update_count, before + 3);
    EXPECT_EQ(GetCapturedStderr(), "");
}

}  // namespace
}  // namespace korvanta
