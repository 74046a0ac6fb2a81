// The runner's overlay steps: the start-up cover, the chrome's reveal after the first rendered
// frame, and the chrome drawn over the frame.
#include <korvanta/runner.h>

#include <gtest/gtest.h>

#include <korvanta/assets.h>

#include "../gpu/gpu_fixture.h"
#include "../overlay/overlay_fixture.h"
#include "app_config.h"

namespace korvanta {
namespace {

RunOptions quiet_options() {
    RunOptions options;
    options.reduced_motion = true;  // no watcher thread in a test
    return options;
}

TEST(RunnerOverlay, TheCoverFadesAndTheChromeRevealsAfterTheFirstFrame) {
    RunnerConfig config = quorvanel::make_runner_config(embedded_asset("fonts/Inter.ttf"));
    config.background_color = {0.2f, 0.4f, 0.6f, 1};
    constexpr std::uint32_t W = 320, H = 120;
    Runner r = Runner::start(config, quiet_options(), gpu::testing::make_context(),
                             FrameSize::make(W, H, 1, config), true);
    ASSERT_TRUE(r.overlay && r.overlay->chrome);
    gpu::OffscreenTarget target(gpu::testing::make_texture(r.gpu, W, H, r.gpu.format),
                                gpu::GpuTextureView());

    r.update(0, 0);
    // The first instance is the cover over the whole window, opaque.
    ASSERT_FALSE(r.overlay->instances.empty());
    const ChromeInstance& cover = r.overlay->instances[0];
    EXPECT_EQ(cover.rect, (std::array<float, 4>{0, 0, W, H}));
    EXPECT_EQ(cover.color, (std::array<float, 4>{0.2f, 0.4f, 0.6f, 1}));
    EXPECT_FLOAT_EQ(r.overlay->opacity, 0.01f) << "the chrome waits at its start opacity";
    r.render(target);
    EXPECT_EQ(r.overlay->chrome->fade.state, Reveal::Pending);

    r.update(0.5, 0.5f);  // sees the rendered frame: both fades start now, reduced to 0.3 s
    EXPECT_TRUE(r.reveal_started);
    EXPECT_EQ(r.cover.state, Reveal::Running);
    EXPECT_EQ(r.overlay->chrome->fade.state, Reveal::Running);
    EXPECT_FLOAT_EQ(r.overlay->chrome->fade.duration, 0.3f);
    r.render(target);

    r.update(2.0, 1.5f);  // both have run
    EXPECT_FLOAT_EQ(r.overlay->opacity, 1);
    EXPECT_NE(r.overlay->instances[0].data[0], KIND_RECT) << "no cover any more";
    r.render(target);
    const auto px = gpu::testing::read_back(r.gpu, target.texture(), W, H, 4);
    testing::write_png("runner_chrome_frame.png", px, W, H);
    // BGRA: the background away from the chrome, the logo's stem in the text colour.
    const std::uint8_t* bg = &px[(std::size_t{100} * W + 100) * 4];
    EXPECT_NEAR(bg[0], 153, 1);
    EXPECT_NEAR(bg[1], 102, 1);
    EXPECT_NEAR(bg[2], 51, 1);
    const std::uint8_t* stem = &px[(std::size_t{35} * W + 25) * 4];
    EXPECT_GT(stem[0], 200);
    EXPECT_GT(stem[2], 200);
}

// A lost device rebuilds the overlay from scratch: a chrome that the user had already seen comes
// back fully revealed, one that had not yet appeared still waits for its reveal.
TEST(RunnerOverlay, ARebuildShowsARevealedChromeAtOnce) {
    RunnerConfig config = quorvanel::make_runner_config(embedded_asset("fonts/Inter.ttf"));
    config.make_app = {};  // the chrome alone
    constexpr std::uint32_t W = 160, H = 90;
    for (const bool revealed : {true, false}) {
        SCOPED_TRACE(revealed ? "revealed" : "not yet revealed");
        Runner r = Runner::start(config, quiet_options(), gpu::testing::make_context(),
                                 FrameSize::make(W, H, 1, config), true);
        gpu::OffscreenTarget target(gpu::testing::make_texture(r.gpu, W, H, r.gpu.format),
                                    gpu::GpuTextureView());
        r.update(0, 0);
        if (revealed) {
            r.render(target);
            r.update(0.5, 0.5f);
            ASSERT_TRUE(r.reveal_started);
        }
        r.rebuild(gpu::testing::make_context());
        ASSERT_TRUE(r.overlay && r.overlay->chrome);
        const Reveal& fade = r.overlay->chrome->fade;
        if (revealed) {
            EXPECT_EQ(fade.state, Reveal::Running);
            EXPECT_EQ(fade.start, 0.5 - 10);
        } else {
            EXPECT_EQ(fade.state, Reveal::Pending);
        }
        r.update(0.6, 0.1f);
        EXPECT_FLOAT_EQ(r.overlay->opacity, revealed ? 1.0f : 0.01f);
    }
}

}  // namespace
}  // namespace korvanta
