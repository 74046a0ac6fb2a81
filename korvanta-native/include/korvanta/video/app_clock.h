// A decode thread's clock that follows the application's time instead of the monotonic one, for
// runs whose frames take longer than the time they stand for (a capture on a software GPU): the
// clip then shows the picture of the application's time, whatever the frames cost. Shared
// (shared_ptr) by the application and the decode thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include <korvanta/video/playback.h>

namespace korvanta {

// The real time by which a stalled decode thread is told from a slow one: the steady clock, or a
// test's own, which moves only when the test says.
class StallTime {
public:
    virtual ~StallTime() = default;
    virtual double now() = 0;  // seconds
    // Waits on `changed`, with `lock` held on entry and on return, until it is notified or now()
    // reaches `deadline`; it may return early.
    virtual void wait_until(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                            double deadline) = 0;
};

std::shared_ptr<StallTime> steady_stall_time();

class AppVideoClock final : public VideoClock {
public:
    explicit AppVideoClock(double time, std::shared_ptr<StallTime> real = steady_stall_time());

    // Decode thread. The application's time as last set.
    double now() override;
    // Decode thread. Blocks until the application's time reaches the time now() last returned
    // plus `seconds` (a time set in between does not stretch the wait), or until interrupted.
    void sleep_for(double seconds) override;
    void progressed() override;
    void ended() override;

    // Application. Sets the time, wakes the decode thread and waits until it has published every
    // picture due by `time`: it waits for a later time, or has ended, or was interrupted. However
    // slowly the thread runs, the wait goes on while it makes progress (any call on the clock);
    // only `stall` seconds of real time without any give up: false, and the clock is stalled.
    bool advance(double time, double stall);
    // Application. An advance gave up on the decode thread.
    bool stalled() const;
    // Any thread. Wakes a sleeping decode thread for good, so that a stopped clip ends promptly;
    // later sleeps return at once.
    void interrupt();

private:
    std::shared_ptr<StallTime> real_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    double time_;
    double seen_;             // what now() last returned
    double target_ = 0;       // what the decode thread sleeps for, while waiting_
    bool waiting_ = false;
    bool ended_ = false;
    bool interrupted_ = false;
    bool stalled_ = false;
    std::uint64_t progress_ = 0;  // calls from the decode thread
};

}  // namespace korvanta
