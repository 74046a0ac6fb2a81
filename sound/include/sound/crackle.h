// The vinyl crackle under the soundtrack: a loop of rare loud clicks over a faint hiss, drawn
// once from the track's generator, band-passed as it plays. Built on the main thread; read on the
// audio thread, one sample per frame.
#pragma once

#include <cstddef>
#include <vector>

#include <sound/biquad.h>
#include <sound/noise_generator.h>

namespace sound {

class Crackle {
public:
    static constexpr float LEVEL = 0.12f;

    Crackle() = default;
    // Four seconds of crackle at `sample_rate`, two draws of `generator` per sample.
    Crackle(NoiseGenerator& generator, double sample_rate);

    // The next filtered sample, times the crackle level; loops.
    float next();
    // The next `frames` samples into `out`.
    void render(float* out, std::size_t frames);

private:
    std::vector<float> samples_;
    Biquad filter_;
    std::size_t index_ = 0;
};

}  // namespace sound
