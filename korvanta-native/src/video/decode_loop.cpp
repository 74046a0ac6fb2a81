/*
 * Runs a video track's decode on a detached thread and publishes each frame once the clock reaches
 * its presentation time. start_video creates the shared state with looping on and hands a heap
 * ThreadStart to the thread, which takes ownership of it. decode_loop builds a decoder for each
 * pass, feeds it every sample, and FrameSink copies each decoded picture into a pooled VideoFrame
 * held in a small reorder buffer. Once more than REORDER_DEPTH frames wait, the earliest is
 * presented; after a flush the rest go out in time order. Each pass shifts frame times by
 * loop_step, and the clock hears ended() on every return.
 */
#include <korvanta/video/playback.h>

#include <korvanta/diag.h>
#include <korvanta/video/software.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace korvanta {
namespace {

constexpr std::size_t STACK_BYTES = 2 * 1024 * 1024;
// Frames held back to restore presentation order; the fifth decoded one lets the earliest go.
constexpr std::size_t REORDER_DEPTH = 4;

class SteadyClock final : public VideoClock {
public:
    // Only differences from the value taken at the loop's start matter, so steady_clock's epoch is
    // irrelevant.
    double now() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void sleep_for(double seconds) override {
        // libstdc++ resumes nanosleep after a signal with the time left.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

// A time that is not a number waits and sorts as 0.
double wait_time(double pts) { return std::isnan(pts) ? 0.0 : pts; }

// The larger of the two durations; when one is not a number, the other.
double loop_step(const VideoTrack& track) {
    // With a clip_duration of 2.0 s and a frame_duration of 0.04 s the step is 2.0; a NaN clip
    // duration gives 0.04.
    if (std::isnan(track.clip_duration)) {
        return track.frame_duration;
    }
    if (std::isnan(track.frame_duration)) {
        return track.clip_duration;
    }
    return std::max(track.clip_duration, track.frame_duration);
}

class FrameSink final : public PictureSink {
public:
    // The offset is held by reference, so decode_loop's offset += step reaches later pictures
    // without rebuilding the sink.
    FrameSink(VideoShared& shared, const double& offset, std::vector<VideoFrame>& reorder)
        : shared_(shared), offset_(offset), reorder_(reorder) {}
    void take(const DecodedPicture& picture) override {
        copy_picture(shared_, offset_, picture, reorder_);
    }

private:
    VideoShared& shared_;
    const double& offset_;
    std::vector<VideoFrame>& reorder_;
};

// Index of the earliest frame, the first of equal times.
std::size_t earliest(const std::vector<VideoFrame>& frames) {
    // Strict < keeps the first of equal times; callers pass a non-empty vector, and an empty one
    // yields 0.
    std::size_t best = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (wait_time(frames[i].pts) < wait_time(frames[best].pts)) {
            best = i;
        }
    }
    return best;
}

// The thread's own state: owned, or shared with the application.
struct ThreadStart {
    VideoTrack track;
    std::shared_ptr<VideoShared> shared;
    DecodeEnv env;
};

void* thread_main(void* arg) {
    // Takes back the ownership that start_video released, so the ThreadStart is freed when the
    // loop returns.
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
    set_thread_name("korvanta-video");
    decode_loop(start->track, start->shared, start->env);
    return nullptr;
}

// Checks that a plane of `rows` rows of `used` bytes at `stride` lies inside its byte range.
void check_plane(const PicturePlane& plane, std::size_t rows, std::size_t used) {
    if (rows == 0 || used == 0) {
        return;
    }
    // A negative stride is rejected before the cast, since the cast would otherwise wrap it to a
    // huge size.
    KORVANTA_CHECK(plane.stride >= 0 && static_cast<std::size_t>(plane.stride) >= used,
                   "a decoded picture's stride is shorter than its width");
    // The last row needs only its used bytes, not a whole stride: 3 rows at stride 64 with 50 used
    // need 2*64+50 = 178 bytes.
    const std::size_t needed = (rows - 1) * static_cast<std::size_t>(plane.stride) + used;
    KORVANTA_CHECK(plane.bytes.size() >= needed,
                   "a decoded picture's plane is shorter than its size needs");
}

}  // namespace

DecodeEnv software_decode_env() {
    return DecodeEnv{
        .make_decoder = [](const VideoTrack& track) -> Result<std::unique_ptr<VideoDecoder>> {
            auto decoder = SoftwareDecoder::create(track);
            if (!decoder) {
                return Error{decoder.error()};
            }
            return std::unique_ptr<VideoDecoder>(std::move(*decoder));
        },
        .clock = std::make_shared<SteadyClock>(),
    };
}

Result<std::shared_ptr<VideoShared>> start_video(VideoTrack track, DecodeEnv env) {
    auto shared = std::make_shared<VideoShared>();
    // Looping is on unless the application clears it.
    shared->loop.store(1);
    auto start = std::make_unique<ThreadStart>(
        ThreadStart{.track = std::move(track), .shared = shared, .env = std::move(env)});

    pthread_attr_t attr;
    KORVANTA_CHECK(pthread_attr_init(&attr) == 0, "pthread_attr_init failed");
    // Each step runs only if the previous one succeeded, so rc keeps the first failure; a detached
    // thread is never joined.
    int rc = pthread_attr_setstacksize(&attr, STACK_BYTES);
    if (rc == 0) {
        rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    }
    pthread_t thread;
    if (rc == 0) {
        rc = pthread_create(&thread, &attr, thread_main, start.get());
    }
    // The attributes are destroyed on success and on failure alike.
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        return Error{std::strerror(rc)};
    }
    // Released only after pthread_create succeeded; on failure the unique_ptr still frees the
    // ThreadStart.
    start.release();  // the thread owns it now
    return shared;
}

void copy_picture(VideoShared& shared, double offset, const DecodedPicture& picture,
                  std::vector<VideoFrame>& reorder) {
    VideoFrame frame = shared.take_spare();
    const std::size_t w = picture.width;
    const std::size_t h = picture.height;
    // Chroma width rounds up: a width of 5 gives 3 chroma columns.
    const std::size_t cw = (w + 1) / 2;
    // An odd height still has a last chroma row: ceil(h / 2) rows.
    const std::size_t ch = (h + 1) / 2;
    // All three planes are checked before any memcpy, so every row read below lies inside its
    // span.
    check_plane(picture.luma, h, w);
    check_plane(picture.chroma_u, ch, cw);
    check_plane(picture.chroma_v, ch, cw);

    frame.luma.resize(w * h);
    // Chroma rows hold interleaved U,V pairs, 2*cw bytes per row.
    frame.chroma.resize(2 * cw * ch);
    for (std::size_t r = 0; r < h; ++r) {
        const std::uint8_t* src =
            picture.luma.bytes.data() + r * static_cast<std::size_t>(picture.luma.stride);
        // Rows are packed at width w, dropping the stride's padding.
        std::memcpy(frame.luma.data() + r * w, src, w);
    }
    for (std::size_t r = 0; r < ch; ++r) {
        const std::uint8_t* u =
            picture.chroma_u.bytes.data() + r * static_cast<std::size_t>(picture.chroma_u.stride);
        const std::uint8_t* v =
            picture.chroma_v.bytes.data() + r * static_cast<std::size_t>(picture.chroma_v.stride);
        std::uint8_t* out = frame.chroma.data() + r * 2 * cw;
        for (std::size_t c = 0; c < cw; ++c) {
            out[2 * c] = u[c];
            out[2 * c + 1] = v[c];
        }
    }
    // In the second pass, with a step of 2.0, a pts of 0.5 becomes 2.5.
    frame.pts = picture.pts + offset;
    frame.width = picture.width;
    frame.height = picture.height;
    reorder.push_back(std::move(frame));
}

void present_frame(VideoShared& shared, VideoFrame frame, std::uint64_t& presented, double start,
                   VideoClock& clock) {
    // NaN and negative times count as 0. With start 100.0 and pts 2.5 the target is 102.5; a late
    // frame gets no sleep and is published at once.
    const double target = start + std::max(wait_time(frame.pts), 0.0);
    const double now = clock.now();
    if (now < target) {
        clock.sleep_for(target - now);
    }
    ++presented;
    frame.sequence = presented;
    // The frame goes in before published is raised with release, so a reader that sees the new
    // count finds this frame or a newer one. An unread previous frame goes back to the pool.
    std::optional<VideoFrame> previous = shared.replace_latest(std::move(frame));
    shared.published.store(presented, std::memory_order_release);
    if (previous) {
        shared.give_spare(std::move(*previous));
    }
}

void decode_loop(const VideoTrack& track, const std::shared_ptr<VideoShared>& shared,
                 const DecodeEnv& env) {
    VideoClock& clock = *env.clock;
    // Whoever waits on the clock learns of every way out.
    struct Ended {
        VideoClock& clock;
        ~Ended() { clock.ended(); }
    } ended{clock};
    const double start = clock.now();
    const double step = loop_step(track);
    double offset = 0.0;
    std::uint64_t presented = 0;
    std::vector<VideoFrame> reorder;
    // The buffer never holds more than REORDER_DEPTH + 1 frames.
    reorder.reserve(REORDER_DEPTH + 1);
    FrameSink sink(*shared, offset, reorder);

    for (;;) {
        // A fresh decoder each pass restarts decoding from the first sample.
        auto decoder = env.make_decoder(track);
        if (!decoder) {
            shared->publish_error(decoder.error());
            return;
        }
        for (const VideoSample& sample : track.samples) {
            // Stop is checked only between samples, so a present already sleeping finishes first.
            if (shared->stop.load() != 0) {
                return;
            }
            (*decoder)->decode(sample, sink);
            clock.progressed();
            while (reorder.size() > REORDER_DEPTH) {
                const std::size_t i = earliest(reorder);
                VideoFrame frame = std::move(reorder[i]);
                if (i + 1 != reorder.size()) {
                    // The last frame fills the gap; the buffer's order need not be kept, because
                    // earliest() scans all of it.
                    reorder[i] = std::move(reorder.back());
                }
                reorder.pop_back();
                present_frame(*shared, std::move(frame), presented, start, clock);
            }
        }
        (*decoder)->flush(sink);
        // Stable, so frames with equal times keep their order in the buffer.
        std::stable_sort(reorder.begin(), reorder.end(),
                         [](const VideoFrame& a, const VideoFrame& b) {
                             return wait_time(a.pts) < wait_time(b.pts);
                         });
        for (VideoFrame& frame : reorder) {
            present_frame(*shared, std::move(frame), presented, start, clock);
        }
        reorder.clear();
        // presented counts across passes, so only a first pass with no frame ends here.
        if (presented == 0) {
            shared->publish_error("no frame decoded");
            return;
        }
        // Loop is read after each whole pass; clearing it lets the current pass finish.
        if (shared->loop.load() == 0) {
            return;
        }
        offset += step;
    }
}

}  // namespace korvanta
