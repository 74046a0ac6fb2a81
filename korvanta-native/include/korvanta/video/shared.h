// What a clip's decode thread shares with the application and the renderer. Three locks (error,
// pool, latest) guard their own fields and are never held together; the counters and flags are
// single atomic words. Owned jointly (shared_ptr) by the video screen and the decode thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvanta {

// One decoded picture as the renderer uploads it.
struct VideoFrame {
    std::vector<std::uint8_t> luma;    // width x height, rows of width bytes
    std::vector<std::uint8_t> chroma;  // U, V interleaved: ceil(h / 2) rows of 2 * ceil(w / 2)
    std::uint64_t sequence = 0;        // publish count when published; 1 for the first
    double pts = 0.0;                  // seconds on the decode thread's clock, loops included
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class VideoShared {
public:
    // Spare frames kept for reuse, so that steady playback allocates no plane buffers.
    static constexpr std::size_t POOL_CAPACITY = 3;

    VideoShared();

    // Any thread. Replaces the error text.
    void publish_error(std::string text);
    bool has_error() const;
    std::optional<std::string> error() const;

    // Any thread. A spare frame from the pool (its buffers' capacity reused), or an empty one.
    VideoFrame take_spare();
    // Any thread. Keeps `frame` as a spare when the pool has room; frees it otherwise, outside
    // the lock.
    void give_spare(VideoFrame frame);
    std::size_t spare_count() const;

    // Decode thread. Puts `frame` in latest and returns what was there.
    std::optional<VideoFrame> replace_latest(VideoFrame frame);
    // Renderer. Takes the latest frame out, leaving none.
    std::optional<VideoFrame> take_latest();

    std::atomic<std::uint64_t> published{0};  // written by the decode thread after latest
    std::atomic<std::uint8_t> loop{0};        // set by the starter before the thread runs
    std::atomic<std::uint8_t> stop{0};        // set by the application; read before each sample

private:
    mutable std::mutex error_lock_;
    std::optional<std::string> error_;
    mutable std::mutex pool_lock_;
    std::vector<VideoFrame> pool_;
    std::mutex latest_lock_;
    std::optional<VideoFrame> latest_;
};

// The renderer's side, once per rendered frame: the latest frame when one newer than `consumed`
// has been published (consumed becomes its sequence), else none.
std::optional<VideoFrame> take_video_frame(VideoShared& shared, std::uint64_t& consumed);
// The renderer's side, after uploading: hands the frame's planes back for reuse.
void return_video_frame(VideoShared& shared, VideoFrame frame);

}  // namespace korvanta
