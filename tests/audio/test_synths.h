// Synths for the audio tests: a recorder that counts its lifetime and what it was sent, and a
// test tone whose phase follows the frames it rendered.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include <korvanta/audio/synth.h>

namespace korvanta::audio::testing {

// What recorders saw; shared with the test, which outlives them.
struct SynthLog {
    int created = 0;
    int destroyed = 0;
    std::vector<std::vector<float>> messages;
    std::vector<std::size_t> blocks;  // frames of each render call
    std::vector<Synth*> alive;        // to reclaim a synth the mixer had to leak
};

// Writes left[i] = base + step * n and right = -left / 2, n counting every frame it rendered.
class RecordingSynth final : public Synth {
public:
    explicit RecordingSynth(std::shared_ptr<SynthLog> log, float base = 0.5f, float step = 0.0f)
        : log_(std::move(log)), base_(base), step_(step) {
        ++log_->created;
        log_->alive.push_back(this);
    }
    ~RecordingSynth() override {
        ++log_->destroyed;
        std::erase(log_->alive, this);
    }

    void render(std::span<float> left, std::span<float> right) noexcept override {
        log_->blocks.push_back(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = base_ + step_ * static_cast<float>(frames_++);
            right[i] = -0.5f * left[i];
        }
    }
    void message(std::span<const float> values) noexcept override {
        log_->messages.emplace_back(values.begin(), values.end());
    }

private:
    std::shared_ptr<SynthLog> log_;
    float base_;
    float step_;
    std::size_t frames_ = 0;
};

// A cosine with a period of `period` frames: left at `left_gain`, right at `right_gain`.
// Allocation-free, so it may run on a real callback thread.
class ToneSynth final : public Synth {
public:
    ToneSynth(double period, float left_gain, float right_gain)
        : period_(period), left_gain_(left_gain), right_gain_(right_gain) {}

    void render(std::span<float> left, std::span<float> right) noexcept override {
        for (std::size_t i = 0; i < left.size(); ++i) {
            const double c = std::cos(2.0 * std::numbers::pi * static_cast<double>(n_++) / period_);
            left[i] = static_cast<float>(left_gain_ * c);
            right[i] = static_cast<float>(right_gain_ * c);
        }
    }
    void message(std::span<const float>) noexcept override {}

private:
    double period_;
    float left_gain_;
    float right_gain_;
    std::size_t n_ = 0;
};

}  // namespace korvanta::audio::testing
