/*
 * Tests Mixer by building it on its own lock-free rings and driving it directly on the test
 * thread. The fixture keeps the producer ends of the command and message rings and the consumer
 * ends of the return and analysis rings. The opposite ends go to the mixer through MixerEnds.
 * Tests push commands and messages, then call drain_commands, step_fade and render directly, or
 * call the output_callback functions, which drain, fade, render and write interleaved samples in a
 * given format. The cases cover fade timing and reversal, the order of commands and messages,
 * handing replaced synths back, the analysis feed, the channel layout and integer sample formats.
 */
#include <korvanta/audio/mixer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <korvanta/audio/output.h>

#include "test_synths.h"

namespace korvanta::audio {
namespace {

using testing::RecordingSynth;
using testing::SynthLog;

// A mixer on plain rings, driven directly on the test thread.
class MixerTest : public ::testing::Test {
protected:
    // This must run before any other helper, since the rings and the mixer exist only afterwards.
    // The capacity parameters let a test shrink the return or analysis ring so that it overflows.
    void build(float sample_rate = 48000, std::uint64_t return_capacity = RETURN_RING_CAPACITY,
               std::uint64_t analysis_capacity = ANALYSIS_RING_CAPACITY) {
        auto commands = make_ring<AudioCommand>(COMMAND_RING_CAPACITY);
        auto messages = make_ring<SynthMessage>(MESSAGE_RING_CAPACITY);
        auto returns = make_ring<RetiredSource>(return_capacity);
        auto analysis = make_ring<float>(analysis_capacity);
        commands_.emplace(std::move(commands.producer));
        messages_.emplace(std::move(messages.producer));
        returns_.emplace(std::move(returns.consumer));
        analysis_.emplace(std::move(analysis.consumer));
        mixer_ = std::make_unique<Mixer>(
            sample_rate, shared_,
            MixerEnds{std::move(commands.consumer), std::move(messages.consumer),
                      std::move(returns.producer), std::move(analysis.producer)});
    }

    // A failed ASSERT in a void helper returns only from the helper, and the test goes on with the
    // command or message dropped.
    void send(AudioCommand command) { ASSERT_TRUE(commands_->push(std::move(command))); }
    void send(const SynthMessage& message) { ASSERT_TRUE(messages_->push(message)); }
    std::unique_ptr<Synth> synth(float base = 0.5f, float step = 0.0f) {
        return std::make_unique<RecordingSynth>(log_, base, step);
    }
    // Steps the fade without rendering, so the fade level can be checked on its own.
    void fade_frames(int frames) {
        for (int i = 0; i < frames; ++i) {
            mixer_->step_fade();
        }
    }
    // Installs a synth, plays, and runs the fade up to full level.
    void play_at_full_level(std::unique_ptr<Synth> s) {
        send(AudioCommand::set_synth(std::move(s)));
        send(AudioCommand::play());
        mixer_->drain_commands();
        // 2000 steps are more than the 1200-step fade at 48000 Hz, so the fade must have reached
        // exactly 1.
        fade_frames(2000);
        ASSERT_EQ(mixer_->fade(), 1.0f);
    }

    std::shared_ptr<SynthLog> log_ = std::make_shared<SynthLog>();
    // The mixer publishes the play position and the active flag here, and the tests read them
    // back.
    std::shared_ptr<AudioShared> shared_ = std::make_shared<AudioShared>();
    std::optional<RingProducer<AudioCommand>> commands_;
    std::optional<RingProducer<SynthMessage>> messages_;
    std::optional<RingConsumer<RetiredSource>> returns_;
    std::optional<RingConsumer<float>> analysis_;
    std::unique_ptr<Mixer> mixer_;
};

TEST_F(MixerTest, PlayFadesInOver25MillisecondsAndPauseFadesOutAsFarAsItRose) {
    build(48000);
    // 25 ms at 48000 Hz is 1200 frames, so each step moves the fade by 1/1200.
    EXPECT_FLOAT_EQ(mixer_->fade_step(), 1.0f / 1200.0f);
    send(AudioCommand::set_synth(synth()));
    send(AudioCommand::play());
    mixer_->drain_commands();
    fade_frames(600);
    EXPECT_NEAR(mixer_->fade(), 0.5f, 1e-5f);
    fade_frames(599);
    EXPECT_LT(mixer_->fade(), 1.0f);
    fade_frames(1);
    EXPECT_NEAR(mixer_->fade(), 1.0f, 1e-5f) << "full level after 1200 frames";
    fade_frames(5);
    EXPECT_EQ(mixer_->fade(), 1.0f);

    // Pause while at full level, then Play part-way down: the fade turns around where it is.
    send(AudioCommand::pause());
    mixer_->drain_commands();
    EXPECT_TRUE(mixer_->fading_out());
    // 900 steps down from 1 leave 1 - 900/1200 = 0.25, and Play turns the fade around at that
    // level.
    fade_frames(900);
    send(AudioCommand::play());
    mixer_->drain_commands();
    EXPECT_FALSE(mixer_->fading_out());
    EXPECT_NEAR(mixer_->fade(), 0.25f, 1e-4f);
}

TEST_F(MixerTest, PauseRightAfterPlayFallsAsFarAsTheFadeRose) {
    build(48000);
    send(AudioCommand::set_synth(synth()));
    send(AudioCommand::play());
    mixer_->drain_commands();
    // 300 steps up reach 0.25, and Pause brings the level down over the same 300 steps rather than
    // over a full 1200.
    fade_frames(300);
    send(AudioCommand::pause());
    mixer_->drain_commands();
    fade_frames(300);
    EXPECT_NEAR(mixer_->fade(), 0.0f, 1e-5f);
    // Float rounding in the sum leaves a tiny remainder after 300 steps; one more step clamps it
    // to exactly 0 and ends playing.
    fade_frames(1);  // the last rounding step of the sum
    EXPECT_EQ(mixer_->fade(), 0.0f);
    EXPECT_FALSE(mixer_->playing());
    EXPECT_FALSE(mixer_->fading_out());
    fade_frames(10);
    EXPECT_EQ(mixer_->fade(), 0.0f) << "silent: the fade stays";

    send(AudioCommand::pause());
    mixer_->drain_commands();
    EXPECT_FALSE(mixer_->fading_out()) << "Pause while silent changes nothing";
    EXPECT_FALSE(mixer_->playing());
}

TEST_F(MixerTest, FadeStepIsOneFrameAtVeryLowRates) {
    // At 20 Hz, 25 ms is 0.5 frames; the step is clamped to 1, so a fade completes in one frame.
    build(20);  // 25 ms is half a frame here
    EXPECT_EQ(mixer_->fade_step(), 1.0f);
}

TEST_F(MixerTest, CommandsApplyBeforeMessagesAndMessagesWithoutASynthAreLost) {
    build();
    send(SynthMessage::of({1.0f, 0.0f}));
    // A message drained while no synth is installed is discarded.
    mixer_->drain_commands();  // no synth: lost

    send(SynthMessage::of({2.0f}));  // queued before the synth, delivered after it is installed
    send(AudioCommand::set_synth(synth()));
    send(SynthMessage::of({}));
    send(SynthMessage::of({0.0f, -0.5f, 1.0f}));
    // All commands are applied before any message, so the {2} message, queued before the SetSynth,
    // still reaches the new synth. That is why the log has {2}, {} and {0, -0.5, 1} in that order.
    mixer_->drain_commands();
    EXPECT_EQ(log_->messages, (std::vector<std::vector<float>>{{2.0f}, {}, {0.0f, -0.5f, 1.0f}}));
}

TEST_F(MixerTest, ReplacedSynthsGoBackAndAreLeakedWhenTheReturnRingIsFull) {
    // With room for only one returned synth, the second replaced synth cannot be handed back.
    build(48000, /*return_capacity=*/1);
    send(AudioCommand::set_synth(synth()));
    send(AudioCommand::play());
    mixer_->drain_commands();
    mixer_->render(100);
    EXPECT_EQ(shared_->position.load(), 100u);

    send(AudioCommand::set_synth(synth()));
    mixer_->drain_commands();
    EXPECT_EQ(shared_->position.load(), 0u) << "a new synth restarts the position";
    send(AudioCommand::set_synth(synth()));
    mixer_->drain_commands();
    EXPECT_EQ(log_->destroyed, 0) << "the audio side never frees";

    ASSERT_TRUE(returns_->pop().has_value());  // the first, freed here
    EXPECT_FALSE(returns_->pop().has_value()) << "the second did not fit";
    EXPECT_EQ(log_->destroyed, 1);

    // The mixer frees only the synth still installed; the leaked one stays in log_->alive until
    // the test deletes it.
    mixer_.reset();  // frees the installed third
    ASSERT_EQ(log_->alive.size(), 1u);
    delete log_->alive.front();  // reclaim the leaked second
}

TEST_F(MixerTest, RenderFeedsTheAnalysisOnlyWhilePlaying) {
    // The analysis ring holds 100 samples here, fewer than the 128 samples of two rendered blocks.
    build(48000, RETURN_RING_CAPACITY, /*analysis_capacity=*/100);
    // No synth is installed and nothing is playing: this render writes nothing to the analysis
    // ring.
    mixer_->render(64);
    EXPECT_EQ(shared_->active.load(), 0);
    std::vector<float> out(200);
    EXPECT_EQ(analysis_->pop_slice(out), 0u);

    // Without a drain_commands call, render itself applies the SetSynth, but the mixer still stays
    // silent until Play.
    send(AudioCommand::set_synth(synth(0.5f, 0.25f)));
    mixer_->render(64);
    EXPECT_EQ(shared_->active.load(), 0) << "installed but not playing";
    EXPECT_EQ(shared_->position.load(), 0u);

    send(AudioCommand::play());
    mixer_->drain_commands();
    mixer_->render(64);
    EXPECT_EQ(shared_->active.load(), 1);
    EXPECT_EQ(shared_->position.load(), 64u);
    // left = 0.5 + 0.25 n and right = -left / 2, so mono = left / 4.
    EXPECT_EQ(mixer_->left()[3], 1.25f);
    EXPECT_EQ(mixer_->right()[3], -0.625f);
    EXPECT_EQ(mixer_->mono()[3], 0.3125f);
    mixer_->render(64);
    // Two playing renders produce 128 mono samples. The first 100 fill the ring and the rest are
    // discarded, so out[99] is sample 99 of the run.
    EXPECT_EQ(analysis_->pop_slice(out), 100u) << "what does not fit is dropped";
    EXPECT_EQ(out[3], 0.3125f);
    EXPECT_EQ(out[99], (0.5f + 0.25f * 99.0f) / 4.0f) << "in order, across blocks";
}

struct LayoutCase {
    std::uint32_t channels;
    std::size_t frames;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.channels << " channels, " << c.frames << " frames";
}

class MixerLayout : public MixerTest, public ::testing::WithParamInterface<LayoutCase> {};

// Even channels carry left and odd channels right, over buffers longer than one 1024-frame block.
TEST_P(MixerLayout, EvenChannelsCarryLeftAndOddChannelsRight) {
    // At full level, left rises by 1/4096 per frame from 0 and right is -0.5 times left, which the
    // loop below checks per channel.
    const auto [channels, frames] = GetParam();
    build();
    play_at_full_level(synth(0.0f, 1.0f / 4096.0f));
    // Plus a trailing partial frame of channels - 1 samples.
    std::vector<float> samples((frames + 1) * channels - 1, -7.0f);
    output_callback(*mixer_, channels, samples);
    for (std::size_t i = 0; i < frames; ++i) {
        const float left = static_cast<float>(i) / 4096.0f;
        for (std::uint32_t k = 0; k < channels; ++k) {
            ASSERT_EQ(samples[i * channels + k], k % 2 == 0 ? left : -0.5f * left)
                << "frame " << i << " channel " << k;
        }
    }
    for (std::size_t i = frames * channels; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i], -7.0f) << "a trailing partial frame isn't written";
    }
    for (std::size_t b = 0; b < log_->blocks.size(); ++b) {
        EXPECT_LE(log_->blocks[b], Mixer::MAX_BLOCK_FRAMES);
    }
}

// The 2-channel case crosses two 1024-frame block boundaries and the 6-channel case crosses one; 1
// channel and 300 frames fits in one block.
INSTANTIATE_TEST_SUITE_P(Channels, MixerLayout,
                         ::testing::Values(LayoutCase{1, 300}, LayoutCase{2, 2500},
                                           LayoutCase{6, 1100}),
                         [](const auto& info) {
                             return std::to_string(info.param.channels) + "_channels_" +
                                    std::to_string(info.param.frames) + "_frames";
                         });

TEST_F(MixerTest, IntegerDevicesGetSilenceAndFullScale) {
    build();
    std::vector<std::uint16_t> u16(8, 0);
    // Before any synth plays, unsigned 16-bit output is filled with its midpoint.
    output_callback_u16(*mixer_, 2, u16);
    EXPECT_EQ(u16, std::vector<std::uint16_t>(8, 0x8000)) << "u16 silence is 0x8000";

    // At full level, left is 1.0 and right is -0.5, which map to the signed full-scale and
    // half-scale values below.
    play_at_full_level(synth(1.0f));
    std::vector<std::int16_t> i16(4, 0);
    output_callback_i16(*mixer_, 2, i16);
    EXPECT_EQ(i16, (std::vector<std::int16_t>{32767, -16384, 32767, -16384}));
    std::vector<std::int32_t> i32(2, 0);
    output_callback_i32(*mixer_, 2, i32);
    EXPECT_EQ(i32, (std::vector<std::int32_t>{2147483647, -1073741824}));
}

TEST_F(MixerTest, TheOutputFadesInFrameByFrame) {
    build(48000);
    send(AudioCommand::set_synth(synth(0.5f)));
    send(AudioCommand::play());
    std::vector<float> samples(2 * 1300);
    // The callback applies the queued SetSynth and Play itself, then steps the fade before each
    // frame. Frame 0 is 0.5 times 1/1200, and frame 599, at fade 0.5, is 0.25.
    output_callback(*mixer_, 2, samples);
    EXPECT_NEAR(samples[0], 0.5f / 1200.0f, 1e-7f) << "the fade steps before the first frame";
    EXPECT_NEAR(samples[2 * 599], 0.25f, 1e-5f);
    EXPECT_NEAR(samples[2 * 1299], 0.5f, 1e-6f);
}

}  // namespace
}  // namespace korvanta::audio
