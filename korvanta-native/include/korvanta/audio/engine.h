// The main thread's handle on sound. It owns the main-thread ends of the four rings, the pending
// synth factory and the output state; it opens the device lazily (in a windowed run only after
// the user's first gesture), builds the mixer, installs synths, queues Play and Pause, frees what
// the audio thread hands back, notices stream failures, drives the mixer itself in headless runs,
// and reduces the output to a spectrum once per frame. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <korvanta/audio/analysis.h>
#include <korvanta/audio/device.h>
#include <korvanta/audio/messages.h>
#include <korvanta/audio/mixer.h>
#include <korvanta/audio/ring.h>
#include <korvanta/audio/spectrum.h>
#include <korvanta/audio/synth.h>

namespace korvanta::audio {

enum class AudioOutputState : std::uint8_t {
    NotStarted,
    Running,  // the stream owns the mixer inside its data callback
    Failed,   // final: output is never tried again in the run
    Offline,  // headless: the engine owns the mixer and renders it each frame
};

struct AudioEngineDesc {
    bool headless = false;
    bool audio_waits_for_gesture = true;  // ignored when headless
    std::uint64_t analysis_fft_size = 2048;
    float analysis_smoothing = 0.8f;
};

// The headless sample rate, and the rate when the device's default configuration is unreadable.
inline constexpr float FALLBACK_SAMPLE_RATE = 48000.0f;

class AudioEngine {
public:
    // Builds the rings, the shared records and the analysis state, not started. `device` may be
    // null in a headless run, which never opens one.
    AudioEngine(const AudioEngineDesc& desc, std::unique_ptr<AudioDevice> device);
    ~AudioEngine();

    // Movable even while a stream runs: the callback shares nothing but heap records with it.
    AudioEngine(AudioEngine&&) noexcept = default;
    AudioEngine& operator=(AudioEngine&&) noexcept = default;

    // Starts the output when not started and the gate is open: Offline when headless, else a
    // stream on the device (Running), or Failed with a "no sound" line.
    void start();
    // Replaces the pending synth factory; `install_synth` builds and sends it.
    void set_pending_synth(SynthFactory factory);
    // When the gate is open and a synth is pending: starts the output and sends the new synth
    // (and Play when play is requested).
    void install_synth();
    // The application wants sound.
    void play();
    // The application's sound switch turned off: play no longer requested, and a Pause.
    void pause();
    // The window loop pauses or resumes a running stream while hidden or occluded.
    void set_paused(bool paused);

    // Per-frame steps, in this order.
    // Opens the gate on the run's first gesture and starts what was waiting for it.
    void start_gate(bool gesture);
    // Frees every synth the audio thread handed back.
    void free_returned();
    // Drops a failed stream; the state becomes Failed.
    void check_failure();
    // Offline only: renders round(sample rate * dt) frames through the mixer, writing nothing.
    void render_offline(float dt);
    // Moves the output's samples into the spectrum and updates the analysis.
    void analyse(float dt);

    // Frames an offline frame renders: round(rate * dt) in f32, 0 for NaN or negative dt, and at
    // most MAX_OFFLINE_SECONDS of audio so that an infinite dt can't hang the run.
    static std::uint64_t offline_frames(float sample_rate, float dt);
    static constexpr float MAX_OFFLINE_SECONDS = 60.0f;

    // Moves every queued analysis sample into `circular` at `write_position`, wrapping.
    static void drain_samples(std::span<float> circular, std::size_t& write_position,
                              RingConsumer<float>& ring, std::span<float> scratch);

    AudioOutputState state() const { return state_; }
    float sample_rate() const { return sample_rate_; }
    bool gate_open() const { return gate_open_; }
    bool play_requested() const { return play_requested_; }
    bool output_paused() const { return output_paused_; }
    bool synth_pending() const { return pending_synth_.has_value(); }
    const AudioShared& shared() const { return *shared_; }
    const AudioAnalysis& analysis() const { return analysis_; }
    const Spectrum& spectrum() const { return spectrum_; }
    // The producer end the application pushes its cues into (with `push_synth_message`).
    RingProducer<SynthMessage>& messages() { return messages_; }

private:
    struct Rings;
    AudioEngine(const AudioEngineDesc& desc, std::unique_ptr<AudioDevice> device, Rings rings);
    Result<std::unique_ptr<AudioStream>> open_stream(std::unique_ptr<Mixer> mixer);

    std::unique_ptr<AudioDevice> device_;
    std::shared_ptr<AudioShared> shared_;
    std::shared_ptr<FailedFlag> failed_;  // on the heap, where an error callback can reach it
    RingProducer<AudioCommand> commands_;
    RingProducer<SynthMessage> messages_;
    RingConsumer<RetiredSource> returns_;
    RingConsumer<float> analysis_samples_;
    std::optional<MixerEnds> callback_ends_;  // handed to the mixer once
    std::optional<SynthFactory> pending_synth_;
    float sample_rate_;
    bool headless_;
    bool waits_for_gesture_;
    bool gate_open_;
    bool play_requested_ = false;
    bool output_paused_ = false;
    AudioOutputState state_ = AudioOutputState::NotStarted;
    std::unique_ptr<AudioStream> stream_;  // Running
    std::unique_ptr<Mixer> offline_;       // Offline
    Spectrum spectrum_;
    AudioAnalysis analysis_;
};

}  // namespace korvanta::audio
