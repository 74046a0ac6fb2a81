// Real time for the app clock's stall check that moves only when the test lets it pass: the test
// drives each step of a slow or a stalled decode thread, so no load on the machine can stretch a
// step past the clock's window.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>

#include <korvanta/video/app_clock.h>

namespace korvanta::test {

class ManualStallTime final : public StallTime {
public:
    double now() override { return now_.load(); }

    // The clock's thread, holding the clock's lock: counts the wait, then waits for a
    // notification only (from the clock, or from `pass`).
    void wait_until(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                    double) override {
        {
            std::lock_guard<std::mutex> guard(own_);
            clock_lock_ = lock.mutex();
            clock_changed_ = &changed;
            ++waits_;
        }
        waited_.notify_all();
        changed.wait(lock);
    }

    // Test thread: true once the clock has begun its `count`th wait, false if `advanced` ended
    // first.
    bool await_wait(std::uint64_t count, const std::future<bool>& advanced) {
        std::unique_lock<std::mutex> guard(own_);
        while (waits_ < count) {
            if (advanced.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                return false;
            }
            waited_.wait_for(guard, std::chrono::milliseconds(1));
        }
        return true;
    }

    // Test thread, while the clock waits (after `await_wait`): `seconds` pass, and the wait is
    // woken to see them.
    void pass(double seconds) {
        std::mutex* lock = nullptr;
        std::condition_variable* changed = nullptr;
        {
            std::lock_guard<std::mutex> guard(own_);
            lock = clock_lock_;
            changed = clock_changed_;
        }
        std::lock_guard<std::mutex> guard(*lock);
        now_.store(now_.load() + seconds);
        changed->notify_all();
    }

private:
    std::atomic<double> now_{0.0};
    std::mutex own_;
    std::condition_variable waited_;
    std::uint64_t waits_ = 0;
    std::mutex* clock_lock_ = nullptr;
    std::condition_variable* clock_changed_ = nullptr;
};

}  // namespace korvanta::test
