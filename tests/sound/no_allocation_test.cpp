// Rendering never touches the heap: a whole song cycle, with messages, under the counting global
// allocator of its own binary.
#include <sound/track.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "heap_watch.h"

namespace sound {
namespace {

TEST(TrackRealTime, AFullCycleRendersWithoutTouchingTheHeap) {
    constexpr float RATE = 48000;
    auto synth = make_track(RATE);
    std::vector<float> left(1024);
    std::vector<float> right(1024);
    const auto frames = static_cast<std::size_t>(
        std::ceil((FIRST_STEP_SECONDS + SONG_STEPS * STEP_SECONDS) * RATE));

    const korvanta::testing::HeapWatch watch;
    std::size_t message = 0;
    for (std::size_t done = 0; done < frames; done += 800, ++message) {
        const float level[] = {0, 0.5f, 1};
        const float tick[] = {1, -0.3f};
        const float thump[] = {2};
        synth->message(level);
        if (message % 50 == 0) {
            synth->message(tick);
            synth->message(thump);
        }
        synth->render(std::span(left).first(800), std::span(right).first(800));
    }

    EXPECT_EQ(watch.allocations(), 0);
    EXPECT_EQ(watch.frees(), 0);
}

}  // namespace
}  // namespace sound
