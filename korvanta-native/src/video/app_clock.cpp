#include <korvanta/video/app_clock.h>

#include <chrono>

namespace korvanta {

AppVideoClock::AppVideoClock(double time) : time_(time), seen_(time) {}

double AppVideoClock::now() {
    std::lock_guard<std::mutex> guard(lock_);
    seen_ = time_;
    return seen_;
}

void AppVideoClock::sleep_for(double seconds) {
    std::unique_lock<std::mutex> guard(lock_);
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

void AppVideoClock::ended() {
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
    changed_.notify_all();
}

bool AppVideoClock::advance(double time, double bound) {
    std::unique_lock<std::mutex> guard(lock_);
    time_ = time;
    changed_.notify_all();
    return changed_.wait_for(guard, std::chrono::duration<double>(bound), [&] {
        return ended_ || interrupted_ || (waiting_ && target_ > time_);
    });
}

void AppVideoClock::interrupt() {
    std::lock_guard<std::mutex> guard(lock_);
    interrupted_ = true;
    changed_.notify_all();
}

}  // namespace korvanta
