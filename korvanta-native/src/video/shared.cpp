/*
 * Holds the state shared by the decode thread and the application: an error text, a pool of spare
 * frames and the single latest frame, each behind its own mutex. The decode thread takes spares to
 * fill, swaps each into latest and raises published. take_video_frame returns early without the
 * latest lock when nothing new was published, and return_video_frame gives frames back to the
 * pool.
 */
#include <korvanta/video/shared.h>

namespace korvanta {

// Because push_back only happens below capacity, it never allocates under the lock.
VideoShared::VideoShared() { pool_.reserve(POOL_CAPACITY); }

void VideoShared::publish_error(std::string text) {
    // A later error replaces an earlier one; the old text is destroyed after the lock is released.
    std::string previous;
    {
        std::lock_guard lock(error_lock_);
        if (error_) {
            previous = std::move(*error_);
        }
        error_ = std::move(text);
    }
}

bool VideoShared::has_error() const {
    std::lock_guard lock(error_lock_);
    return error_.has_value();
}

std::optional<std::string> VideoShared::error() const {
    std::lock_guard lock(error_lock_);
    return error_;
}

VideoFrame VideoShared::take_spare() {
    {
        std::lock_guard lock(pool_lock_);
        if (!pool_.empty()) {
            VideoFrame frame = std::move(pool_.back());
            pool_.pop_back();
            return frame;
        }
    }
    return VideoFrame{};
}

void VideoShared::give_spare(VideoFrame frame) {
    VideoFrame unwanted;
    {
        std::lock_guard lock(pool_lock_);
        if (pool_.size() < POOL_CAPACITY) {
            pool_.push_back(std::move(frame));
            return;
        }
        unwanted = std::move(frame);
    }
    // `unwanted` is freed here, after the lock.
}

std::size_t VideoShared::spare_count() const {
    std::lock_guard lock(pool_lock_);
    return pool_.size();
}

std::optional<VideoFrame> VideoShared::replace_latest(VideoFrame frame) {
    std::lock_guard lock(latest_lock_);
    std::optional<VideoFrame> previous = std::move(latest_);
    latest_ = std::move(frame);
    return previous;
}

std::optional<VideoFrame> VideoShared::take_latest() {
    std::lock_guard lock(latest_lock_);
    std::optional<VideoFrame> frame = std::move(latest_);
    // A moved-from optional stays engaged, so it is reset explicitly.
    latest_.reset();
    return frame;
}

std::optional<VideoFrame> take_video_frame(VideoShared& shared, std::uint64_t& consumed) {
    if (shared.published.load(std::memory_order_acquire) <= consumed) {
        return std::nullopt;
    }
    std::optional<VideoFrame> frame = shared.take_latest();
    if (frame) {
        // consumed takes the sequence of the frame actually taken, which may be newer than the
        // count read above.
        consumed = frame->sequence;
    }
    return frame;
}

void return_video_frame(VideoShared& shared, VideoFrame frame) {
    shared.give_spare(std::move(frame));
}

}  // namespace korvanta
