// The audio thread's whole state: applies queued commands, hands synth messages to the installed
// synth, renders it in blocks of at most 1024 frames, fades in on Play and out on Pause (25 ms),
// and feeds a mono copy to the spectrum analysis. Built on the main thread; afterwards only the
// thread that drives it (the output layer's callback thread, or the main thread in a headless run)
// touches it. It never allocates, frees, locks or waits once built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <korvanta/audio/messages.h>
#include <korvanta/audio/ring.h>
#include <korvanta/audio/synth.h>

namespace korvanta::audio {

// The audio thread's ends of the four rings.
struct MixerEnds {
    RingConsumer<AudioCommand> commands;
    RingConsumer<SynthMessage> messages;
    RingProducer<RetiredSource> returns;
    RingProducer<float> analysis;
};

class Mixer {
public:
    static constexpr std::size_t MAX_BLOCK_FRAMES = 1024;

    Mixer(float sample_rate, std::shared_ptr<AudioShared> shared, MixerEnds ends);
    ~Mixer();  // main thread: frees the installed synth

    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Applies every queued command, then delivers every queued message (dropped without a synth).
    void drain_commands() noexcept;

    // Fills left, right and mono for `frames` (at most 1024) frames, feeds the analysis ring and
    // updates the shared position and active flag.
    void render(std::size_t frames) noexcept;

    // One output frame's fade step; run once per frame before that frame's samples are written.
    void step_fade() noexcept;

    std::span<const float> left() const { return left_; }
    std::span<const float> right() const { return right_; }
    std::span<const float> mono() const { return mono_; }
    float fade() const { return fade_; }
    float fade_step() const { return fade_step_; }
    float sample_rate() const { return sample_rate_; }
    bool playing() const { return playing_; }
    bool fading_out() const { return fading_out_; }

private:
    void install(std::unique_ptr<Synth> synth) noexcept;

    std::array<float, MAX_BLOCK_FRAMES> left_{};
    std::array<float, MAX_BLOCK_FRAMES> mono_{};
    std::array<float, MAX_BLOCK_FRAMES> right_{};
    std::shared_ptr<AudioShared> shared_;
    MixerEnds ends_;
    std::unique_ptr<Synth> synth_;
    float fade_ = 0;
    float fade_step_;
    float sample_rate_;
    bool fading_out_ = false;
    bool playing_ = false;
};

}  // namespace korvanta::audio
