#include <korvanta/video/app_clock.h>

#include <chrono>

namespace korvanta {
namespace {

class SteadyStallTime final : public StallTime {
public:
    double now() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void wait_until(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                    double deadline) override {
        using namespace std::chrono;
        changed.wait_until(lock, steady_clock::time_point(
                                     ceil<steady_clock::duration>(duration<double>(deadline))));
    }
};

}  // namespace

std::shared_ptr<StallTime> steady_stall_time() { return std::make_shared<SteadyStallTime>(); }

AppVideoClock::AppVideoClock(double time, std::shared_ptr<StallTime> real)
    : real_(std::move(real)), time_(time), seen_(time) {}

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
    // A bound on the whole wait would depend on the machine's speed; only a thread that does
    // nothing at all for `stall` seconds is given up on. Progress is looked for when a wait
    // ends, so a thread that calls the clock between waits is never given up on.
    std::uint64_t seen = progress_;
    double since = real_->now();
    while (!(ended_ || interrupted_ || (waiting_ && target_ > time_))) {
        const double now = real_->now();
        if (progress_ != seen) {
            seen = progress_;
            since = now;
        } else if (now - since >= stall) {
            stalled_ = true;
            return false;
        }
        real_->wait_until(changed_, guard, since + stall);
    }
    return true;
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
