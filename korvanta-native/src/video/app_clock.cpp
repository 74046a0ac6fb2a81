#include <korvanta/video/app_clock.h>

#include <chrono>

namespace korvanta {

AppVideoClock::AppVideoClock(double time) : time_(time), seen_(time) {}

double AppVideoClock::now() {
    std::lock_guard<std::mutex> guard(lock_);
    ++progress_;
    seen_ = time_;
    return seen_;
}

void AppVideoClock::sleep_for(double seconds) {
    std::unique_lock<std::mutex> guard(lock_);
    ++progress_;
    const double target = seen_ + seconds;
    if (interrupted_ || time_ >= target) {
        return;
    }
    target_ = target;
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(guard, [&] { return interrupted_ || time_ >= target; });
    waiting_ = false;
}

void AppVideoClock::progressed() {
    std::lock_guard<std::mutex> guard(lock_);
    ++progress_;
}

void AppVideoClock::ended() {
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
    changed_.notify_all();
}

bool AppVideoClock::advance(double time, double stall) {
    std::unique_lock<std::mutex> guard(lock_);
    time_ = time;
    changed_.notify_all();
    const auto done = [&] { return ended_ || interrupted_ || (waiting_ && target_ > time_); };
    // A bound on the whole wait would depend on the machine's speed; only a thread that does
    // nothing at all for `stall` seconds is given up on.
    for (;;) {
        const std::uint64_t before = progress_;
        if (changed_.wait_for(guard, std::chrono::duration<double>(stall), done)) {
            return true;
        }
        if (progress_ == before) {
            stalled_ = true;
            return false;
        }
    }
}

bool AppVideoClock::stalled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stalled_;
}

void AppVideoClock::interrupt() {
    std::lock_guard<std::mutex> guard(lock_);
    interrupted_ = true;
    changed_.notify_all();
}

}  // namespace korvanta
