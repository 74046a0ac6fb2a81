// The windowed run: creates the window and the GPU on the first resume, feeds window events into
// the runner's input, follows resizes and visibility, runs one frame per redraw (with the rebuild
// after a lost device) and paces frames. Main thread, inside the event loop.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <korvanta/runner.h>
#include <korvanta/window/event.h>
#include <korvanta/window/sdl_window.h>

namespace korvanta {

using Instant = std::chrono::steady_clock::time_point;

// now + max(1 ms, interval), at most now + 1 s.
Instant frame_deadline(Instant now, float interval);

// Routes an input event into `input`, positions divided by the scale factor `s`. False for
// events that are not input.
bool route_input(const WindowEvent& event, float s, double t, InputState& input);

// Maps the millisecond stamps of one clock onto the runner's clock. The offset between the two
// is learnt from the events themselves: none arrives before it happened, so the smallest gap
// seen between a stamp and its arrival is the offset. Events keep their spacing however late a
// slow frame lets them in.
class StampMapping {
public:
    // The runner time of an event stamped `ms` that arrives at runner time `now`: never after
    // `now`, never before 0. The first stamp counts as prompt unless `start_at` placed it.
    double time_of(std::uint32_t ms, double now);
    // Before the first mapping: the event stamped `ms` happened at runner time `at`.
    void start_at(std::uint32_t ms, double at);
    bool started() const { return started_; }

private:
    bool started_ = false;
    std::uint32_t last_ = 0;
    std::int64_t unwrapped_ = 0;  // `last_` without its wrap-arounds
    double offset_ = 0;           // runner seconds minus stamp seconds
};

// The runner time of each window event: a stamped event's own time, else its arrival `now`.
// The usual X servers stamp events with the system's monotonic clock in milliseconds, cut to 32
// bits; when the first stamp agrees with that clock (`monotonic_ms` at the arrival), it places
// the stamps from the first event on, however late the first of them arrives.
class EventTimes {
public:
    double time_of(const WindowEvent& event, double now, std::uint64_t monotonic_ms);

private:
    StampMapping window_system_;
    StampMapping shell_;
};

class WindowRunner {
public:
    WindowRunner(RunnerConfig config, RunOptions options, Instant start);

    void handle_event(const WindowEvent& event);
    // After a batch of events: when to wake next (none: wait for events).
    std::optional<Instant> about_to_wait();

    void resize(std::uint32_t width, std::uint32_t height);
    void set_suspended();
    void apply_window_requests();

    bool ended = false;
    int exit_status = 0;
    bool redraw_requested = false;

    // For tests: the started run, absent before the first resume.
    std::optional<Runner>& runner() { return runner_; }
    bool has_presenter() const { return presenter_.has_value(); }
    CursorShape applied_cursor() const { return applied_cursor_; }
    bool applied_cursor_hidden() const { return applied_cursor_hidden_; }
    float scale_factor() const;
    std::uint32_t window_id() const;

private:
    struct PendingStart {
        RunnerConfig config;
        RunOptions options;
    };

    void resume();
    void frame();
    bool rebuild();
    // Records the frame's times and prints the statistics line when one is due.
    void frame_time(Instant frame_start, double acquire_ms);
    double seconds_since_start(Instant now) const;

    std::optional<PendingStart> pending_start_;
    Instant start_time_;
    std::optional<Runner> runner_;
    std::optional<SdlWindow> window_;
    std::optional<gpu::Presenter> presenter_;
    std::optional<Instant> last_frame_;
    std::optional<Instant> deadline_;
    std::optional<float> refresh_rate_;
    bool hidden_ = false;
    bool occluded_ = false;
    bool frame_skipped_ = false;
    EventTimes event_times_;
    CursorShape applied_cursor_ = CursorShape::Default;
    bool applied_cursor_hidden_ = false;
};

// The windowed branch of `run`: gives the process's exit status.
int run_windowed(RunnerConfig config, RunOptions options, Instant start);

}  // namespace korvanta
