/*
 * Builds and tears down the WebGPU objects a GpuContext holds: an instance, an optional window
 * surface, an adapter, a device, a queue and two samplers. create_gpu_context works in order: an
 * instance with timed waits when they are offered, a surface from an Xlib or Wayland handle, a
 * Vulkan adapter at core level or else an OpenGL ES one at compatibility level, the feature
 * checks, the limits, the device, the surface format and then the samplers; each failing step
 * returns an Error. Asynchronous requests are made blocking by pumping wgpuInstanceProcessEvents
 * until their callback sets a done flag on the caller's stack. A device loss sets the shared lost
 * flag, and each uncaptured error raises a process-wide counter.
 */
#include <korvanta/gpu/context.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <korvanta/config.h>
#include <korvanta/diag.h>

namespace korvanta::gpu {
namespace {

// Features the program asks for whenever the adapter has them: the pass timer needs these.
constexpr WGPUFeatureName WANTED_FEATURES[] = {WGPUFeatureName_TimestampQuery};

// Bit i of a GpuFeatures set stands for the standard feature numbered i + 1.
std::vector<WGPUFeatureName> features_of(const GpuFeatures& set) {
    std::vector<WGPUFeatureName> out;
    // Scans both 64-bit words: bit 0 of words[0] gives feature 1, and bit 3 of words[1] (i = 67)
    // gives feature 68.
    for (unsigned i = 0; i < 128; ++i) {
        if ((set.words[i / 64] >> (i % 64)) & 1) {
            out.push_back(static_cast<WGPUFeatureName>(i + 1));
        }
    }
    return out;
}

// Lists feature numbers for an error message, e.g. {3, 7}.
std::string feature_set_text(const std::vector<WGPUFeatureName>& features) {
    std::string text = "{";
    for (std::size_t i = 0; i < features.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(static_cast<unsigned>(features[i]));
    }
    return text + "}";
}

// Callbacks run inside wgpuInstanceProcessEvents; these loops drive it until one has fired.
void pump_until(WGPUInstance instance, const bool& done) {
    // The sleep is skipped when the callback fired in this pass; otherwise each pass waits 50
    // microseconds, so the caller blocks until the callback runs.
    while (!done) {
        wgpuInstanceProcessEvents(instance);
        if (!done) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
}

// Filled by the adapter callback. It can live on request_adapter's stack because pump_until
// returns only after done is set.
struct AdapterRequest {
    bool done = false;
    WGPUAdapter adapter = nullptr;
    std::string message;
};

// On failure it returns an empty GpuAdapter and puts the callback's message in reason, or a stock
// one if that message is empty; on success reason is left untouched.
GpuAdapter request_adapter(WGPUInstance instance, WGPUSurface surface, WGPUBackendType backend,
                           WGPUFeatureLevel level, std::string& reason) {
    WGPURequestAdapterOptions options{};
    options.featureLevel = level;
    options.powerPreference = WGPUPowerPreference_HighPerformance;
    options.forceFallbackAdapter = false;
    options.backendType = backend;
    options.compatibleSurface = surface;
    AdapterRequest request;
    WGPURequestAdapterCallbackInfo info{};
    // In this mode the callback runs only inside wgpuInstanceProcessEvents, which pump_until
    // calls.
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = [](WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message,
                       void* user, void*) {
        auto* r = static_cast<AdapterRequest*>(user);
        if (status == WGPURequestAdapterStatus_Success) {
            r->adapter = adapter;
        } else {
            r->message = std::string(text_of(message));
            if (r->message.empty()) {
                r->message = "no adapter matches";
            }
        }
        r->done = true;
    };
    info.userdata1 = &request;
    wgpuInstanceRequestAdapter(instance, &options, info);
    pump_until(instance, request.done);
    if (!request.adapter) {
        reason = request.message;
    }
    return GpuAdapter(request.adapter);
}

// Follows the same pattern as AdapterRequest, for wgpuAdapterRequestDevice.
struct DeviceRequest {
    bool done = false;
    WGPUDevice device = nullptr;
    std::string message;
};

// The layer's messages run over several lines; a diagnostic is one line.
std::string one_line(std::string_view text) {
    // Each run of newlines, tabs and spaces between words becomes one space, e.g. "x\n  y\n" gives
    // "x y".
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // A gap counts only after some text and is written just before the next character, so
            // leading and trailing whitespace never appear.
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        out += c;
    }
    return out;
}

// user is the heap copy of the lost flag's shared_ptr made in create_gpu_context, and the
// unique_ptr deletes it on every return. The second userdata is the window's gone flag, or null.
void on_device_lost(const WGPUDevice*, WGPUDeviceLostReason reason, WGPUStringView message,
                    void* user, void* window_gone) {
    std::unique_ptr<std::shared_ptr<std::atomic<bool>>> flag(
        static_cast<std::shared_ptr<std::atomic<bool>>*>(user));
    // The program's own release of the device (or of the instance first), and a device that was
    // never made, are not losses.
    if (reason == WGPUDeviceLostReason_Destroyed ||
        reason == WGPUDeviceLostReason_CallbackCancelled ||
        reason == WGPUDeviceLostReason_FailedCreation) {
        return;
    }
    // The layer gives the device up when a present finds its window gone. The window's close
    // says what happened; the GPU itself is fine.
    if (window_gone != nullptr && static_cast<std::atomic<bool>*>(window_gone)->load()) {
        (*flag)->store(true);
        return;
    }
    // Only losses not explained above are reported, and the flag is set in either case.
    print_err(format("[korvanta-native] the GPU was lost: {}", one_line(text_of(message))));
    (*flag)->store(true);
}

// Process-wide, so that no error raised while a device is released finds its counter gone.
std::atomic<std::uint64_t> uncaught_errors{0};

// Every uncaptured error raises the counter and prints one line; relaxed ordering is used because
// only the total is read.
void on_gpu_error(const WGPUDevice*, WGPUErrorType, WGPUStringView message, void*, void*) {
    uncaught_errors.fetch_add(1, std::memory_order_relaxed);
    print_err(format("[korvanta-native] GPU error: {}", one_line(text_of(message))));
}

// Starts from the adapter's own limits, so by default the device asks for everything the adapter
// allows. It then overrides each field the config sets to nonzero: max_bind_groups 0 keeps the
// adapter's value, while 4 requests 4. nextInChain is cleared so that no chained struct from the
// adapter query is passed on.
WGPULimits limits_to_request(const RunnerConfig& config, const WGPULimits& adapter) {
    WGPULimits limits = adapter;
    limits.nextInChain = nullptr;
    if (!config.gpu_limits) {
        return limits;
    }
    const GpuLimits& want = *config.gpu_limits;
    auto pick = [](auto& field, auto value) {
        if (value != 0) {
            field = value;
        }
    };
    pick(limits.maxTextureDimension1D, want.max_texture_dimension_1d);
    pick(limits.maxTextureDimension2D, want.max_texture_dimension_2d);
    pick(limits.maxTextureDimension3D, want.max_texture_dimension_3d);
    pick(limits.maxTextureArrayLayers, want.max_texture_array_layers);
    pick(limits.maxBindGroups, want.max_bind_groups);
    pick(limits.maxBindingsPerBindGroup, want.max_bindings_per_bind_group);
    pick(limits.maxSampledTexturesPerShaderStage, want.max_sampled_textures_per_shader_stage);
    pick(limits.maxSamplersPerShaderStage, want.max_samplers_per_shader_stage);
    pick(limits.maxStorageBuffersPerShaderStage, want.max_storage_buffers_per_shader_stage);
    pick(limits.maxStorageTexturesPerShaderStage, want.max_storage_textures_per_shader_stage);
    pick(limits.maxUniformBuffersPerShaderStage, want.max_uniform_buffers_per_shader_stage);
    pick(limits.maxUniformBufferBindingSize, want.max_uniform_buffer_binding_size);
    pick(limits.maxStorageBufferBindingSize, want.max_storage_buffer_binding_size);
    pick(limits.maxBufferSize, want.max_buffer_size);
    pick(limits.maxVertexBuffers, want.max_vertex_buffers);
    pick(limits.maxVertexAttributes, want.max_vertex_attributes);
    pick(limits.maxVertexBufferArrayStride, want.max_vertex_buffer_array_stride);
    pick(limits.maxColorAttachments, want.max_color_attachments);
    pick(limits.maxColorAttachmentBytesPerSample, want.max_color_attachment_bytes_per_sample);
    return limits;
}

// Clamps coordinates to the edge on all three axes and uses nearest mip selection over levels 0 to
// 32, with no comparison and no anisotropy.
GpuSampler make_sampler(WGPUDevice device, std::string_view label, WGPUFilterMode filter) {
    WGPUSamplerDescriptor d{};
    d.label = view_of(label);
    d.addressModeU = d.addressModeV = d.addressModeW = WGPUAddressMode_ClampToEdge;
    d.magFilter = filter;
    d.minFilter = filter;
    d.mipmapFilter = WGPUMipmapFilterMode_Nearest;
    d.lodMinClamp = 0;
    d.lodMaxClamp = 32;
    d.compare = WGPUCompareFunction_Undefined;
    d.maxAnisotropy = 1;
    return GpuSampler(wgpuDeviceCreateSampler(device, &d));
}

// Returns a default AdapterInfo if the query fails. The strings are copied out before
// wgpuAdapterInfoFreeMembers releases the memory their views point into.
AdapterInfo read_adapter_info(WGPUAdapter adapter) {
    WGPUAdapterInfo raw{};
    AdapterInfo info;
    if (wgpuAdapterGetInfo(adapter, &raw) != WGPUStatus_Success) {
        return info;
    }
    info.name = std::string(text_of(raw.device));
    info.vendor = std::string(text_of(raw.vendor));
    info.architecture = std::string(text_of(raw.architecture));
    info.description = std::string(text_of(raw.description));
    info.vendor_id = raw.vendorID;
    info.device_id = raw.deviceID;
    info.type = raw.adapterType;
    info.backend = raw.backendType;
    wgpuAdapterInfoFreeMembers(raw);
    return info;
}

// The Null back end stands in for a GPU that isn't there.
bool real_backend(WGPUAdapter adapter) {
    // Also returns false when the adapter's info can't be read.
    WGPUAdapterInfo raw{};
    if (wgpuAdapterGetInfo(adapter, &raw) != WGPUStatus_Success) {
        return false;
    }
    const bool real = raw.backendType != WGPUBackendType_Null;
    wgpuAdapterInfoFreeMembers(raw);
    return real;
}

}  // namespace

GpuContext::~GpuContext() {
    // Release the device while the instance can still deliver its lost callback, then run it so
    // that the callback's reference to the flag is freed.
    surface.reset();
    linear.reset();
    nearest.reset();
    queue.reset();
    // Only a device that was created has a pending lost callback to run.
    if (device) {
        device.reset();
        process_events();
    }
    adapter.reset();
}

// Does nothing on a context without an instance.
void GpuContext::process_events() const {
    if (instance) {
        wgpuInstanceProcessEvents(instance.get());
    }
}

void GpuContext::wait_idle() const {
    if (!queue) {
        return;
    }
    // The callback below sets done. The flag stays valid because this function returns only after
    // pump_until sees it true.
    bool done = false;
    WGPUQueueWorkDoneCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = [](WGPUQueueWorkDoneStatus, WGPUStringView, void* user, void*) {
        *static_cast<bool*>(user) = true;
    };
    info.userdata1 = &done;
    const WGPUFuture future = wgpuQueueOnSubmittedWorkDone(queue.get(), info);
    // Sleep in the GPU layer rather than poll: polling takes a core from a software driver's
    // threads. Each slice is bounded so that a wait the layer can't time falls back to the pump.
    constexpr std::uint64_t slice_ns = 100'000'000;
    // Without timed waits the loop is skipped. Each slice waits up to 100 ms: TimedOut retries,
    // Success rechecks done, and any other status ends the loop.
    while (timed_wait && !done) {
        WGPUFutureWaitInfo wait{future, false};
        const WGPUWaitStatus status = wgpuInstanceWaitAny(instance.get(), 1, &wait, slice_ns);
        if (status != WGPUWaitStatus_Success && status != WGPUWaitStatus_TimedOut) {
            break;
        }
    }
    // The other callbacks that became due meanwhile (errors, buffer maps) run here as before.
    process_events();
    pump_until(instance.get(), done);
}

// The total of uncaptured errors across every device in the process.
std::uint64_t uncaught_error_count() {
    return uncaught_errors.load(std::memory_order_relaxed);
}

// Returns 0 when there is no device or its limits can't be read; otherwise it returns the device's
// granted 2D texture limit.
std::uint32_t GpuContext::max_texture_size() const {
    WGPULimits limits{};
    if (!device || wgpuDeviceGetLimits(device.get(), &limits) != WGPUStatus_Success) {
        return 0;
    }
    return limits.maxTextureDimension2D;
}

// Preference runs BGRA8 then RGBA8 in the wanted encoding, then the first offer whose sRGB-ness
// matches, then the first offer of any kind; nullopt comes only when nothing is offered. E.g.
// non-linear output with {RGBA16Float, RGBA8UnormSrgb} picks RGBA8UnormSrgb, and with only
// {RGBA16Float} it falls back to RGBA16Float.
std::optional<WGPUTextureFormat> choose_surface_format(std::span<const WGPUTextureFormat> offered,
                                                       bool linear_output) {
    auto offers = [&](WGPUTextureFormat f) {
        return std::find(offered.begin(), offered.end(), f) != offered.end();
    };
    const WGPUTextureFormat bgra =
        linear_output ? WGPUTextureFormat_BGRA8Unorm : WGPUTextureFormat_BGRA8UnormSrgb;
    const WGPUTextureFormat rgba =
        linear_output ? WGPUTextureFormat_RGBA8Unorm : WGPUTextureFormat_RGBA8UnormSrgb;
    if (offers(bgra)) {
        return bgra;
    }
    if (offers(rgba)) {
        return rgba;
    }
    for (WGPUTextureFormat f : offered) {
        if (is_srgb(f) != linear_output) {
            return f;
        }
    }
    if (!offered.empty()) {
        return offered.front();
    }
    return std::nullopt;
}

// On any failure the partly built ctx is destroyed through ~GpuContext as the Error returns.
Result<GpuContext> create_gpu_context(const RunnerConfig& config, const WindowHandle* window) {
    GpuContext ctx;
    // Timed waits let wait_idle block instead of polling, where the layer offers them.
    WGPUInstanceDescriptor instance_desc{};
    // Timed waits are requested only when the layer reports support, and timed_wait records
    // whether that instance was actually made.
    if (wgpuGetInstanceCapabilities(&instance_desc.capabilities) == WGPUStatus_Success &&
        instance_desc.capabilities.timedWaitAnyEnable) {
        instance_desc.capabilities.nextInChain = nullptr;
        instance_desc.capabilities.timedWaitAnyMaxCount = 1;
        ctx.instance = GpuInstance(wgpuCreateInstance(&instance_desc));
        ctx.timed_wait = static_cast<bool>(ctx.instance);
    }
    // The fallback is a plain instance, and timed_wait is not set for it.
    if (!ctx.instance) {
        ctx.instance = GpuInstance(wgpuCreateInstance(nullptr));
    }
    if (!ctx.instance) {
        return Error{"the GPU layer has no instance"};
    }

    if (window != nullptr) {
        // Both source structs live to the end of this block, past wgpuInstanceCreateSurface, which
        // reads them through the chain. Any handle kind other than Xlib is taken as Wayland.
        WGPUSurfaceSourceXlibWindow xlib{};
        WGPUSurfaceSourceWaylandSurface wayland{};
        WGPUSurfaceDescriptor d{};
        if (window->kind == WindowHandle::Kind::Xlib) {
            xlib.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
            xlib.display = window->display;
            xlib.window = window->window;
            d.nextInChain = &xlib.chain;
        } else {
            wayland.chain.sType = WGPUSType_SurfaceSourceWaylandSurface;
            wayland.display = window->display;
            wayland.surface = window->surface;
            d.nextInChain = &wayland.chain;
        }
        ctx.surface = GpuSurface(wgpuInstanceCreateSurface(ctx.instance.get(), &d));
        if (!ctx.surface) {
            return Error{"the window has no GPU surface"};
        }
    }

    // Vulkan first; the OpenGL ES back end answers only at the compatibility level. The layer's
    // Null back end draws nothing, so an undefined back end is never asked for: it could be given.
    std::string reason;
    ctx.adapter = request_adapter(ctx.instance.get(), ctx.surface.get(), WGPUBackendType_Vulkan,
                                  WGPUFeatureLevel_Core, reason);
    if (!ctx.adapter) {
        // If OpenGL ES also fails, the error reported carries the Vulkan attempt's reason.
        std::string gles_reason;
        // The final argument 0 leaves an EGL_PLATFORM already set in the environment unchanged.
        if (window == nullptr) {
            // Without a display, EGL finds a device only on its surfaceless platform.
            setenv("EGL_PLATFORM", "surfaceless", 0);
        }
        ctx.adapter = request_adapter(ctx.instance.get(), ctx.surface.get(),
                                      WGPUBackendType_OpenGLES, WGPUFeatureLevel_Compatibility,
                                      gles_reason);
        // compatibility is set only when the OpenGL ES request succeeded.
        ctx.compatibility = static_cast<bool>(ctx.adapter);
    }
    // A Null adapter from either attempt is dropped, and its reason replaces the earlier one.
    if (ctx.adapter && !real_backend(ctx.adapter.get())) {
        ctx.adapter.reset();
        reason = "the GPU layer offers only its Null back end";
    }
    if (!ctx.adapter) {
        return Error{format("no GPU adapter: {}", reason)};
    }

    std::vector<WGPUFeatureName> missing;
    // Every missing required feature is collected so that one error names them all.
    for (WGPUFeatureName f : features_of(config.required_features)) {
        if (!wgpuAdapterHasFeature(ctx.adapter.get(), f)) {
            missing.push_back(f);
        }
    }
    if (!missing.empty()) {
        return Error{format("the GPU lacks the required features {}", feature_set_text(missing))};
    }
    // The device features are every required one plus each optional or WANTED_FEATURES entry the
    // adapter has, each added only once.
    std::vector<WGPUFeatureName> features = features_of(config.required_features);
    std::vector<WGPUFeatureName> wanted = features_of(config.optional_features);
    wanted.insert(wanted.end(), std::begin(WANTED_FEATURES), std::end(WANTED_FEATURES));
    for (WGPUFeatureName f : wanted) {
        if (wgpuAdapterHasFeature(ctx.adapter.get(), f) &&
            std::find(features.begin(), features.end(), f) == features.end()) {
            features.push_back(f);
        }
    }

    WGPULimits adapter_limits{};
    // Creation ends if the limits can't be read, since the requested limits are built from them.
    if (wgpuAdapterGetLimits(ctx.adapter.get(), &adapter_limits) != WGPUStatus_Success) {
        return Error{"no GPU device: the adapter's limits can't be read"};
    }
    const WGPULimits limits = limits_to_request(config, adapter_limits);

    // The flag is shared: the context holds one reference and the lost callback's heap copy holds
    // another, so the atomic stays alive whichever is released first.
    ctx.lost = std::make_shared<std::atomic<bool>>(false);
    // Timestamps at the device's own resolution: the pass timer measures passes well below the
    // quantum that the GPU layer rounds to by default.
    static const char* const unquantised[] = {"timestamp_quantization"};
    // Chained onto the device descriptor to disable the named toggle.
    WGPUDawnTogglesDescriptor toggles{};
    toggles.chain.sType = WGPUSType_DawnTogglesDescriptor;
    toggles.disabledToggleCount = 1;
    toggles.disabledToggles = unquantised;
    WGPUDeviceDescriptor d{};
    d.nextInChain = &toggles.chain;
    d.label = view_of("korvanta-native");
    d.requiredFeatureCount = features.size();
    d.requiredFeatures = features.data();
    d.requiredLimits = &limits;
    d.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowProcessEvents;
    d.deviceLostCallbackInfo.callback = on_device_lost;
    // Ownership of this heap copy passes to on_device_lost, which deletes it.
    d.deviceLostCallbackInfo.userdata1 = new std::shared_ptr<std::atomic<bool>>(ctx.lost);
    // Lets on_device_lost tell a loss caused by the window closing from a real GPU loss.
    d.deviceLostCallbackInfo.userdata2 = window != nullptr ? window->gone : nullptr;
    // Needs no userdata, because errors go to the process-wide counter.
    d.uncapturedErrorCallbackInfo.callback = on_gpu_error;

    DeviceRequest request;
    WGPURequestDeviceCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    // Runs inside wgpuInstanceProcessEvents during pump_until; on failure the message is kept for
    // the Error below.
    info.callback = [](WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
                       void* user, void*) {
        auto* r = static_cast<DeviceRequest*>(user);
        if (status == WGPURequestDeviceStatus_Success) {
            r->device = device;
        } else {
            r->message = std::string(text_of(message));
        }
        r->done = true;
    };
    info.userdata1 = &request;
    wgpuAdapterRequestDevice(ctx.adapter.get(), &d, info);
    pump_until(ctx.instance.get(), request.done);
    if (!request.device) {
        return Error{format("no GPU device: {}", request.message)};
    }
    ctx.device = GpuDevice(request.device);
    ctx.queue = GpuQueue(wgpuDeviceGetQueue(ctx.device.get()));
    // True only when the created device actually has the feature, which is added above whenever
    // the adapter offers it.
    ctx.timestamps = wgpuDeviceHasFeature(ctx.device.get(), WGPUFeatureName_TimestampQuery);

    if (ctx.surface) {
        WGPUSurfaceCapabilities caps{};
        if (wgpuSurfaceGetCapabilities(ctx.surface.get(), ctx.adapter.get(), &caps) !=
            WGPUStatus_Success) {
            return Error{"the window's surface offers no format"};
        }
        // The format is chosen before the capabilities are freed, because the span points into
        // memory that wgpuSurfaceCapabilitiesFreeMembers releases.
        auto chosen = choose_surface_format(
            std::span<const WGPUTextureFormat>(caps.formats, caps.formatCount),
            config.linear_output);
        wgpuSurfaceCapabilitiesFreeMembers(caps);
        if (!chosen) {
            return Error{"the window's surface offers no format"};
        }
        ctx.format = *chosen;
    } else {
        // Without a window there are no offers, so BGRA8 in the wanted encoding is used directly.
        ctx.format =
            config.linear_output ? WGPUTextureFormat_BGRA8Unorm : WGPUTextureFormat_BGRA8UnormSrgb;
    }

    ctx.linear = make_sampler(ctx.device.get(), "linear", WGPUFilterMode_Linear);
    ctx.nearest = make_sampler(ctx.device.get(), "nearest", WGPUFilterMode_Nearest);
    // Read after the device is created; a failed query leaves the fields at their defaults.
    ctx.adapter_info = read_adapter_info(ctx.adapter.get());
    ctx.unchecked_shaders = config.unchecked_shaders;
    return ctx;
}

}  // namespace korvanta::gpu
