/*
 * Measures GPU pass durations with WebGPU timestamp queries, rotating through SLOTS slots of query
 * indices so several frames' results can be in flight at once. Within a frame, pass_timestamps
 * hands out begin and end query indices in the current slot, and end_frame closes the slot.
 * resolve then records commands that copy pending slots into their readback buffers, and
 * map_pending starts asynchronous maps once those commands are submitted. collect reads the mapped
 * slots into GpuFrameRecords through frame_record and picks the next slot. A slot goes pending,
 * then filled, then mapping, then mapped; drain runs that whole chain synchronously.
 */
#include <korvanta/timer.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <korvanta/diag.h>

namespace korvanta {
namespace {

// Slot k owns queries [256k, 256k+256): one begin and one end query for each of up to 128 passes.
constexpr std::uint32_t QUERIES_PER_SLOT = 256;
// Slot k's results start at byte SLOT_BYTES*k of the resolve buffer, so every slot offset is a
// multiple of 256 bytes, as query resolves require.
constexpr std::uint64_t SLOT_BYTES = 2048;  // 128 passes x 2 timestamps x 8 bytes

double ticks_to_ms(std::uint64_t ticks, double period) {
    // ticks*period is nanoseconds; dividing by 1e6 gives milliseconds.
    return static_cast<double>(ticks) * period / 1'000'000.0;
}

}  // namespace

// ts holds a begin and end pair per pass, parallel to names. intervals is caller-owned scratch,
// cleared on entry and reused to avoid allocating.
std::optional<GpuFrameRecord> frame_record(
    std::span<const std::uint64_t> ts, std::span<const std::string> names, double period,
    std::vector<std::pair<std::uint64_t, std::uint64_t>>& intervals) {
    intervals.clear();
    std::uint64_t first_begin = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t last_end = 0;
    std::uint64_t previous_end = 0;
    GpuFrameRecord record;
    // Extra timestamps or extra names beyond the shorter of the two are ignored.
    const std::size_t count = std::min(ts.size() / 2, names.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t b = ts[2 * i];
        const std::uint64_t e = ts[2 * i + 1];
        if (b == 0 || e < b) {
            continue;  // never written, or out of order
        }
        first_begin = std::min(first_begin, b);
        last_end = std::max(last_end, e);
        intervals.emplace_back(b, e);
        // Only the part after every earlier pass counts, so overlaps aren't counted twice.
        const std::uint64_t from = std::max(b, previous_end);
        previous_end = std::max(previous_end, e);
        // For passes [0,10] and [5,20], the first gets 10 ticks and the second counts from 10,
        // getting 10. A pass lying wholly inside earlier ones gets 0.
        const double ms = ticks_to_ms(e >= from ? e - from : 0, period);
        // Passes sharing a name are summed into one entry.
        auto same = std::find_if(record.passes.begin(), record.passes.end(),
                                 [&](const auto& p) { return p.first == names[i]; });
        if (same != record.passes.end()) {
            same->second += ms;
        } else {
            record.passes.emplace_back(names[i], ms);
        }
    }
    // This catches no valid pass (first_begin still at max, last_end 0) or a zero-length span. It
    // also guarantees that intervals is non-empty for front() below.
    if (last_end <= first_begin) {
        return std::nullopt;
    }
    record.span = ticks_to_ms(last_end - first_begin, period);
    // Merges the sorted intervals into disjoint runs and sums their lengths. [0,10], [5,20] and
    // [30,35] give runs [0,20] and [30,35], so busy is 25 ticks while span is 35.
    std::sort(intervals.begin(), intervals.end());
    std::uint64_t total = 0;
    std::uint64_t run_begin = intervals.front().first;
    std::uint64_t run_end = intervals.front().second;
    for (std::size_t k = 1; k < intervals.size(); ++k) {
        if (intervals[k].first <= run_end) {
            run_end = std::max(run_end, intervals[k].second);
        } else {
            total += run_end - run_begin;
            run_begin = intervals[k].first;
            run_end = intervals[k].second;
        }
    }
    total += run_end - run_begin;
    record.busy = ticks_to_ms(total, period);
    return record;
}

std::unique_ptr<GpuTimer> GpuTimer::create(const gpu::GpuContext& gpu) {
    // Without a device or the timestamp feature, no timer is made and callers get nullptr.
    if (!gpu.device || !wgpuDeviceHasFeature(gpu.device.get(), WGPUFeatureName_TimestampQuery)) {
        print_err("[korvanta-native] this GPU can't time passes (no TIMESTAMP_QUERY): GPU times "
                  "are left out");
        return nullptr;
    }
    std::unique_ptr<GpuTimer> t(new GpuTimer());
    WGPUQuerySetDescriptor qd{};
    qd.label = gpu::view_of("korvanta-timer");
    qd.type = WGPUQueryType_Timestamp;
    // A single query set covers every slot.
    qd.count = QUERIES_PER_SLOT * SLOTS;
    t->query_set_ = gpu::GpuQuerySet(wgpuDeviceCreateQuerySet(gpu.device.get(), &qd));

    WGPUBufferDescriptor rd{};
    rd.label = gpu::view_of("korvanta-timer-resolve");
    rd.usage = WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc;
    rd.size = SLOT_BYTES * SLOTS;
    t->resolve_buffer_ = gpu::GpuBuffer(wgpuDeviceCreateBuffer(gpu.device.get(), &rd));
    for (Slot& s : t->slots_) {
        WGPUBufferDescriptor bd{};
        bd.label = gpu::view_of("korvanta-timer-readback");
        bd.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
        bd.size = SLOT_BYTES;
        // Each slot has its own readback buffer, so one slot can stay mapped while others are
        // resolved and copied.
        s.readback = gpu::GpuBuffer(wgpuDeviceCreateBuffer(gpu.device.get(), &bd));
        // Reserving MAX_PASSES here and for frame_pass_names_ lets the swap in end_frame move
        // names without allocating.
        s.pass_names.reserve(MAX_PASSES);
    }
    t->frame_pass_names_.reserve(MAX_PASSES);
    t->intervals_.reserve(MAX_PASSES);
    t->timestamps_.reserve(2 * MAX_PASSES);
    // The standard API gives timestamps in nanoseconds: one tick is 1 ns.
    t->period_ = 1.0;
    return t;
}

std::optional<WGPUPassTimestampWrites> GpuTimer::pass_timestamps(std::string_view name) {
    // With timing off or the slot full, the pass simply runs untimed.
    if (!enabled_ || frame_pass_count_ >= MAX_PASSES) {
        return std::nullopt;
    }
    const std::uint32_t i = frame_pass_count_++;
    frame_pass_names_.emplace_back(name);
    WGPUPassTimestampWrites w{};
    w.querySet = query_set_.get();
    // With current_ = 1 and i = 3, the pass writes queries 262 and 263.
    w.beginningOfPassWriteIndex = QUERIES_PER_SLOT * current_ + 2 * i;
    w.endOfPassWriteIndex = QUERIES_PER_SLOT * current_ + 2 * i + 1;
    return w;
}

std::optional<std::uint32_t> GpuTimer::end_frame() {
    // Timing stays off after this until collect picks the next slot.
    const bool was = enabled_;
    enabled_ = false;
    // Every call counts a frame, even when timing was off, so frame numbers keep matching
    // drop_ended_frames.
    const std::uint64_t frame = frames_ended_++;
    if (!was) {
        return std::nullopt;
    }
    Slot& s = slots_[current_];
    s.frame = frame;
    s.pass_count = frame_pass_count_;
    // Both lists keep their room for every pass, so swapping them copies no names.
    s.pass_names.swap(frame_pass_names_);
    frame_pass_names_.clear();
    // A slot with no timed passes is never resolved, and nothing is returned for it.
    s.pending = s.pass_count != 0;
    if (s.pass_count == 0) {
        return std::nullopt;
    }
    return current_;
}

// Records the resolve and copy work for every pending slot except `slot`, which stays pending for
// a later call. The returned buffer must be submitted before map_pending runs, because slots are
// marked filled here.
gpu::GpuCommandBuffer GpuTimer::resolve(WGPUDevice device, std::optional<std::uint32_t> slot) {
    gpu::GpuCommandEncoder encoder;
    for (std::uint32_t k = 0; k < SLOTS; ++k) {
        Slot& s = slots_[k];
        if (!s.pending || (slot && *slot == k)) {
            continue;
        }
        if (!encoder) {
            WGPUCommandEncoderDescriptor ed{};
            ed.label = gpu::view_of("korvanta-timer-resolve");
            encoder = gpu::GpuCommandEncoder(wgpuDeviceCreateCommandEncoder(device, &ed));
        }
        // 2*pass_count queries from the slot's base go to the slot's region of the resolve buffer.
        wgpuCommandEncoderResolveQuerySet(encoder.get(), query_set_.get(), QUERIES_PER_SLOT * k,
                                          2 * s.pass_count, resolve_buffer_.get(),
                                          SLOT_BYTES * k);
        wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), resolve_buffer_.get(), SLOT_BYTES * k,
                                             s.readback.get(), 0,
                                             std::uint64_t{s.pass_count} * 16);
        s.filled = true;
        s.pending = false;
    }
    if (!encoder) {
        // An empty command buffer signals that nothing was pending; drain tests for this.
        return {};
    }
    WGPUCommandBufferDescriptor cd{};
    cd.label = gpu::view_of("korvanta-timer-resolve");
    return gpu::GpuCommandBuffer(wgpuCommandEncoderFinish(encoder.get(), &cd));
}

void GpuTimer::map_pending() {
    for (Slot& s : slots_) {
        // Only slots whose copy has been submitted are mapped, and each slot only once until
        // collect releases it.
        if (!s.filled || s.mapping) {
            continue;
        }
        s.mapping = true;
        WGPUBufferMapCallbackInfo info{};
        // With this mode the callback runs only while events are processed, which collect triggers
        // through gpu.process_events.
        info.mode = WGPUCallbackMode_AllowProcessEvents;
        info.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* user, void*) {
            // The callback takes back the heap shared_ptr made below and frees it on every status.
            // The flag is set only on success, and the shared_ptr keeps the flag alive
            // independently of the slot.
            std::unique_ptr<std::shared_ptr<std::atomic<bool>>> flag(
                static_cast<std::shared_ptr<std::atomic<bool>>*>(user));
            if (status == WGPUMapAsyncStatus_Success) {
                (*flag)->store(true);
            }
        };
        info.userdata1 = new std::shared_ptr<std::atomic<bool>>(s.mapped);
        wgpuBufferMapAsync(s.readback.get(), WGPUMapMode_Read, 0,
                           std::size_t{s.pass_count} * 16, info);
    }
}

void GpuTimer::collect(const gpu::GpuContext& gpu, std::vector<GpuFrameRecord>& records) {
    gpu.process_events();
    for (Slot& s : slots_) {
        if (!s.filled || !s.mapped->load()) {
            continue;
        }
        const std::size_t bytes = std::size_t{s.pass_count} * 16;
        const void* data = wgpuBufferGetConstMappedRange(s.readback.get(), 0, bytes);
        // Zero-filled first, so a null mapped range yields begin values of 0, which frame_record
        // skips as unwritten.
        timestamps_.assign(2 * s.pass_count, 0);
        if (data != nullptr) {
            std::memcpy(timestamps_.data(), data, bytes);
        }
        // Frames ended before the last drop_ended_frames call are read and released but not
        // reported.
        if (s.frame >= first_kept_) {
            if (auto record = frame_record(timestamps_, s.pass_names, period_, intervals_)) {
                records.push_back(std::move(*record));
            }
        }
        // Unmapping and clearing the flags return the slot to its unused state for reuse.
        wgpuBufferUnmap(s.readback.get());
        s.mapped->store(false);
        s.filled = false;
        s.mapping = false;
    }
    // The next frame's slot: the first free one after the current, ending with the current.
    std::optional<std::uint32_t> next;
    for (std::uint32_t step : {1u, 2u, 3u, 0u}) {
        const std::uint32_t k = (current_ + step) % SLOTS;
        if (slots_[k].free()) {
            next = k;
            break;
        }
    }
    // The per-frame pass list starts empty whether or not timing resumes.
    frame_pass_count_ = 0;
    frame_pass_names_.clear();
    if (next) {
        current_ = *next;
        enabled_ = true;
    } else {
        // With no free slot, the next frame's passes run untimed.
        enabled_ = false;
    }
}

void GpuTimer::drain(const gpu::GpuContext& gpu, std::vector<GpuFrameRecord>& records) {
    (void)end_frame();
    // Waiting before resolve lets every submitted pass finish writing its queries.
    gpu.wait_idle();
    if (gpu::GpuCommandBuffer commands = resolve(gpu.device.get(), std::nullopt)) {
        const WGPUCommandBuffer list[] = {commands.get()};
        wgpuQueueSubmit(gpu.queue.get(), 1, list);
        map_pending();
    }
    // The second wait gives the copies and maps time to complete before collect processes events
    // and reads the slots.
    gpu.wait_idle();
    collect(gpu, records);
}

// Slots recording frames numbered below the current frame count are discarded in collect; after 5
// ended frames, frames 0 to 4 are dropped.
void GpuTimer::drop_ended_frames() { first_kept_ = frames_ended_; }

}  // namespace korvanta
