// The GPU context: instance, adapter, device, queue, the output format, the shared samplers and
// the device-lost flag. One per window or headless run, replaced whole after a device loss.
// Main thread only: the GPU layer runs its callbacks there, inside `process_events`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <korvanta/gpu/handles.h>
#include <korvanta/result.h>

namespace korvanta {
struct RunnerConfig;
}

namespace korvanta::gpu {

struct AdapterInfo {
    std::string name;  // the device name, for example "llvmpipe (LLVM 15.0.6, 256 bits)"
    std::string vendor;
    std::string architecture;
    std::string description;
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    WGPUAdapterType type = WGPUAdapterType_Unknown;
    WGPUBackendType backend = WGPUBackendType_Undefined;
};

// A native window to draw into.
struct WindowHandle {
    enum class Kind : std::uint8_t { Xlib, Wayland };
    Kind kind = Kind::Xlib;
    void* display = nullptr;
    std::uint64_t window = 0;  // Xlib window id
    void* surface = nullptr;   // wl_surface
    // Raised once another program destroyed the window; null where the shell can't tell.
    std::atomic<bool>* gone = nullptr;
};

struct GpuContext {
    // Declared first so that it is released last.
    GpuInstance instance;
    AdapterInfo adapter_info;
    GpuAdapter adapter;
    GpuDevice device;
    GpuQueue queue;
    GpuSampler linear;
    GpuSampler nearest;
    // Raised by the device-lost callback, which holds the second reference.
    std::shared_ptr<std::atomic<bool>> lost;
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    bool unchecked_shaders = false;
    bool timestamps = false;  // timestamp queries were switched on
    bool timed_wait = false;  // the instance can block in a wait for the GPU
    // The adapter answers only at the compatibility feature level (the OpenGL ES fallback).
    bool compatibility = false;
    // Present only with a window, until the presenter takes it.
    GpuSurface surface;

    GpuContext() = default;
    GpuContext(GpuContext&&) noexcept = default;
    GpuContext& operator=(GpuContext&&) noexcept = default;
    ~GpuContext();

    // Runs the GPU layer's pending callbacks (device lost, errors, buffer maps).
    void process_events() const;
    // Blocks until the GPU has finished everything submitted so far.
    void wait_idle() const;
    std::uint32_t max_texture_size() const;
};

// GPU errors that no error scope caught, in this process so far; each was printed as it came.
std::uint64_t uncaught_error_count();

// Brings the GPU up; `window` is absent for a headless run. The error text has no prefix.
Result<GpuContext> create_gpu_context(const RunnerConfig& config, const WindowHandle* window);

// The output format among those a surface offers; none when it offers none.
std::optional<WGPUTextureFormat> choose_surface_format(std::span<const WGPUTextureFormat> offered,
                                                       bool linear_output);

bool is_srgb(WGPUTextureFormat format);
std::string_view format_name(WGPUTextureFormat format);
std::string_view backend_name(WGPUBackendType backend);
std::string_view present_mode_name(WGPUPresentMode mode);

// A string view over `text` for a descriptor label or source.
inline WGPUStringView view_of(std::string_view text) { return {text.data(), text.size()}; }
inline std::string_view text_of(WGPUStringView v) {
    if (v.data == nullptr) {
        return {};
    }
    return v.length == WGPU_STRLEN ? std::string_view(v.data) : std::string_view(v.data, v.length);
}

}  // namespace korvanta::gpu
