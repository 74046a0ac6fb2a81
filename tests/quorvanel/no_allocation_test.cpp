// A frame's update without pointer events never touches the heap, under the counting global
// allocator of its own binary. Only starting a clip may allocate.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "heap_watch.h"

namespace quorvanel {
namespace {

struct CountingSound final : SoundControl {
    int messages = 0;
    void play() override {}
    void pause() override {}
    bool push(const korvanta::audio::SynthMessage&) override {
        ++messages;
        return true;
    }
};

TEST(FrameUpdate, FramesWithoutPointerEventsAllocateNothing) {
    testing::Harness h;
    CountingSound sound;
    FrameServices services{sound, h.opener, h.clips, h.chrome};
    h.app->sound_on = true;
    const float dt = 1.0f / 60;
    // The first frame starts the front clip.
    update_app(*h.app, FrameInput{h.input, 0, false}, services, h.requests);
    h.input.wheel_count = 1;
    h.input.wheel[1] = 30;
    h.input.pressed_keys.push_back(korvanta::Key::character("x"));
    h.input.repeated_keys.push_back(korvanta::Key::named_key(korvanta::NamedKey::Shift));

    sound.messages = 0;
    const korvanta::testing::HeapWatch watch;
    for (int i = 0; i < 300; ++i) {
        update_app(*h.app, FrameInput{h.input, dt, false}, services, h.requests);
        h.input.clear_frame();
    }
    EXPECT_EQ(watch.allocations(), 0);
    EXPECT_EQ(watch.frees(), 0);
    EXPECT_EQ(sound.messages, 300);  // the level every frame; no tick: the front stayed
    EXPECT_EQ(h.clips.started.size(), 1u);
}

}  // namespace
}  // namespace quorvanel
