// What the mixer renders: a source of stereo audio that takes short messages. Created and
// destroyed on the main thread; `render` and `message` run on the audio thread and must not
// allocate, free, lock or print.
#pragma once

#include <functional>
#include <memory>
#include <span>

namespace korvanta::audio {

class Synth {
public:
    virtual ~Synth() = default;

    // Writes stereo output into `left` and `right`: the same length, at most 1024 frames, zeroed
    // by the caller.
    virtual void render(std::span<float> left, std::span<float> right) noexcept = 0;

    // The first `count` values of a synth message; the first value tells the kind.
    virtual void message(std::span<const float> values) noexcept = 0;
};

// Builds a synth for an output sample rate (frames a second); run once, on the main thread.
using SynthFactory = std::function<std::unique_ptr<Synth>(float sample_rate)>;

}  // namespace korvanta::audio
