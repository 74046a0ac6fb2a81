/*
 * Holds a parameter's pending automation events in a fixed array sorted by time and turns them
 * into per-frame values. `schedule` and its wrappers insert or replace events; `advance_run` fills
 * frames cheaply by stepping the current segment with a precomputed factor and only calls
 * `advance_slow` at the frame whose time reaches the next event. `advance_slow` retires the due
 * events, starts a new segment from them and recomputes the step. `take_ramp_end` and
 * `apply_front_rule` pick the segment's mode from the front event and the last retired kind, so
 * they run whenever the front event changes.
 */
#include <sound/automation.h>

#include <algorithm>
#include <cmath>

namespace sound {
namespace {

bool is_ramp(AutomationKind kind) {
    return kind == AutomationKind::ExponentialRamp || kind == AutomationKind::LinearRamp;
}

}  // namespace

AudioParam::AudioParam(double value, double period)
    : target_value_(value),
      segment_start_value_(value),
      value_(value),
      ramp_end_value_(value),
      period_(period) {}

// Drops every pending event and segment state, keeping only the frame period.
void AudioParam::reset(double value) {
    *this = AudioParam(value, period_);
}

void AudioParam::schedule(const AutomationEvent& event) {
    // A NaN time constant would fit neither the approach nor the jump of a SetTarget.
    if (!std::isfinite(event.time) || !std::isfinite(event.value) ||
        std::isnan(event.time_constant)) {
        return;
    }
    // An event of the same kind within TIME_EPSILON of a pending one overwrites it instead of
    // adding a second; only an overwritten front event can change the running segment, so only
    // that case recomputes the mode.
    for (std::size_t i = 0; i < count_; ++i) {
        if (events_[i].kind == event.kind &&
            std::fabs(events_[i].time - event.time) < TIME_EPSILON) {
            events_[i] = event;
            if (i == 0) {
                mark_dirty();
                apply_front_rule();
            }
            return;
        }
    }
    // With the array full, the new event is dropped without notice.
    if (count_ == MAX_EVENTS) {
        return;
    }
    // After the last event at or before the new time, so that simultaneous events keep the order
    // in which they were scheduled.
    std::size_t at = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (events_[i].time <= event.time + TIME_EPSILON) {
            at = i + 1;
        }
    }
    for (std::size_t i = count_; i > at; --i) {
        events_[i] = events_[i - 1];
    }
    events_[at] = event;
    ++count_;
    // A new front event may be a ramp the current segment must now head toward, so the mode is
    // chosen again.
    if (at == 0) {
        mark_dirty();
        apply_front_rule();
    }
}

void AudioParam::set_value_at(double value, double time) {
    schedule({.time_constant = 0, .time = time, .value = value, .kind = AutomationKind::SetValue});
}

void AudioParam::linear_ramp_to(double value, double time) {
    schedule(
        {.time_constant = 0, .time = time, .value = value, .kind = AutomationKind::LinearRamp});
}

void AudioParam::exponential_ramp_to(double value, double time) {
    schedule({.time_constant = 0,
              .time = time,
              .value = value,
              .kind = AutomationKind::ExponentialRamp});
}

void AudioParam::set_target_at(double value, double time, double time_constant) {
    schedule({.time_constant = time_constant,
              .time = time,
              .value = value,
              .kind = AutomationKind::SetTarget});
}

void AudioParam::cancel_from(double time) {
    // The events are sorted by time, so removing from the back until an earlier one is met removes
    // exactly those at or after `time`.
    while (count_ > 0 && events_[count_ - 1].time >= time) {
        --count_;
    }
    mark_dirty();
    apply_front_rule();
}

// A ramp is a segment from the current start value to the ramp's value at its time; for example,
// an exponential ramp from 0.5 to -1 takes Hold, so the value stays 0.5 and jumps to -1 when the
// ramp event is retired.
void AudioParam::take_ramp_end(const AutomationEvent& ramp) {
    ramp_end_time_ = ramp.time;
    ramp_end_value_ = ramp.value;
    if (ramp.kind == AutomationKind::LinearRamp) {
        mode_ = Mode::Linear;
    } else {
        // No exponential path through or from zero: hold, then jump at the ramp's time.
        mode_ = segment_start_value_ * ramp.value <= 0 ? Mode::Hold : Mode::Exponential;
    }
}

void AudioParam::apply_front_rule() {
    if (count_ > 0 && is_ramp(events_[0].kind)) {
        take_ramp_end(events_[0]);
    } else {
        // With no ramp ahead, a SetTarget that is already retired keeps approaching its value;
        // anything else holds.
        mode_ = last_kind_ == AutomationKind::SetTarget ? Mode::Target : Mode::Hold;
    }
}

double AudioParam::segment_value_at(double time) const {
    const double d = time - segment_start_time_;
    const double s = segment_start_value_;
    switch (mode_) {
        case Mode::Exponential:
            return s * std::pow(ramp_end_value_ / s, d / (ramp_end_time_ - segment_start_time_));
        case Mode::Linear:
            return s + d * (ramp_end_value_ - s) / (ramp_end_time_ - segment_start_time_);
        case Mode::Target:
            return target_value_ + (s - target_value_) * std::exp(-d / target_time_constant_);
        case Mode::Hold:
            break;
    }
    return s;
}

// Retires the due events, then evaluates the segment's closed form.
double AudioParam::advance_slow(double time) {
    while (count_ > 0 && events_[0].time <= time) {
        const AutomationEvent event = events_[0];
        for (std::size_t i = 1; i < count_; ++i) {
            events_[i - 1] = events_[i];
        }
        --count_;
        // SetValue and ramps both end their segment at exactly their value and time, which becomes
        // the next segment's start.
        if (event.kind != AutomationKind::SetTarget) {
            segment_start_time_ = event.time;
            segment_start_value_ = event.value;
            last_kind_ = event.kind;
            mode_ = Mode::Hold;
        } else {
            // A SetTarget starts from wherever the current segment is at its time, so the approach
            // continues without a jump.
            const double v = segment_value_at(event.time);
            segment_start_time_ = event.time;
            segment_start_value_ = v;
            last_kind_ = AutomationKind::SetTarget;
            if (event.time_constant > 0) {
                target_value_ = event.value;
                target_time_constant_ = event.time_constant;
                mode_ = Mode::Target;
            } else {
                // A zero time constant reaches its value at once: a SetValue.
                last_kind_ = AutomationKind::SetValue;
                segment_start_value_ = event.value;
                mode_ = Mode::Hold;
            }
        }
        mark_dirty();
        if (count_ > 0 && is_ramp(events_[0].kind)) {
            take_ramp_end(events_[0]);
        }
    }

    // The next event's time is where `advance_run` must leave the stepped path again; with none
    // left, it never does.
    slow_from_ = count_ > 0 ? events_[0].time : std::numeric_limits<double>::infinity();
    const double s = segment_start_value_;
    const double e = ramp_end_value_;
    const double span = ramp_end_time_ - segment_start_time_;
    value_ = segment_value_at(time);
    switch (mode_) {
        case Mode::Exponential:
            // Per-frame steps matching the closed forms: from 1 to 4 over 2 s at 48 kHz, each
            // frame multiplies by 4^(1/96000); a target's offset shrinks by exp(-period/τ).
            step_factor_ = std::pow(e / s, period_ / span);
            break;
        case Mode::Linear:
            step_factor_ = (e - s) / span * period_;
            break;
        case Mode::Target:
            step_factor_ = std::exp(-period_ / target_time_constant_);
            target_offset_ = value_ - target_value_;
            break;
        case Mode::Hold:
            step_factor_ = 0;
            break;
    }
    return value_;
}

// Writes `count` values for frames `first` onward at times frame·period, each frame stepped from
// the previous one, except the frame whose time first reaches the next event, which is evaluated
// exactly by `advance_slow`.
void AudioParam::advance_run(std::uint64_t first, std::size_t count, double period, double* out) {
    const auto time_of = [&](std::size_t j) { return static_cast<double>(first + j) * period; };
    std::size_t j = 0;
    while (j < count) {
        // The frames before the first one that takes the slow path: a guess from the division,
        // then corrected with the very times `advance` would be given, which only grow with j.
        const double guess = slow_from_ / period - static_cast<double>(first);
        std::size_t end = count;
        if (guess < static_cast<double>(count)) {
            end = guess > static_cast<double>(j) ? static_cast<std::size_t>(guess) : j;
        }
        while (end > j && time_of(end - 1) >= slow_from_) {
            --end;
        }
        while (end < count && !(time_of(end) >= slow_from_)) {
            ++end;
        }
        // The stepped state in a local: `out` might alias it, which would put every frame's
        // step through memory.
        const double step = step_factor_;
        switch (mode_) {
            case Mode::Exponential: {
                double v = value_;
                for (; j < end; ++j) {
                    // The value is stepped before it is written, because `value_` already holds
                    // the value of the frame before.
                    v *= step;
                    out[j] = v;
                }
                value_ = v;
                break;
            }
            case Mode::Linear: {
                double v = value_;
                for (; j < end; ++j) {
                    v += step;
                    out[j] = v;
                }
                value_ = v;
                break;
            }
            case Mode::Target: {
                const double target = target_value_;
                double offset = target_offset_;
                double v = value_;
                for (; j < end; ++j) {
                    offset *= step;
                    v = target + offset;
                    out[j] = v;
                }
                target_offset_ = offset;
                value_ = v;
                break;
            }
            case Mode::Hold:
                std::fill(out + j, out + end, value_);
                j = end;
                break;
        }
        // `end` stopped short of `count` only at a frame due for the slow path.
        if (j < count) {
            out[j] = advance_slow(time_of(j));
            ++j;
        }
    }
}

}  // namespace sound
