// One clip decoded on one thread the way its decode thread does it, without the pacing: read the
// MP4, decode every sample with OpenH264, copy each picture into a pooled frame. "fps" is frames
// decoded per second of wall time, to set beside the clip's 30.
#include <benchmark/benchmark.h>

#include <korvanta/assets.h>
#include <korvanta/video/playback.h>
#include <korvanta/video/software.h>
#include <korvanta/video/track.h>

namespace {

using namespace korvanta;

class CopySink final : public PictureSink {
public:
    explicit CopySink(VideoShared& shared) : shared_(shared) {}
    void take(const DecodedPicture& picture) override {
        copy_picture(shared_, 0.0, picture, frames_);
        benchmark::DoNotOptimize(frames_.back().luma.data());
        shared_.give_spare(std::move(frames_.back()));
        frames_.clear();
        ++count;
    }
    std::int64_t count = 0;

private:
    VideoShared& shared_;
    std::vector<VideoFrame> frames_;
};

void decode_clip(benchmark::State& state, const char* path) {
    const Bytes clip = embedded_asset(path);
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto track = open_video(clip);
        if (!track) {
            state.SkipWithError(track.error().c_str());
            return;
        }
        auto decoder = SoftwareDecoder::create(*track);
        if (!decoder) {
            state.SkipWithError(decoder.error().c_str());
            return;
        }
        VideoShared shared;
        CopySink sink(shared);
        for (const VideoSample& sample : track->samples) {
            (*decoder)->decode(sample, sink);
        }
        (*decoder)->flush(sink);
        frames += sink.count;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames),
                                               benchmark::Counter::kIsRate);
    state.counters["clip_fps"] = 30;
    state.SetLabel("768x432, one thread");
}

BENCHMARK_CAPTURE(decode_clip, field_notes, "videos/field-notes.mp4")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
