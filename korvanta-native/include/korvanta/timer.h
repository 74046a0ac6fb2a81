// GPU times of named render passes from timestamp queries, read back through four rotating
// buffers so that up to four frames are in flight and the CPU never waits for the GPU: a frame
// whose slot isn't free yet simply goes untimed. Main thread only; the map callbacks run inside
// device polls.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <korvanta/gpu/context.h>
#include <korvanta/stats.h>

namespace korvanta {

// The record of one frame's timestamps (begin, end per pass), or none when no pass is valid or
// every valid pass has zero length. `period` is nanoseconds per tick; `intervals` is scratch.
std::optional<GpuFrameRecord> frame_record(std::span<const std::uint64_t> timestamps,
                                           std::span<const std::string> names, double period,
                                           std::vector<std::pair<std::uint64_t, std::uint64_t>>&
                                               intervals);

class GpuTimer {
public:
    static constexpr std::uint32_t SLOTS = 4;
    static constexpr std::uint32_t MAX_PASSES = 128;

    // None, after one line on standard error, when the device can't write timestamps.
    static std::unique_ptr<GpuTimer> create(const gpu::GpuContext& gpu);

    // Timestamp writes for one pass of the current frame, when it is timed and has room.
    std::optional<WGPUPassTimestampWrites> pass_timestamps(std::string_view name);
    // The current slot when this frame timed at least one pass.
    std::optional<std::uint32_t> end_frame();
    // Resolves every pending slot but `slot` (all of them for none) into its read-back buffer.
    gpu::GpuCommandBuffer resolve(WGPUDevice device, std::optional<std::uint32_t> slot);
    // Requests the read mappings of the resolved slots; after their submission.
    void map_pending();
    // Reads the finished read-backs into `records` and picks the next frame's slot.
    void collect(const gpu::GpuContext& gpu, std::vector<GpuFrameRecord>& records);
    // The end of a run: the current frame's slot is resolved too, then everything is waited for
    // and read into `records`.
    void drain(const gpu::GpuContext& gpu, std::vector<GpuFrameRecord>& records);
    // The records of every frame ended so far are dropped when they are read back: a bench's
    // warm-up frames, whose read-backs may still be in flight when measuring starts.
    void drop_ended_frames();

    std::uint32_t current_slot() const { return current_; }
    bool enabled() const { return enabled_; }
    double period() const { return period_; }

private:
    GpuTimer() = default;

    struct Slot {
        gpu::GpuBuffer readback;
        std::uint32_t pass_count = 0;
        std::vector<std::string> pass_names;
        std::uint64_t frame = 0;  // the number of the frame timed in it
        bool pending = false;
        bool filled = false;
        bool mapping = false;
        // Shared with the map callback, which may outlive the timer.
        std::shared_ptr<std::atomic<bool>> mapped = std::make_shared<std::atomic<bool>>(false);
        bool free() const { return !filled && !pending; }
    };

    gpu::GpuQuerySet query_set_;
    gpu::GpuBuffer resolve_buffer_;
    std::array<Slot, SLOTS> slots_;
    std::uint32_t current_ = 0;
    bool enabled_ = false;
    std::uint32_t frame_pass_count_ = 0;
    std::vector<std::string> frame_pass_names_;
    std::uint64_t frames_ended_ = 0;  // also the number of the current frame
    std::uint64_t first_kept_ = 0;    // frames numbered below it give no record
    double period_ = 1.0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> intervals_;
    std::vector<std::uint64_t> timestamps_;
};

}  // namespace korvanta
