// What travels between the main thread and the audio thread: commands and synth messages to the
// audio thread, replaced synths and analysis samples back, and the shared atomics. Everything here
// is created and destroyed on the main thread.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include <korvanta/audio/ring.h>
#include <korvanta/audio/synth.h>

namespace korvanta::audio {

inline constexpr std::uint64_t COMMAND_RING_CAPACITY = 64;
inline constexpr std::uint64_t MESSAGE_RING_CAPACITY = 1024;
inline constexpr std::uint64_t RETURN_RING_CAPACITY = 64;
inline constexpr std::uint64_t ANALYSIS_RING_CAPACITY = 65536;  // mono samples

// A command to the audio thread. It owns its synth: dropping an unsent SetSynth frees the synth.
struct AudioCommand {
    enum class Kind : std::uint8_t { Pause, Play, SetSynth };

    Kind kind = Kind::Pause;
    std::unique_ptr<Synth> synth;  // SetSynth only

    static AudioCommand pause() { return {Kind::Pause, nullptr}; }
    static AudioCommand play() { return {Kind::Play, nullptr}; }
    static AudioCommand set_synth(std::unique_ptr<Synth> synth);
};

// Up to 64 values for the synth's message operation; only the first `count` are delivered.
struct SynthMessage {
    static constexpr std::size_t MAX_VALUES = 64;

    std::array<float, MAX_VALUES> values{};
    std::uint8_t count = 0;

    static SynthMessage of(std::initializer_list<float> values);
    static SynthMessage of(std::span<const float> values);

    std::span<const float> delivered() const {
        return std::span<const float>(values).first(std::min<std::size_t>(count, MAX_VALUES));
    }
};

// A synth the mixer replaced, handed back so that the main thread frees it.
struct RetiredSource {
    std::unique_ptr<Synth> synth;
};

// Written by the audio thread (release stores), read by the main thread.
struct AudioShared {
    // Frames rendered from the current synth while playing; 0 when a synth is installed.
    std::atomic<std::uint64_t> position{0};
    // After every render: a synth is installed and the mixer is playing.
    std::atomic<std::uint8_t> active{0};
};

// Raised when the output stream fails; taken (read and cleared at once) by the main thread.
using FailedFlag = std::atomic<std::uint8_t>;

// Main thread. Queues a command; when the ring is full the command (and any synth it carries) is
// dropped with a line on standard error. Returns whether it was queued.
bool push_command(RingProducer<AudioCommand>& ring, AudioCommand command);

// Main thread. Queues a message; when the ring is full it is dropped with a line on standard
// error. Returns whether it was queued.
bool push_synth_message(RingProducer<SynthMessage>& ring, const SynthMessage& message);

}  // namespace korvanta::audio
