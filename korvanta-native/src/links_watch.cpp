/*
 * Polls the reduced-motion setting on a detached thread once per period and stores each answer in
 * a shared flag. reduced_motion_thread makes a WatcherStop shared by the returned watcher and the
 * thread. Destroying or overwriting the watcher requests a stop, which wakes the sleeping thread
 * at once. The thread also ends when the flag it holds weakly has been dropped. A WatcherStart
 * carries both into the thread, which owns it once the thread exists.
 */
#include <korvanta/links.h>

#include <pthread.h>

#include <korvanta/diag.h>

namespace korvanta {
namespace {

constexpr std::chrono::milliseconds POLL_PERIOD{1000};

struct WatcherStart {
    std::weak_ptr<ReducedMotionFlag> flag;
    std::shared_ptr<WatcherStop> stop;
};

void* watcher_main(void* arg) {
    // Takes ownership of the start block handed over by reduced_motion_thread, so it is freed when
    // the thread returns.
    std::unique_ptr<WatcherStart> start(static_cast<WatcherStart*>(arg));
    set_thread_name("korvanta-reduced-motion");
    watch_reduced_motion(std::move(start->flag), *start->stop);
    return nullptr;
}

}  // namespace

void WatcherStop::request() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

bool WatcherStop::sleep_unless_stopped(std::chrono::milliseconds period) {
    const auto until = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so a stop requested earlier returns true at once; a
    // timeout with no stop returns false.
    return wake_.wait_until(lock, until, [&] { return stopped_; });
}

void watch_reduced_motion(std::weak_ptr<ReducedMotionFlag> flag, WatcherStop& stop) {
    // A stop ends the loop only between polls; a query already running finishes first.
    while (!stop.sleep_unless_stopped(POLL_PERIOD)) {
        // Held only for the store: the runner's drop is what ends this thread.
        const std::shared_ptr<ReducedMotionFlag> strong = flag.lock();
        if (!strong) {
            return;
        }
        strong->set(query_reduced_motion());
    }
}

ReducedMotionWatcher& ReducedMotionWatcher::operator=(ReducedMotionWatcher&& other) noexcept {
    if (this != &other) {
        // A moved-from watcher has no stop handle, so only a live one stops its thread.
        if (stop_) {
            stop_->request();
        }
        // Moving out leaves other's handle null, so its destructor does not stop the thread that
        // now belongs to this watcher.
        stop_ = std::move(other.stop_);
    }
    return *this;
}

ReducedMotionWatcher::~ReducedMotionWatcher() {
    if (stop_) {
        stop_->request();
    }
}

std::optional<ReducedMotionWatcher> reduced_motion_thread(std::weak_ptr<ReducedMotionFlag> flag) {
    auto stop = std::make_shared<WatcherStop>();
    auto start = std::make_unique<WatcherStart>(WatcherStart{std::move(flag), stop});
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return std::nullopt;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, watcher_main, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        return std::nullopt;
    }
    // On every earlier return the unique_ptr still owns the block and frees it; from here on
    // watcher_main frees it.
    start.release();  // the thread owns it now
    return ReducedMotionWatcher(std::move(stop));
}

}  // namespace korvanta
