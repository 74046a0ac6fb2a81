// A steady frame of the chrome (nothing changed since the last one) allocates nothing and writes
// no GPU buffer. In a binary of its own: it replaces the global allocator.
#include <korvanta/overlay/overlay.h>

#include <gtest/gtest.h>

#include <korvanta/assets.h>
#include <korvanta/input.h>

#include "app_config.h"
#include "heap_watch.h"
#include "overlay_fixture.h"

namespace korvanta {
namespace {

TEST(SteadyChromeFrame, AllocatesNothingAndWritesNoBuffer) {
    const gpu::GpuContext ctx = gpu::testing::make_context();
    Overlay o(ctx);
    o.load_chrome(*quorvanel::make_runner_config(embedded_asset("fonts/Inter.ttf")).chrome);
    const InputState input;
    auto frame = [&](double t) {
        o.begin_frame(t, 1 / 60.0f, testing::viewport_of(1440, 900), false);
        o.interact(input);
        o.push_chrome(ctx);
        o.upload(ctx);
    };
    frame(0);
    o.start_reveal(false);
    // Past the fade (0.6 s delay, 1.2 s): from here on every frame is the same.
    for (double t = 1; t < 3; t += 0.5) {
        frame(t);
    }
    const std::size_t count = o.instances.size();
    ASSERT_GT(count, 10u);
    for (int i = 0; i < 3; ++i) {
        testing::HeapWatch watch;
        frame(3 + i / 60.0);
        EXPECT_EQ(watch.allocations(), 0) << "frame " << i;
        EXPECT_EQ(watch.frees(), 0) << "frame " << i;
        EXPECT_EQ(o.last_upload.writes, 0u) << "frame " << i;
    }
    EXPECT_EQ(o.instances.size(), count);
}

}  // namespace
}  // namespace korvanta
