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
    CursorShape applied_cursor_ = CursorShape::Default;
    bool applied_cursor_hidden_ = false;
};

// The windowed branch of `run`: gives the process's exit status.
int run_windowed(RunnerConfig config, RunOptions options, Instant start);

}  // namespace korvanta
