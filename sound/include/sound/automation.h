// Automatable values of the soundtrack: a frequency, gain, pan or cutoff whose course over time is
// a short timeline of events, evaluated once per rendered frame. Audio thread only; nothing here
// allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace sound {

enum class AutomationKind : std::uint8_t {
    ExponentialRamp = 0,
    LinearRamp = 1,
    SetValue = 2,
    SetTarget = 3,
};

struct AutomationEvent {
    double time_constant = 0;  // seconds; SetTarget only, 0 for the other kinds
    double time = 0;           // seconds on the track's clock
    double value = 0;          // reached (ramps), set (SetValue) or approached (SetTarget)
    AutomationKind kind = AutomationKind::SetValue;
};

class AudioParam {
public:
    static constexpr std::size_t MAX_EVENTS = 16;
    // Events closer than this (seconds) count as simultaneous.
    static constexpr double TIME_EPSILON = 0.0000001;

    AudioParam() = default;
    // Holds `value`, with no events; `period` is the time between two advances (seconds).
    AudioParam(double value, double period);

    // Back to holding `value` with no events; the period stays.
    void reset(double value);

    // Adds an event; a non-finite one is ignored, a 17th pending one is dropped unless it
    // overwrites an event of its kind at the same time.
    void schedule(const AutomationEvent& event);
    void set_value_at(double value, double time);
    void linear_ramp_to(double value, double time);
    void exponential_ramp_to(double value, double time);
    void set_target_at(double value, double time, double time_constant);

    // Removes every pending event at or after `time`.
    void cancel_from(double time);

    // Retires the events due by `time` and returns the value for the frame at `time`. Called once
    // per frame at times one period apart.
    double advance(double time) {
        if (time >= slow_from_) {
            return advance_slow(time);
        }
        // Between events a frame costs one multiply or add.
        switch (mode_) {
            case Mode::Exponential:
                value_ *= step_factor_;
                break;
            case Mode::Linear:
                value_ += step_factor_;
                break;
            case Mode::Target:
                // The distance to the target decays on its own, so that a frame waits for one
                // multiply rather than a subtraction, a multiply and an addition.
                target_offset_ *= step_factor_;
                value_ = target_value_ + target_offset_;
                break;
            case Mode::Hold:
                break;
        }
        return value_;
    }

    // What `count` calls of `advance` would return for the frames first, first + 1, …, at times
    // frame × `period`, written to `out`: the frames between events step in a loop of their own.
    void advance_run(std::uint64_t first, std::size_t count, double period, double* out);

    double value() const { return value_; }
    std::span<const AutomationEvent> pending() const { return {events_.data(), count_}; }

private:
    enum class Mode : std::uint8_t { Exponential = 0, Hold = 1, Linear = 2, Target = 3 };

    double advance_slow(double time);
    void mark_dirty() { slow_from_ = -std::numeric_limits<double>::infinity(); }
    void apply_front_rule();
    void take_ramp_end(const AutomationEvent& ramp);
    double segment_value_at(double time) const;

    std::array<AutomationEvent, MAX_EVENTS> events_{};
    double target_time_constant_ = 0;
    double target_value_ = 0;
    double target_offset_ = 0;  // value - target during an approach
    double segment_start_time_ = 0;
    double segment_start_value_ = 0;
    double value_ = 0;
    double ramp_end_time_ = 0;
    double ramp_end_value_ = 0;
    std::size_t count_ = 0;
    double period_ = 0;
    // Per-frame multiplier (exponential, target) or increment (linear).
    double step_factor_ = 0;
    AutomationKind last_kind_ = AutomationKind::SetValue;
    Mode mode_ = Mode::Hold;
    // Advances at or after this time take the slow path: the time of the first pending event, or
    // -∞ while the segment is dirty (the next advance evaluates its closed form instead of
    // stepping), or +∞ with nothing pending.
    double slow_from_ = -std::numeric_limits<double>::infinity();
};

}  // namespace sound
