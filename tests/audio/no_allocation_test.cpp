// The real-time paths neither allocate nor free: the mixer and its output callback (audio thread)
// and the per-frame offline render and analysis (main thread), watched by the counting global
// allocator of its own binary.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <korvanta/audio/engine.h>
#include <korvanta/audio/mixer.h>
#include <korvanta/audio/output.h>

#include "heap_watch.h"
#include "test_synths.h"

namespace korvanta::audio {
namespace {

using testing::ToneSynth;
using ::korvanta::testing::HeapWatch;

TEST(RealTime, TheMixerAndItsCallbacksNeitherAllocateNorFree) {
    // The command and message rings keep their usual capacities. Only the returns and analysis
    // rings are shrunk, to force their overflow paths.
    auto commands = make_ring<AudioCommand>(COMMAND_RING_CAPACITY);
    auto messages = make_ring<SynthMessage>(MESSAGE_RING_CAPACITY);
    auto returns = make_ring<RetiredSource>(1);  // too small: the third synth must be leaked
    auto analysis = make_ring<float>(4096);      // fills up: samples get dropped
    Mixer mixer(48000, std::make_shared<AudioShared>(),
                MixerEnds{std::move(commands.consumer), std::move(messages.consumer),
                          std::move(returns.producer), std::move(analysis.producer)});
    std::vector<std::unique_ptr<Synth>> synths;
    for (int i = 0; i < 3; ++i) {
        synths.push_back(std::make_unique<ToneSynth>(64.0, 0.5f, 0.25f));
    }
    // Taken before ownership moves into a command. The test frees this synth at the end, since the
    // mixer does not hand it back through the one-slot returns ring.
    Synth* leaked = synths[1].get();
    // Six interleaved channels for the float callback and two for the integer ones, 2500 frames
    // each.
    std::vector<float> f32(6 * 2500);
    std::vector<std::int32_t> i32(2 * 2500);
    std::vector<std::int16_t> i16(2 * 2500);
    std::vector<std::uint16_t> u16(2 * 2500);

    for (std::unique_ptr<Synth>& synth : synths) {
        ASSERT_TRUE(commands.producer.push(AudioCommand::set_synth(std::move(synth))));
        ASSERT_TRUE(commands.producer.push(AudioCommand::play()));
        ASSERT_TRUE(messages.producer.push(SynthMessage::of({0.0f, 0.5f, 1.0f})));
        // The watch starts after the pushes, which build synths and messages on this thread, so it
        // counts only what the four callbacks do.
        const HeapWatch watch;
        output_callback(mixer, 6, f32);
        output_callback_i32(mixer, 2, i32);
        output_callback_i16(mixer, 2, i16);
        output_callback_u16(mixer, 2, u16);
        EXPECT_EQ(watch.allocations(), 0);
        EXPECT_EQ(watch.frees(), 0);
    }
    // Paused output must stay allocation-free too. The next call uses only the first 2500 stereo
    // frames of the float buffer.
    ASSERT_TRUE(commands.producer.push(AudioCommand::pause()));
    {
        const HeapWatch watch;
        output_callback(mixer, 2, std::span(f32).first(2 * 2500));
        EXPECT_EQ(watch.allocations(), 0);
        EXPECT_EQ(watch.frees(), 0);
    }
    delete leaked;
}

// Building the engine and installing the synth happen before the watch starts, so only the ten
// render and analyse frames are counted.
TEST(RealTime, AHeadlessFrameNeitherAllocatesNorFrees) {
    AudioEngine engine(AudioEngineDesc{.headless = true}, nullptr);
    engine.set_pending_synth(
        [](float rate) { return std::make_unique<ToneSynth>(rate / 1000.0, 0.5f, 0.5f); });
    engine.install_synth();
    engine.play();
    const HeapWatch watch;
    for (int frame = 0; frame < 10; ++frame) {
        engine.render_offline(1.0f / 60.0f);
        engine.analyse(1.0f / 60.0f);
    }
    EXPECT_EQ(watch.allocations(), 0);
    EXPECT_EQ(watch.frees(), 0);
    // active = 1 shows the synth was really rendering, so the zero counts are not just those of
    // silence.
    EXPECT_EQ(engine.analysis().active, 1);
}

}  // namespace
}  // namespace korvanta::audio
