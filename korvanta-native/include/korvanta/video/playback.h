// A clip's decode thread "korvanta-video": decodes its track over and over, restores presentation
// order, waits for each picture's time and publishes it through the clip's VideoShared. The thread
// is detached and holds shared ownership of everything it touches, so the process may end while
// it runs.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <korvanta/result.h>
#include <korvanta/video/decoder.h>
#include <korvanta/video/shared.h>
#include <korvanta/video/track.h>

namespace korvanta {

// The clock the decode thread paces frames by: the monotonic one, or the application's time in
// capture runs.
class VideoClock {
public:
    virtual ~VideoClock() = default;
    virtual double now() = 0;                  // seconds
    virtual void sleep_for(double seconds) = 0;  // the whole time, even when interrupted
    virtual void progressed() {}                // a sample was decoded
    virtual void ended() {}                     // the decode loop is done with the clock
};

using DecoderFactory = std::function<Result<std::unique_ptr<VideoDecoder>>(const VideoTrack&)>;

// What a decode thread runs on: a new decoder for each pass and the clock.
struct DecodeEnv {
    DecoderFactory make_decoder;
    std::shared_ptr<VideoClock> clock;
};

// OpenH264's decoder on the system's monotonic clock.
DecodeEnv software_decode_env();

// Starts a detached "korvanta-video" thread (2 MiB stack) that plays `track` in a loop. The error
// is the system's text when the thread cannot start.
Result<std::shared_ptr<VideoShared>> start_video(VideoTrack track, DecodeEnv env);

// The thread's body; returns when stopped, on a decoder error, or when a pass presents nothing
// and nothing was presented before.
void decode_loop(const VideoTrack& track, const std::shared_ptr<VideoShared>& shared,
                 const DecodeEnv& env);

// Turns one picture into a frame (planes from the pool when it has any) at `pts` + `offset` and
// appends it to `reorder`.
void copy_picture(VideoShared& shared, double offset, const DecodedPicture& picture,
                  std::vector<VideoFrame>& reorder);

// Waits until `start` + max(pts, 0) on `clock`, then publishes `frame` as the latest; the frame it
// replaces goes back to the pool.
void present_frame(VideoShared& shared, VideoFrame frame, std::uint64_t& presented, double start,
                   VideoClock& clock);

}  // namespace korvanta
