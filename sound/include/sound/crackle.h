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

    // A run of samples with the filter's states and the position held in locals, so that the run
    // can share a loop with other stages; they go back into the crackle at its end.
    class Run {
    public:
        explicit Run(Crackle& crackle)
            : crackle_(crackle), filter_(crackle.filter_), index_(crackle.index_) {}
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        ~Run() {
            crackle_.index_ = index_;
            filter_.store_states(crackle_.filter_);
        }

        // The next filtered sample, times the crackle level; loops.
        float next() {
            const auto y = static_cast<float>(filter_.process(crackle_.samples_[index_]));
            index_ = index_ + 1 == crackle_.samples_.size() ? 0 : index_ + 1;
            return y * LEVEL;
        }

    private:
        Crackle& crackle_;
        BiquadRun filter_;
        std::size_t index_;
    };

private:
    std::vector<float> samples_;
    Biquad filter_;
    std::size_t index_ = 0;
};

}  // namespace sound
