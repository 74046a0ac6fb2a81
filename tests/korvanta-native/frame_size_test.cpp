/*
 * Checks FrameSize::make, which turns a logical size and a device scale into a whole pixel size,
 * the scale actually used and a root size, under a RunnerConfig.
 */
#include <korvanta/frame_size.h>

#include <gtest/gtest.h>

#include <cmath>

#include <korvanta/config.h>

namespace korvanta {
namespace {

TEST(FrameSize, RenderScaleIsCappedAndPixelsRounded) {
    RunnerConfig capped;
    capped.max_render_scale = 2.0f;
    RunnerConfig uncapped;
    RunnerConfig nan_cap;
    nan_cap.max_render_scale = NAN;
    // Pixels are the size times the used scale, rounded half away from zero, at least 1 and
    // saturated to u32: 1440 x 1.5 = 2160. The scale is capped by max_render_scale; a default
    // RunnerConfig has no cap, and a NaN cap leaves scale 1 as it is.
    const struct {
        const RunnerConfig* config;
        float w, h, scale;
        std::uint32_t pw, ph;
        float used_scale;
    } cases[] = {
        {&capped, 1440, 900, 1.5f, 2160, 1350, 1.5f},
        {&capped, 1440, 900, 3.0f, 2880, 1800, 2.0f},
        {&capped, 1440, 900, 2.0f, 2880, 1800, 2.0f},
        {&uncapped, 1440, 900, 3.0f, 4320, 2700, 3.0f},
        {&nan_cap, 64, 36, 1.0f, 64, 36, 1.0f},
        // A NaN scale takes the cap.
        {&capped, 64, 36, NAN, 128, 72, 2.0f},
        // Halves round away from zero: 0.5 x 1 gives 1, 2.5 gives 3.
        {&capped, 2.5f, 0.5f, 1.0f, 3, 1, 1.0f},
        // Zero, negative and NaN sizes give at least one pixel.
        {&capped, 64, 36, 0.0f, 1, 1, 0.0f},
        {&capped, -64, NAN, 1.0f, 1, 1, 1.0f},
        // Beyond the u32 range: the largest value.
        {&uncapped, 1e30f, 4, 1e10f, 4294967295u, 4294967295u, 1e10f},
    };
    for (const auto& c : cases) {
        const FrameSize s = FrameSize::make(c.w, c.h, c.scale, *c.config);
        EXPECT_EQ(s.width, c.pw) << c.w << "x" << c.h << " at " << c.scale;
        EXPECT_EQ(s.height, c.ph) << c.w << "x" << c.h << " at " << c.scale;
        if (std::isnan(c.used_scale)) {
            EXPECT_TRUE(std::isnan(s.scale));
        } else {
            EXPECT_EQ(s.scale, c.used_scale);
        }
        // None of these configs has a root_size_rule, so the root size stays 16.
        EXPECT_EQ(s.root_size, 16);
    }
}

TEST(FrameSize, RootSizeFollowsTheConfigurationsRule) {
    RunnerConfig config;
    config.root_size_rule = RootSizeRule{.breakpoint = 1024, .wide_width = 1440, .narrow_width = 390};
    // With the rule, the root size is 1440 / 1440 x 10 = 10 and 780 / 390 x 10 = 20, the same as
    // root_size gives directly.
    EXPECT_FLOAT_EQ(FrameSize::make(1440, 900, 1, config).root_size, 10);
    EXPECT_FLOAT_EQ(FrameSize::make(780, 900, 1, config).root_size, 20);
}

}  // namespace
}  // namespace korvanta
