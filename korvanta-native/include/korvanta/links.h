// Services that reach the desktop through child processes: opening a link with the desktop's
// opener, and the desktop's reduced-motion preference with its once-a-second watcher thread.
// Children are started with an argument vector, never through a shell. Any thread may call
// `open_url` and `query_reduced_motion`.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace korvanta {

// Keeps a copy of the environment as it is now, for every child started later: the program sets
// variables for its own libraries (a runtime folder, the EGL platform) that children must not
// inherit. Call once at start-up, before anything changes the environment; before it, children
// get the current one.
void keep_start_environment();

// Starts "xdg-open" with `url` as its only argument and returns at once; a detached thread waits
// for the child so that no zombie stays behind. A child that can't start is reported on standard
// error and otherwise ignored.
void open_url(std::string_view url);

// Asks "gsettings" synchronously whether the desktop's animations are switched off. A missing or
// failing tool reads as false.
bool query_reduced_motion();

// True when the desktop asks for reduced motion. The runner holds the only strong reference; the
// watcher thread holds a weak one and writes it; the main thread reads it every frame.
struct ReducedMotionFlag {
    explicit ReducedMotionFlag(bool reduced) : value(reduced) {}

    bool get() const { return value.load(std::memory_order_relaxed); }
    void set(bool reduced) { value.store(reduced, std::memory_order_relaxed); }

    std::atomic<bool> value;
};

// Wakes a sleeping watcher early so that it ends now rather than at its next poll.
class WatcherStop {
public:
    void request();
    // Sleeps for `period` (continuing after spurious wake-ups); true when a stop was requested.
    bool sleep_unless_stopped(std::chrono::milliseconds period);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
};

// The watcher's body: once a second, stores `query_reduced_motion()` into the flag; ends when the
// flag is gone or a stop is requested.
void watch_reduced_motion(std::weak_ptr<ReducedMotionFlag> flag, WatcherStop& stop);

// The owner's handle of the detached "korvanta-reduced-motion" thread. The thread is never
// joined: dropping the handle asks it to end, which it does at once (or, in the middle of a
// query, as soon as the query returns).
class ReducedMotionWatcher {
public:
    explicit ReducedMotionWatcher(std::shared_ptr<WatcherStop> stop) : stop_(std::move(stop)) {}
    ReducedMotionWatcher(ReducedMotionWatcher&&) noexcept = default;
    ReducedMotionWatcher& operator=(ReducedMotionWatcher&& other) noexcept;
    ~ReducedMotionWatcher();

private:
    std::shared_ptr<WatcherStop> stop_;
};

// Starts the watcher thread under the name "korvanta-reduced-motion"; none when the system can't
// start a thread.
std::optional<ReducedMotionWatcher> reduced_motion_thread(std::weak_ptr<ReducedMotionFlag> flag);

}  // namespace korvanta
