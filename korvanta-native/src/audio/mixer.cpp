/*
 * The audio thread's side of the engine. It applies commands and synth messages from the rings,
 * renders blocks from the installed synth, feeds a mono mix to the analysis ring, and publishes
 * the play position and activity in the shared record. Pause is a fade-out stepped once per frame,
 * and playing stops only when the fade reaches zero.
 */
#include <korvanta/audio/mixer.h>

#include <algorithm>

#include <korvanta/diag.h>

namespace korvanta::audio {

namespace {

constexpr float FADE_SECONDS = 0.025f;

}  // namespace

Mixer::Mixer(float sample_rate, std::shared_ptr<AudioShared> shared, MixerEnds ends)
    : shared_(std::move(shared)),
      ends_(std::move(ends)),
      fade_step_(1.0f / std::max(FADE_SECONDS * sample_rate, 1.0f)),
      sample_rate_(sample_rate) {
    KORVANTA_CHECK(shared_ != nullptr, "the mixer needs the shared audio record");
}

Mixer::~Mixer() = default;

void Mixer::install(std::unique_ptr<Synth> synth) noexcept {
    if (synth_ != nullptr) {
        RetiredSource retired{std::move(synth_)};
        // The old synth is handed back for the main thread to free, and position restarts at 0 for
        // the new one.
        if (!ends_.returns.push(std::move(retired))) {
            // No room to hand it back, and this thread never frees: leak it.
            static_cast<void>(retired.synth.release());
        }
    }
    synth_ = std::move(synth);
    shared_->position.store(0, std::memory_order_release);
}

void Mixer::drain_commands() noexcept {
    while (std::optional<AudioCommand> command = ends_.commands.pop()) {
        switch (command->kind) {
            case AudioCommand::Kind::Pause:
                // Pause starts a fade only while playing; Play cancels any fade in progress.
                fading_out_ = playing_;
                break;
            case AudioCommand::Kind::SetSynth:
                install(std::move(command->synth));
                break;
            case AudioCommand::Kind::Play:
                fading_out_ = false;
                playing_ = true;
                break;
        }
    }
    // All commands are drained first, so messages reach a synth installed in the same batch, even
    // ones sent before its SetSynth. With no synth, messages are dropped.
    while (std::optional<SynthMessage> message = ends_.messages.pop()) {
        if (synth_ != nullptr) {
            synth_->message(message->delivered());
        }
    }
}

void Mixer::render(std::size_t frames) noexcept {
    KORVANTA_CHECK(frames <= MAX_BLOCK_FRAMES, "the mixer renders at most 1024 frames at a time");
    std::span<float> left = std::span(left_).first(frames);
    std::span<float> right = std::span(right_).first(frames);
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    // Silent blocks leave the position where it is and report the output as inactive.
    if (!playing_ || synth_ == nullptr) {
        shared_->active.store(0, std::memory_order_release);
        return;
    }
    synth_->render(left, right);
    for (std::size_t i = 0; i < frames; ++i) {
        mono_[i] = (left_[i] + right_[i]) * 0.5f;
    }
    ends_.analysis.push_slice(std::span<const float>(mono_).first(frames));
    const std::uint64_t position = shared_->position.load(std::memory_order_relaxed);
    shared_->position.store(position + frames, std::memory_order_release);
    shared_->active.store(1, std::memory_order_release);
}

void Mixer::step_fade() noexcept {
    if (fading_out_) {
        fade_ = std::max(fade_ - fade_step_, 0.0f);
        if (fade_ == 0.0f) {
            fading_out_ = false;
            playing_ = false;
        }
    } else if (playing_) {
        fade_ = std::min(fade_ + fade_step_, 1.0f);
    }
}

}  // namespace korvanta::audio
