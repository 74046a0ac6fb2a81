// Checks korvanta/gpu/webgpu.h against the Dawn library it is linked with, by using it: instance,
// adapter, device, copies, a render pipeline with every kind of state the program uses, error
// reporting and device loss. A wrong enum value or struct layout shows up as a validation error,
// a wrong pixel, a callback with the wrong arguments or bytes written past a struct.
//
// Stand-alone (no test framework). Build by hand from the repository root, <dir> holding the
// library:
//   g++ -std=c++20 -Ikorvanta-native/include tests/gpu/abi_probe.cpp -o abi_probe
//       -L<dir> -l:libwebgpu_wrapper.so -Wl,-rpath,<dir>
// Run it as is, and under xvfb-run to include the X11 surface checks.
// Prints one PASS/FAIL line per check, then "N passed, N failed"; exits non-zero on any failure.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <korvanta/gpu/handles.h>
#include <korvanta/gpu/webgpu.h>

namespace {

using namespace korvanta::gpu;

// check() bumps one of these two counters. main prints both at the end and exits non-zero when any
// check failed.
int g_passed = 0;
int g_failed = 0;

// Prints one PASS or FAIL line and counts it. The " -- " separator and the detail appear only on
// failure, and only when the detail is non-empty. The %.*s form prints a string_view, which need
// not be NUL-terminated.
void check(bool ok, std::string_view what, const std::string& detail = {}) {
    if (ok) {
        ++g_passed;
        std::printf("PASS: %.*s\n", static_cast<int>(what.size()), what.data());
    } else {
        ++g_failed;
        std::printf("FAIL: %.*s%s%s\n", static_cast<int>(what.size()), what.data(),
                    detail.empty() ? "" : " -- ", detail.c_str());
    }
}

// Prints a SKIP line and changes neither counter, so a skipped check can neither pass nor fail the
// run.
void skip(std::string_view what, std::string_view why) {
    std::printf("SKIP: %.*s (%.*s)\n", static_cast<int>(what.size()), what.data(),
                static_cast<int>(why.size()), why.data());
}

void section(const char* name) {
    std::printf("\n== %s\n", name);
}

// A NUL-terminated string; the library must stop at the terminator.
WGPUStringView text(const char* s) {
    // The WGPU_STRLEN length tells the library to find the end itself. The uncaptured-error check
    // later passes an explicit length instead.
    return WGPUStringView{s, WGPU_STRLEN};
}

// Null data gives an empty string whatever the length. The WGPU_STRLEN sentinel means "read to the
// terminator". Any other length is taken as given, so the library's views need not be terminated.
std::string to_string(WGPUStringView v) {
    if (v.data == nullptr) {
        return {};
    }
    if (v.length == WGPU_STRLEN) {
        return std::string(v.data);
    }
    return std::string(v.data, v.length);
}

bool contains(const std::string& haystack, std::string_view needle) {
    return haystack.find(needle) != std::string::npos;
}

// Distinct addresses passed as the second user pointer, to see both pointers arrive intact.
int g_tag_adapter = 0;
// Each tag only needs a unique address. Callbacks store the userdata2 they receive, and checks
// compare it with the matching tag's address.
int g_tag_device = 0;
int g_tag_lost = 0;
int g_tag_error = 0;
int g_tag_map = 0;
int g_tag_work_done = 0;
int g_tag_scope = 0;

// Runs the instance's callbacks until `done` holds or a minute passes (a busy machine's software
// GPU can take seconds to answer).
template <class Done>
bool pump(WGPUInstance instance, Done done) {
    // The callers shown ignore the return value. They test their own done flag afterwards, so a
    // timeout appears as that check failing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Delivers pending callbacks registered in AllowProcessEvents mode on this thread, so the
        // flags that `done` reads are written here. The 1 ms sleep keeps the loop from spinning
        // while the GPU works.
        wgpuInstanceProcessEvents(instance);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct NamedFeature {
    WGPUFeatureName value;
    const char* name;
};

// The table is used only to print names and build check labels. feature_name falls back to hex for
// any value missing here, so a missing entry changes output, not results.
constexpr std::array kFeatureNames{
    NamedFeature{WGPUFeatureName_DepthClipControl, "depth-clip-control"},
    NamedFeature{WGPUFeatureName_Depth32FloatStencil8, "depth32float-stencil8"},
    NamedFeature{WGPUFeatureName_TimestampQuery, "timestamp-query"},
    NamedFeature{WGPUFeatureName_TextureCompressionBC, "texture-compression-bc"},
    NamedFeature{WGPUFeatureName_TextureCompressionBCSliced3D, "texture-compression-bc-sliced-3d"},
    NamedFeature{WGPUFeatureName_TextureCompressionETC2, "texture-compression-etc2"},
    NamedFeature{WGPUFeatureName_TextureCompressionASTC, "texture-compression-astc"},
    NamedFeature{WGPUFeatureName_TextureCompressionASTCSliced3D,
                 "texture-compression-astc-sliced-3d"},
    NamedFeature{WGPUFeatureName_IndirectFirstInstance, "indirect-first-instance"},
    NamedFeature{WGPUFeatureName_ShaderF16, "shader-f16"},
    NamedFeature{WGPUFeatureName_RG11B10UfloatRenderable, "rg11b10ufloat-renderable"},
    NamedFeature{WGPUFeatureName_BGRA8UnormStorage, "bgra8unorm-storage"},
    NamedFeature{WGPUFeatureName_Float32Filterable, "float32-filterable"},
    NamedFeature{WGPUFeatureName_Float32Blendable, "float32-blendable"},
    NamedFeature{WGPUFeatureName_ClipDistances, "clip-distances"},
    NamedFeature{WGPUFeatureName_DualSourceBlending, "dual-source-blending"},
    NamedFeature{WGPUFeatureName_Subgroups, "subgroups"},
    NamedFeature{WGPUFeatureName_CoreFeaturesAndLimits, "core-features-and-limits"},
    NamedFeature{WGPUFeatureName_DawnInternalUsages, "dawn-internal-usages"},
    NamedFeature{WGPUFeatureName_DawnMultiPlanarFormats, "dawn-multi-planar-formats"},
    NamedFeature{WGPUFeatureName_DawnNative, "dawn-native"},
    NamedFeature{WGPUFeatureName_ImplicitDeviceSynchronization, "implicit-device-synchronization"},
    NamedFeature{WGPUFeatureName_TransientAttachments, "transient-attachments"},
    NamedFeature{WGPUFeatureName_MSAARenderToSingleSampled, "msaa-render-to-single-sampled"},
    NamedFeature{WGPUFeatureName_Unorm16TextureFormats, "unorm16-texture-formats"},
    NamedFeature{WGPUFeatureName_Snorm16TextureFormats, "snorm16-texture-formats"},
    NamedFeature{WGPUFeatureName_HostMappedPointer, "host-mapped-pointer"},
    NamedFeature{WGPUFeatureName_FramebufferFetch, "framebuffer-fetch"},
    NamedFeature{WGPUFeatureName_AdapterPropertiesMemoryHeaps, "adapter-properties-memory-heaps"},
    NamedFeature{WGPUFeatureName_AdapterPropertiesVk, "adapter-properties-vk"},
    NamedFeature{WGPUFeatureName_R8UnormStorage, "r8unorm-storage"},
    NamedFeature{WGPUFeatureName_DawnFormatCapabilities, "dawn-format-capabilities"},
    NamedFeature{WGPUFeatureName_DawnDrmFormatCapabilities, "dawn-drm-format-capabilities"},
    NamedFeature{WGPUFeatureName_Norm16TextureFormats, "norm16-texture-formats"},
    NamedFeature{WGPUFeatureName_SharedTextureMemoryDmaBuf, "shared-texture-memory-dma-buf"},
    NamedFeature{WGPUFeatureName_SharedTextureMemoryOpaqueFD, "shared-texture-memory-opaque-fd"},
    NamedFeature{WGPUFeatureName_SharedFenceSyncFD, "shared-fence-sync-fd"},
    NamedFeature{WGPUFeatureName_SharedFenceVkSemaphoreOpaqueFD,
                 "shared-fence-vk-semaphore-opaque-fd"},
    NamedFeature{WGPUFeatureName_StaticSamplers, "static-samplers"},
    NamedFeature{WGPUFeatureName_YCbCrVulkanSamplers, "ycbcr-vulkan-samplers"},
    NamedFeature{WGPUFeatureName_ShaderModuleCompilationOptions,
                 "shader-module-compilation-options"},
    NamedFeature{WGPUFeatureName_DawnLoadResolveTexture, "dawn-load-resolve-texture"},
    NamedFeature{WGPUFeatureName_DawnPartialLoadResolveTexture,
                 "dawn-partial-load-resolve-texture"},
    NamedFeature{WGPUFeatureName_MultiDrawIndirect, "multi-draw-indirect"},
    NamedFeature{WGPUFeatureName_DawnTexelCopyBufferRowAlignment,
                 "dawn-texel-copy-buffer-row-alignment"},
    NamedFeature{WGPUFeatureName_FlexibleTextureViews, "flexible-texture-views"},
    NamedFeature{WGPUFeatureName_ChromiumExperimentalSubgroupMatrix,
                 "chromium-experimental-subgroup-matrix"},
    NamedFeature{WGPUFeatureName_DawnDeviceAllocatorControl, "dawn-device-allocator-control"},
    NamedFeature{WGPUFeatureName_TextureFormatsTier1, "texture-formats-tier1"},
};

// Linear search through the table. A value not listed, such as 0x12345, prints as "0x12345".
std::string feature_name(WGPUFeatureName f) {
    for (const auto& named : kFeatureNames) {
        if (named.value == f) {
            return named.name;
        }
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(f));
    return buf;
}

// Copies the library-owned array before handing it back to wgpuSupportedFeaturesFreeMembers, so
// the returned vector stays valid after the library frees its storage.
std::vector<WGPUFeatureName> adapter_features(WGPUAdapter adapter) {
    WGPUSupportedFeatures supported{};
    wgpuAdapterGetFeatures(adapter, &supported);
    std::vector<WGPUFeatureName> out(supported.features,
                                     supported.features + supported.featureCount);
    wgpuSupportedFeaturesFreeMembers(supported);
    return out;
}

bool has(const std::vector<WGPUFeatureName>& list, WGPUFeatureName f) {
    for (WGPUFeatureName x : list) {
        if (x == f) {
            return true;
        }
    }
    return false;
}

// Output structs are written into storage pre-filled with a pattern, followed by guard bytes: a
// library struct longer than ours overwrites the guard, a shorter one leaves our tail untouched.
constexpr unsigned char kFill = 0xCD;

// The output struct is followed directly by 64 guard bytes. No padding can sit between them,
// because a char array needs no alignment, so the guard starts exactly at sizeof(T).
template <class T>
struct Guarded {
    T value;
    unsigned char guard[64];

    Guarded() {
        // The fill covers value, guard and padding alike. nextInChain is then nulled, since the
        // library would otherwise follow the fill pattern as a pointer to a chained struct.
        std::memset(static_cast<void*>(this), kFill, sizeof(*this));
        value.nextInChain = nullptr;
    }
    // Any changed guard byte means the library wrote past sizeof(T), so its struct is longer than
    // ours.
    bool guard_intact() const {
        for (unsigned char b : guard) {
            if (b != kFill) {
                return false;
            }
        }
        return true;
    }
};

// Applied to a struct's last field, this shows the library's struct reaches that far. Together
// with an intact guard it pins both sizes equal. A field the library happens to write as all 0xCD
// bytes would read as unwritten.
bool written(const void* field, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(field);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != kFill) {
            return true;
        }
    }
    return false;
}

// ---- Adapter request --------------------------------------------------------------------------

struct AdapterRequest {
    bool done = false;
    // Force32 is not a real status, so a request whose callback never ran cannot read as Success.
    WGPURequestAdapterStatus status = WGPURequestAdapterStatus_Force32;
    GpuAdapter adapter;
    std::string message;
    void* userdata2 = nullptr;
};

// userdata1 carries the request. userdata2 is stored only so callers can check that the second
// pointer arrived intact. reset() puts the adapter under the request's handle, from which main
// later moves it out.
void on_adapter(WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message,
                void* userdata1, void* userdata2) {
    auto* request = static_cast<AdapterRequest*>(userdata1);
    request->status = status;
    request->adapter.reset(adapter);
    request->message = to_string(message);
    request->userdata2 = userdata2;
    // Set last, after every other field, because pump's predicate looks only at this flag.
    request->done = true;
}

// Blocks in pump until the callback runs or a minute passes. On timeout, request.done stays false
// and the caller's check reports the failure.
void request_adapter(WGPUInstance instance, const WGPURequestAdapterOptions& options,
                     AdapterRequest& request) {
    WGPURequestAdapterCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = on_adapter;
    info.userdata1 = &request;
    info.userdata2 = &g_tag_adapter;
    wgpuInstanceRequestAdapter(instance, &options, info);
    pump(instance, [&] { return request.done; });
}

// ---- Device request and device events ---------------------------------------------------------

struct DeviceEvents {
    // One struct is shared by both device callbacks. The counts let checks require exactly one
    // error or one loss. The struct must outlive the device, since either callback can fire long
    // after the request returns.
    int lost_count = 0;
    WGPUDeviceLostReason lost_reason = WGPUDeviceLostReason_Force32;
    std::string lost_message;
    WGPUDevice lost_device = nullptr;
    void* lost_userdata2 = nullptr;

    int error_count = 0;
    WGPUErrorType error_type = WGPUErrorType_Force32;
    std::string error_message;
    WGPUDevice error_device = nullptr;
    void* error_userdata2 = nullptr;
};

// The device arrives through a pointer. A null pointer is recorded as a null device rather than
// dereferenced.
void on_device_lost(const WGPUDevice* device, WGPUDeviceLostReason reason, WGPUStringView message,
                    void* userdata1, void* userdata2) {
    auto* events = static_cast<DeviceEvents*>(userdata1);
    ++events->lost_count;
    events->lost_reason = reason;
    events->lost_message = to_string(message);
    events->lost_device = device != nullptr ? *device : nullptr;
    events->lost_userdata2 = userdata2;
}

// Besides recording the error, it prints it at once. An error that no check expects still shows in
// the log next to the step that caused it.
void on_uncaptured_error(const WGPUDevice* device, WGPUErrorType type, WGPUStringView message,
                         void* userdata1, void* userdata2) {
    auto* events = static_cast<DeviceEvents*>(userdata1);
    ++events->error_count;
    events->error_type = type;
    events->error_message = to_string(message);
    events->error_device = device != nullptr ? *device : nullptr;
    events->error_userdata2 = userdata2;
    std::printf("   (uncaptured error, type %d: %s)\n", static_cast<int>(type),
                events->error_message.c_str());
}

struct DeviceRequest {
    bool done = false;
    WGPURequestDeviceStatus status = WGPURequestDeviceStatus_Force32;
    GpuDevice device;
    std::string message;
    void* userdata2 = nullptr;
};

// Same pattern as on_adapter: the device goes into the request's handle, and done is set after
// every other field.
void on_device(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
               void* userdata1, void* userdata2) {
    auto* request = static_cast<DeviceRequest*>(userdata1);
    request->status = status;
    request->device.reset(device);
    request->message = to_string(message);
    request->userdata2 = userdata2;
    request->done = true;
}

// The descriptor is taken by value, so filling in the callback fields leaves the caller's copy
// untouched. `events` and `request` must stay alive while the callbacks can still fire.
void request_device(WGPUInstance instance, WGPUAdapter adapter, WGPUDeviceDescriptor desc,
                    DeviceEvents& events, DeviceRequest& request) {
    desc.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowProcessEvents;
    desc.deviceLostCallbackInfo.callback = on_device_lost;
    desc.deviceLostCallbackInfo.userdata1 = &events;
    desc.deviceLostCallbackInfo.userdata2 = &g_tag_lost;
    desc.uncapturedErrorCallbackInfo.callback = on_uncaptured_error;
    desc.uncapturedErrorCallbackInfo.userdata1 = &events;
    desc.uncapturedErrorCallbackInfo.userdata2 = &g_tag_error;

    WGPURequestDeviceCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = on_device;
    info.userdata1 = &request;
    info.userdata2 = &g_tag_device;
    wgpuAdapterRequestDevice(adapter, &desc, info);
    pump(instance, [&] { return request.done; });
}

// ---- Buffers, submission and read-back --------------------------------------------------------

GpuBuffer make_buffer(WGPUDevice device, const char* label, WGPUBufferUsage usage, uint64_t size,
                      bool mapped = false) {
    // mappedAtCreation lets the caller write the contents through wgpuBufferGetMappedRange before
    // the first unmap, without a queue write.
    WGPUBufferDescriptor desc{};
    desc.label = text(label);
    desc.usage = usage;
    desc.size = size;
    desc.mappedAtCreation = mapped ? 1u : 0u;
    return GpuBuffer(wgpuDeviceCreateBuffer(device, &desc));
}

GpuTexture make_texture(WGPUDevice device, const char* label, WGPUTextureFormat format,
                        uint32_t width, uint32_t height, WGPUTextureUsage usage) {
    // Every texture here has one mip level, one sample and one layer. Only the format, size and
    // usage vary.
    WGPUTextureDescriptor desc{};
    desc.label = text(label);
    desc.usage = usage;
    desc.dimension = WGPUTextureDimension_2D;
    desc.size = WGPUExtent3D{width, height, 1};
    desc.format = format;
    desc.mipLevelCount = 1;
    desc.sampleCount = 1;
    return GpuTexture(wgpuDeviceCreateTexture(device, &desc));
}

GpuCommandEncoder make_encoder(WGPUDevice device, const char* label) {
    WGPUCommandEncoderDescriptor desc{};
    desc.label = text(label);
    return GpuCommandEncoder(wgpuDeviceCreateCommandEncoder(device, &desc));
}

// The encoder is moved in, so it is consumed here. The command buffer is released when the
// function returns, which is after the submit.
void submit(WGPUQueue queue, GpuCommandEncoder encoder, const char* label) {
    WGPUCommandBufferDescriptor desc{};
    desc.label = text(label);
    GpuCommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &desc));
    WGPUCommandBuffer raw = commands.get();
    wgpuQueueSubmit(queue, 1, &raw);
}

struct MapRequest {
    bool done = false;
    WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Force32;
    std::string message;
    void* userdata2 = nullptr;
};

void on_mapped(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1,
               void* userdata2) {
    auto* request = static_cast<MapRequest*>(userdata1);
    request->status = status;
    request->message = to_string(message);
    request->userdata2 = userdata2;
    request->done = true;
}

// Maps a MapRead buffer and copies `size` bytes out. Returns false (after a FAIL line) on error.
bool read_buffer(WGPUInstance instance, WGPUBuffer buffer, size_t size,
                 std::vector<unsigned char>& out, const char* what) {
    // The buffer must have MapRead usage, and the work that fills it must already be submitted.
    // The map completes only once the GPU has finished that work.
    MapRequest request;
    WGPUBufferMapCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = on_mapped;
    info.userdata1 = &request;
    info.userdata2 = &g_tag_map;
    wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, size, info);
    pump(instance, [&] { return request.done; });
    // A map that timed out still has done false and status Force32. Either way the failure is
    // reported once, with the status number and message.
    if (!request.done || request.status != WGPUMapAsyncStatus_Success ||
        request.userdata2 != &g_tag_map) {
        check(false, std::string("map for reading: ") + what,
              "status " + std::to_string(request.status) + " " + request.message);
        return false;
    }
    // The const range is valid only until the unmap below, which is why the bytes are copied into
    // out first.
    const void* data = wgpuBufferGetConstMappedRange(buffer, 0, size);
    if (data == nullptr) {
        check(false, std::string("mapped range: ") + what, "null");
        // Unmaps on the failure path too, so the buffer is not left mapped.
        wgpuBufferUnmap(buffer);
        return false;
    }
    out.assign(static_cast<const unsigned char*>(data),
               static_cast<const unsigned char*>(data) + size);
    wgpuBufferUnmap(buffer);
    return true;
}

constexpr uint32_t kSize = 4;        // the test textures are 4x4
constexpr uint32_t kRowPitch = 256;  // copy rows must be 256-byte aligned
// Four rows of 256 bytes make 1024 bytes, although each 4×4 RGBA8 row needs only 16 of them.
constexpr uint64_t kReadbackBytes = uint64_t{kRowPitch} * kSize;

// Copies start at the texture's origin on mip 0. The aspect selects colour (All) or the depth
// plane (DepthOnly).
WGPUTexelCopyTextureInfo whole(WGPUTexture texture, WGPUTextureAspect aspect) {
    WGPUTexelCopyTextureInfo info{};
    info.texture = texture;
    info.mipLevel = 0;
    info.origin = WGPUOrigin3D{0, 0, 0};
    info.aspect = aspect;
    return info;
}

// Each row starts 256 bytes after the previous one. rowsPerImage of 4 matches the 4-row textures;
// the surface check overrides it for its single row.
WGPUTexelCopyBufferInfo pitched(WGPUBuffer buffer) {
    WGPUTexelCopyBufferInfo info{};
    info.layout.offset = 0;
    info.layout.bytesPerRow = kRowPitch;
    info.layout.rowsPerImage = kSize;
    info.buffer = buffer;
    return info;
}

// Copies a 4x4 texture with 4-byte texels into rows of 16 bytes, top row first.
bool read_texture(WGPUInstance instance, WGPUDevice device, WGPUQueue queue, WGPUTexture texture,
                  WGPUTextureAspect aspect, std::vector<unsigned char>& texels, const char* what) {
    // A fresh read-back buffer is used per call. Queue order places this copy after everything the
    // caller submitted before, so the texture's latest contents are read.
    GpuBuffer readback =
        make_buffer(device, "probe-readback", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst,
                    kReadbackBytes);
    GpuCommandEncoder encoder = make_encoder(device, "probe-readback-encoder");
    const WGPUTexelCopyTextureInfo src = whole(texture, aspect);
    const WGPUTexelCopyBufferInfo dst = pitched(readback.get());
    const WGPUExtent3D extent{kSize, kSize, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &src, &dst, &extent);
    submit(queue, std::move(encoder), "probe-readback-commands");
    std::vector<unsigned char> raw;
    if (!read_buffer(instance, readback.get(), kReadbackBytes, raw, what)) {
        return false;
    }
    texels.clear();
    // Drops each row's padding. Row 2's 16 bytes start at byte 512 of raw and land at bytes 32 to
    // 47 of texels.
    for (uint32_t y = 0; y < kSize; ++y) {
        texels.insert(texels.end(), raw.begin() + y * kRowPitch,
                      raw.begin() + y * kRowPitch + kSize * 4);
    }
    return true;
}

using Rgba = std::array<unsigned char, 4>;

// Compares every texel of a 4x4 RGBA8 read-back with `expected(x, y)`.
template <class Expected>
void check_texels(const std::vector<unsigned char>& texels, Expected expected, const char* what) {
    // Stops at the first mismatch with one FAIL naming that texel, so a wrong picture counts as
    // one failure rather than sixteen.
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const unsigned char* p = &texels[(y * kSize + x) * 4];
            const Rgba want = expected(x, y);
            if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2] || p[3] != want[3]) {
                char detail[128];
                std::snprintf(detail, sizeof detail,
                              "texel (%u,%u) is %u,%u,%u,%u, want %u,%u,%u,%u", x, y, p[0], p[1],
                              p[2], p[3], want[0], want[1], want[2], want[3]);
                check(false, what, detail);
                return;
            }
        }
    }
    check(true, what);
}

// ---- The shader used by the pipeline checks ---------------------------------------------------
// Each output channel comes from a different input, so a wrong layout shows in a known channel:
// red from an override constant, green from a sampled texture, blue from a uniform buffer and
// alpha from a vertex attribute.

constexpr const char* kShader = R"(
override red: f32 = 0.0;

@group(0) @binding(0) var<uniform> params: vec4f;
@group(0) @binding(1) var tint: texture_2d<f32>;
@group(0) @binding(2) var tint_sampler: sampler;

struct VertexOut {
    @builtin(position) position: vec4f,
    @location(0) alpha: f32,
}

@vertex
fn vs_main(@location(0) xy: vec2f, @location(1) depth_alpha: vec2f) -> VertexOut {
    var out: VertexOut;
    out.position = vec4f(xy, depth_alpha.x, 1.0);
    out.alpha = depth_alpha.y;
    return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4f {
    let t = textureSample(tint, tint_sampler, vec2f(0.5, 0.5));
    return vec4f(red, t.g, params.z, in.alpha);
}
)";

// One leading float the attributes must skip, then position, depth and alpha.
struct Vertex {
    // Five floats make a 20-byte stride, with x at offset 4 and depth at 12. An attribute offset
    // read from the wrong place would pick up the skipped value or the wrong pair.
    float skipped;
    float x, y;
    float depth, alpha;
};

// A counter-clockwise triangle that covers the whole target.
constexpr std::array<Vertex, 3> cover(float depth, float alpha) {
    // The vertices (-1,-1), (3,-1) and (-1,3) make a triangle whose long edge passes through the
    // corner (1,1), so the whole clip square is inside it. The skipped field holds -9, so reading
    // it as x would move the triangle out of view.
    return {Vertex{-9.f, -1.f, -1.f, depth, alpha}, Vertex{-9.f, 3.f, -1.f, depth, alpha},
            Vertex{-9.f, -1.f, 3.f, depth, alpha}};
}

// ---- X11 surface (when a display is available) ------------------------------------------------

struct X11 {
    // The functions are resolved at run time with dlopen, so the probe neither links against
    // libX11 nor needs it when no display is used. Display and Window travel as void* and unsigned
    // long.
    void* lib = nullptr;
    void* (*open_display)(const char*) = nullptr;
    int (*close_display)(void*) = nullptr;
    int (*default_screen)(void*) = nullptr;
    unsigned long (*root_window)(void*, int) = nullptr;
    unsigned long (*create_simple_window)(void*, unsigned long, int, int, unsigned, unsigned,
                                          unsigned, unsigned long, unsigned long) = nullptr;
    int (*map_window)(void*, unsigned long) = nullptr;
    int (*destroy_window)(void*, unsigned long) = nullptr;
    int (*sync)(void*, int) = nullptr;

    bool load() {
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            return false;
        }
        open_display = reinterpret_cast<decltype(open_display)>(dlsym(lib, "XOpenDisplay"));
        close_display = reinterpret_cast<decltype(close_display)>(dlsym(lib, "XCloseDisplay"));
        default_screen = reinterpret_cast<decltype(default_screen)>(dlsym(lib, "XDefaultScreen"));
        root_window = reinterpret_cast<decltype(root_window)>(dlsym(lib, "XRootWindow"));
        create_simple_window =
            reinterpret_cast<decltype(create_simple_window)>(dlsym(lib, "XCreateSimpleWindow"));
        map_window = reinterpret_cast<decltype(map_window)>(dlsym(lib, "XMapWindow"));
        destroy_window = reinterpret_cast<decltype(destroy_window)>(dlsym(lib, "XDestroyWindow"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(lib, "XSync"));
        // The surface checks use these symbols only when all of them resolved; otherwise they are
        // skipped.
        return open_display && close_display && default_screen && root_window &&
               create_simple_window && map_window && destroy_window && sync;
    }
};

struct ScopeResult {
    bool done = false;
    // As with the other request structs, Force32 values mark a callback that never ran.
    WGPUPopErrorScopeStatus status = WGPUPopErrorScopeStatus_Force32;
    WGPUErrorType type = WGPUErrorType_Force32;
    std::string message;
    void* userdata2 = nullptr;
};

void on_scope_popped(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                     void* userdata1, void* userdata2) {
    auto* result = static_cast<ScopeResult*>(userdata1);
    result->status = status;
    result->type = type;
    result->message = to_string(message);
    result->userdata2 = userdata2;
    result->done = true;
}

// Must follow a wgpuDevicePushErrorScope issued by the caller before the operation under test. The
// returned type is the first error caught between push and pop, or NoError.
ScopeResult pop_scope(WGPUInstance instance, WGPUDevice device) {
    ScopeResult result;
    WGPUPopErrorScopeCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = on_scope_popped;
    info.userdata1 = &result;
    info.userdata2 = &g_tag_scope;
    wgpuDevicePopErrorScope(device, info);
    pump(instance, [&] { return result.done; });
    return result;
}

template <class T>
bool list_has(const T* items, size_t count, T wanted) {
    for (size_t i = 0; i < count; ++i) {
        if (items[i] == wanted) {
            return true;
        }
    }
    return false;
}

// Without a display, libX11 or a connection, it returns after a SKIP line and counts no failure.
// Otherwise it maps a 64×48 window, builds an Xlib surface on it, configures it, clears one frame,
// optionally reads back a row, and presents.
void surface_checks(WGPUInstance instance, WGPUAdapter adapter, WGPUDevice device,
                    WGPUQueue queue) {
    section("X11 surface");
    if (std::getenv("DISPLAY") == nullptr) {
        skip("X11 surface", "DISPLAY is not set; run under xvfb-run to include it");
        return;
    }
    X11 x;
    if (!x.load()) {
        skip("X11 surface", "libX11.so.6 not loadable");
        return;
    }
    void* display = x.open_display(nullptr);
    if (display == nullptr) {
        skip("X11 surface", "XOpenDisplay failed");
        return;
    }
    constexpr uint32_t kWidth = 64;
    constexpr uint32_t kHeight = 48;
    const unsigned long window = x.create_simple_window(
        display, x.root_window(display, x.default_screen(display)), 0, 0, kWidth, kHeight, 0, 0, 0);
    x.map_window(display, window);
    // XSync waits until the server has handled the create and map requests, so the window exists
    // before a surface is made from it.
    x.sync(display, 0);
    {
        WGPUSurfaceSourceXlibWindow source{};
        source.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
        source.display = display;
        source.window = window;
        WGPUSurfaceDescriptor desc{};
        desc.nextInChain = &source.chain;
        desc.label = text("probe-surface");
        // The surface handle lives inside this block. It is therefore released before the window
        // it draws to is destroyed after the block.
        GpuSurface surface(wgpuInstanceCreateSurface(instance, &desc));
        check(static_cast<bool>(surface), "create an Xlib surface");
        if (!surface) {
            return;
        }

        Guarded<WGPUSurfaceCapabilities> caps;
        const WGPUStatus caps_status =
            wgpuSurfaceGetCapabilities(surface.get(), adapter, &caps.value);
        check(caps_status == WGPUStatus_Success, "surface capabilities: status Success");
        // alphaModes is the struct's last member. Its being written, together with an intact
        // guard, shows the library's struct has the same size as ours.
        check(caps.guard_intact() && written(&caps.value.alphaModes, sizeof(void*)),
              "surface capabilities: library writes exactly our struct (64 bytes)");
        const WGPUSurfaceCapabilities& c = caps.value;
        std::printf("   usages 0x%llx; formats:", static_cast<unsigned long long>(c.usages));
        for (size_t i = 0; i < c.formatCount; ++i) {
            std::printf(" %d", static_cast<int>(c.formats[i]));
        }
        std::printf("; present modes:");
        for (size_t i = 0; i < c.presentModeCount; ++i) {
            std::printf(" %d", static_cast<int>(c.presentModes[i]));
        }
        std::printf("; alpha modes:");
        for (size_t i = 0; i < c.alphaModeCount; ++i) {
            std::printf(" %d", static_cast<int>(c.alphaModes[i]));
        }
        std::printf("\n");
        check(list_has(c.formats, c.formatCount, WGPUTextureFormat_BGRA8Unorm) &&
                  list_has(c.formats, c.formatCount, WGPUTextureFormat_BGRA8UnormSrgb),
              "surface offers BGRA8Unorm (23) and BGRA8UnormSrgb (24)");
        check(list_has(c.presentModes, c.presentModeCount, WGPUPresentMode_Fifo),
              "surface offers present mode Fifo (1)");
        check((c.usages & WGPUTextureUsage_RenderAttachment) != 0,
              "surface usages include RenderAttachment");
        const bool can_copy = (c.usages & WGPUTextureUsage_CopySrc) != 0;
        // Uses the first alpha mode offered, falling back to Auto when the list is empty.
        const WGPUCompositeAlphaMode alpha =
            c.alphaModeCount > 0 ? c.alphaModes[0] : WGPUCompositeAlphaMode_Auto;
        // Frees the three arrays. can_copy and alpha were copied out first because c's pointers
        // must not be read after this.
        wgpuSurfaceCapabilitiesFreeMembers(caps.value);

        WGPUSurfaceConfiguration config{};
        config.device = device;
        config.format = WGPUTextureFormat_BGRA8Unorm;
        // CopySrc is requested only when the surface offers it, because configuring with a usage
        // outside c.usages is a validation error.
        config.usage = WGPUTextureUsage_RenderAttachment |
                       (can_copy ? WGPUTextureUsage_CopySrc : WGPUTextureUsage_None);
        config.width = kWidth;
        config.height = kHeight;
        config.alphaMode = alpha;
        config.presentMode = WGPUPresentMode_Fifo;
        // The scope catches validation errors from configure alone, so a configuration problem is
        // reported here rather than as an uncaptured error later.
        wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
        wgpuSurfaceConfigure(surface.get(), &config);
        const ScopeResult configured = pop_scope(instance, device);
        check(configured.done && configured.type == WGPUErrorType_NoError,
              "configure the surface without a validation error", configured.message);

        Guarded<WGPUSurfaceTexture> current;
        wgpuSurfaceGetCurrentTexture(surface.get(), &current.value);
        // Adopts the frame texture so the handle releases it when the block ends.
        GpuTexture frame(current.value.texture);
        const WGPUSurfaceGetCurrentTextureStatus status = current.value.status;
        check(status == WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal ||
                  status == WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal,
              "current texture: status is a success",
              "status " + std::to_string(static_cast<int>(status)));
        check(current.guard_intact(), "current texture: library writes exactly our struct");
        if (!frame) {
            check(false, "current texture: non-null");
            return;
        }
        check(wgpuTextureGetWidth(frame.get()) == kWidth &&
                  wgpuTextureGetHeight(frame.get()) == kHeight,
              "current texture has the configured width and height (64x48)",
              std::to_string(wgpuTextureGetWidth(frame.get())) + "x" +
                  std::to_string(wgpuTextureGetHeight(frame.get())));
        check(wgpuTextureGetFormat(frame.get()) == WGPUTextureFormat_BGRA8Unorm,
              "current texture has the configured format");
        // The texture's usage must equal the configured usage exactly, so a CopySrc that was
        // requested but not reflected also fails here.
        check(wgpuTextureGetUsage(frame.get()) == config.usage,
              "current texture has the configured usage");

        // Clear the frame to a known colour, read one row back when allowed, and present.
        GpuTextureView view(wgpuTextureCreateView(frame.get(), nullptr));
        // One row of the 64-pixel-wide BGRA8 frame is 64 × 4 = 256 bytes, exactly kRowPitch.
        GpuBuffer readback =
            make_buffer(device, "probe-surface-readback",
                        WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, kRowPitch);
        GpuCommandEncoder encoder = make_encoder(device, "probe-surface-encoder");
        WGPURenderPassColorAttachment color{};
        color.view = view.get();
        color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        color.loadOp = WGPULoadOp_Clear;
        color.storeOp = WGPUStoreOp_Store;
        color.clearValue = WGPUColor{0.2, 0.4, 0.6, 1.0};
        WGPURenderPassDescriptor pass_desc{};
        pass_desc.label = text("probe-surface-pass");
        pass_desc.colorAttachmentCount = 1;
        pass_desc.colorAttachments = &color;
        {
            // The pass is ended and released in its own block before the encoder records the copy
            // or is finished.
            GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_desc));
            wgpuRenderPassEncoderEnd(pass.get());
        }
        if (can_copy) {
            const WGPUTexelCopyTextureInfo src = whole(frame.get(), WGPUTextureAspect_All);
            WGPUTexelCopyBufferInfo dst = pitched(readback.get());
            // Only one row is copied, so rowsPerImage is 1 instead of the 4 that pitched() sets.
            dst.layout.rowsPerImage = 1;
            const WGPUExtent3D one_row{kWidth, 1, 1};
            wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &src, &dst, &one_row);
        }
        submit(queue, std::move(encoder), "probe-surface-commands");
        if (can_copy) {
            std::vector<unsigned char> row;
            if (read_buffer(instance, readback.get(), kRowPitch, row, "surface row")) {
                // Stored as B, G, R, A.
                const bool ok = row[0] == 153 && row[1] == 102 && row[2] == 51 && row[3] == 255;
                check(ok, "surface frame cleared to 51,102,153,255 (read back in BGRA order)",
                      std::to_string(row[0]) + "," + std::to_string(row[1]) + "," +
                          std::to_string(row[2]) + "," + std::to_string(row[3]));
            }
        } else {
            skip("surface read-back", "surface does not offer CopySrc");
        }
        // Present is scoped too, so a validation error from presenting is reported with this check
        // and does not reach the uncaptured-error callback.
        wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
        wgpuSurfacePresent(surface.get());
        const ScopeResult presented = pop_scope(instance, device);
        check(presented.done && presented.type == WGPUErrorType_NoError,
              "present without a validation error", presented.message);
        // Unconfigures before the surface handle is released at the end of the block.
        wgpuSurfaceUnconfigure(surface.get());
    }
    // Runs after the surface block has closed, so the window outlives every surface object made
    // from it.
    x.destroy_window(display, window);
    x.close_display(display);
}

// ---- Error reporting --------------------------------------------------------------------------

void error_checks(WGPUInstance instance, WGPUDevice device, DeviceEvents& events) {
    section("errors");
    // MapRead combined with MapWrite is not a valid buffer usage in WebGPU. Creating a buffer with
    // it raises a Validation error without losing the device.
    const WGPUBufferUsage invalid_usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite;

    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
    { GpuBuffer bad = make_buffer(device, "probe-scoped-error", invalid_usage, 4); }
    // The scoped buffer was released at once; only the error its creation raised matters here.
    const ScopeResult scoped = pop_scope(instance, device);
    check(scoped.done && scoped.status == WGPUPopErrorScopeStatus_Success,
          "pop error scope: status Success");
    check(scoped.type == WGPUErrorType_Validation, "error scope caught a Validation error",
          "type " + std::to_string(static_cast<int>(scoped.type)) + ": " + scoped.message);
    check(scoped.userdata2 == &g_tag_scope, "pop error scope: both user pointers arrive");
    // A scoped error must be consumed by its scope, so the uncaptured count stays at zero.
    check(events.error_count == 0, "a scoped error does not reach the uncaptured-error callback");

    // Outside a scope. The label's explicit length cuts it before "-NOT-PART": the message must
    // show the label up to the length and no further.
    static const char kLabel[] = "probe-uncaptured-error-NOT-PART";
    WGPUBufferDescriptor desc{};
    // The view's 22 bytes cover "probe-uncaptured-error" and stop before the rest of the
    // 31-character string. A library that read to the NUL would put NOT-PART into the message.
    desc.label = WGPUStringView{kLabel, std::strlen("probe-uncaptured-error")};
    desc.usage = invalid_usage;
    desc.size = 4;
    // The invalid buffer is kept until the function ends; only its creation error is checked.
    GpuBuffer bad(wgpuDeviceCreateBuffer(device, &desc));
    // Errors outside any scope reach the uncaptured-error callback, which can arrive later, hence
    // the pump.
    pump(instance, [&] { return events.error_count > 0; });
    check(events.error_count == 1,
          "a deliberate validation error reaches the uncaptured-error "
          "callback once",
          "count " + std::to_string(events.error_count));
    check(events.error_type == WGPUErrorType_Validation, "uncaptured error has type Validation");
    check(events.error_device == device && events.error_userdata2 == &g_tag_error,
          "uncaptured-error callback gets the device and both user pointers");
    check(contains(events.error_message, "probe-uncaptured-error") &&
              !contains(events.error_message, "NOT-PART"),
          "error message names the label, cut at the string view's length", events.error_message);
}

// ---- Queue work done --------------------------------------------------------------------------

struct WorkDone {
    bool done = false;
    WGPUQueueWorkDoneStatus status = WGPUQueueWorkDoneStatus_Force32;
    void* userdata2 = nullptr;
};

// The unnamed string view keeps the callback signature four arguments long. If the library passed
// no message, the user pointers would arrive one slot early, which the userdata2 check after the
// wait catches.
void on_work_done(WGPUQueueWorkDoneStatus status, WGPUStringView, void* userdata1,
                  void* userdata2) {
    auto* result = static_cast<WorkDone*>(userdata1);
    result->status = status;
    result->userdata2 = userdata2;
    result->done = true;
}

// ---- Handle ownership, with a counting stand-in for a wgpu*Release ---------------------------

struct Fake {
    int releases = 0;
};

// Counts calls instead of freeing anything, so each handle check can read how many times the
// Handle template released a pointer.
void release_fake(Fake* fake) {
    ++fake->releases;
}

using FakeHandle = Handle<Fake*, release_fake>;

// Runs before any GPU work and needs no device. It exercises the Handle template used by every
// Gpu* type below.
void handle_checks() {
    section("handles");
    Fake a;
    Fake b;
    { FakeHandle h(&a); }
    check(a.releases == 1, "a handle releases its reference once, in the destructor");

    // Each case starts from a zero count so it sees only its own releases.
    a.releases = 0;
    {
        FakeHandle first(&a);
        FakeHandle second(std::move(first));
        check(first.get() == nullptr && second.get() == &a && a.releases == 0,
              "move construction transfers without releasing");
    }
    check(a.releases == 1, "after a move only the new owner releases");

    a.releases = 0;
    {
        FakeHandle x(&a);
        FakeHandle y(&b);
        x = std::move(y);
        check(a.releases == 1 && b.releases == 0 && x.get() == &b && y.get() == nullptr,
              "move assignment releases the old reference and takes the new one");
        FakeHandle& alias = x;
        // A move into itself through an alias. The check requires the handle to keep its pointer
        // and release nothing.
        x = std::move(alias);
        check(b.releases == 0 && x.get() == &b, "self move assignment keeps the reference");
        // reset() with the pointer already held must not release it; otherwise the handle would
        // then own a released reference.
        x.reset(&b);
        check(b.releases == 0, "reset to the pointer already held does not release it");
    }
    check(b.releases == 1, "the reference is released exactly once in the end");

    a.releases = 0;
    {
        FakeHandle h(&a);
        // release() hands the pointer back without calling release_fake. After that the handle is
        // empty and converts to false.
        Fake* raw = h.release();
        check(raw == &a && h.get() == nullptr && !h, "release() hands the reference off");
    }
    check(a.releases == 0, "a handed-off reference is not released by the handle");
}

}  // namespace

int main() {
    // Line buffering flushes each PASS or FAIL line as it is printed, so output up to a crash or
    // hang survives when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // Vulkan's loader and Mesa want a private runtime folder; the GL back end without a display
    // answers only on the surfaceless EGL platform.
    std::string runtime_dir;
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        // mkdtemp replaces the six Xs and creates the folder. The folder is removed at the end
        // only if it was created here.
        char path[] = "/tmp/korvanta-probe-XXXXXX";
        if (mkdtemp(path) != nullptr) {  // created 0700
            runtime_dir = path;
            setenv("XDG_RUNTIME_DIR", path, 1);
        }
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        // The last argument 0 keeps any EGL_PLATFORM the environment already set.
        setenv("EGL_PLATFORM", "surfaceless", 0);
    }

    // The handle checks run first because they need no instance, adapter or device.
    handle_checks();

    section("instance and adapter");
    // The instance asks for the timed wait, as the program's does.
    Guarded<WGPUInstanceCapabilities> caps;
    check(wgpuGetInstanceCapabilities(&caps.value) == WGPUStatus_Success,
          "instance capabilities: status Success");
    // timedWaitAnyMaxCount is the last field, so its being written plus an intact guard pins the
    // struct size.
    check(caps.guard_intact() && written(&caps.value.timedWaitAnyEnable, sizeof(WGPUBool)) &&
              written(&caps.value.timedWaitAnyMaxCount, sizeof(size_t)),
          "instance capabilities: library writes exactly our struct (24 bytes)");
    std::printf("   timed wait-any: %u, at most %zu futures\n", caps.value.timedWaitAnyEnable,
                caps.value.timedWaitAnyMaxCount);
    check(caps.value.timedWaitAnyEnable == 1 && caps.value.timedWaitAnyMaxCount >= 1,
          "instance capabilities: the timed wait-any is offered for at least one future");
    WGPUInstanceDescriptor instance_desc{};
    instance_desc.capabilities.timedWaitAnyEnable = caps.value.timedWaitAnyEnable;
    // The wait-any later waits on a single future, so a maximum of one is enough.
    instance_desc.capabilities.timedWaitAnyMaxCount = 1;
    GpuInstance instance(wgpuCreateInstance(&instance_desc));
    check(static_cast<bool>(instance), "create an instance");
    if (!instance) {
        // Without an instance nothing else can run, so the probe exits at once without printing
        // the summary.
        return 1;
    }

    WGPURequestAdapterOptions options{};
    // Core level with a high-performance preference. The checks below then expect the machine's
    // software Vulkan adapter.
    options.featureLevel = WGPUFeatureLevel_Core;
    options.powerPreference = WGPUPowerPreference_HighPerformance;
    AdapterRequest adapter_request;
    request_adapter(instance.get(), options, adapter_request);
    check(adapter_request.done && adapter_request.status == WGPURequestAdapterStatus_Success &&
              adapter_request.adapter,
          "request a high-performance adapter",
          "status " + std::to_string(adapter_request.status) + " " + adapter_request.message);
    check(adapter_request.userdata2 == &g_tag_adapter,
          "request-adapter callback gets both user pointers");
    if (!adapter_request.adapter) {
        return 1;
    }
    // The adapter is moved out of the request; the request's handle is left empty.
    GpuAdapter adapter = std::move(adapter_request.adapter);

    Guarded<WGPUAdapterInfo> info;
    check(wgpuAdapterGetInfo(adapter.get(), &info.value) == WGPUStatus_Success,
          "adapter info: status Success");
    // subgroupMaxSize is the struct's last field and is 4 bytes wide.
    check(info.guard_intact() && written(&info.value.subgroupMaxSize, 4),
          "adapter info: library writes exactly our struct (96 bytes)");
    std::printf("   vendor:       %s\n", to_string(info.value.vendor).c_str());
    std::printf("   architecture: %s\n", to_string(info.value.architecture).c_str());
    std::printf("   device:       %s\n", to_string(info.value.device).c_str());
    std::printf("   description:  %s\n", to_string(info.value.description).c_str());
    std::printf(
        "   backend type: %d, adapter type: %d, vendor id 0x%x, device id 0x%x, "
        "subgroups %u..%u\n",
        info.value.backendType, info.value.adapterType, info.value.vendorID, info.value.deviceID,
        info.value.subgroupMinSize, info.value.subgroupMaxSize);
    // This and the next two checks describe the expected software Vulkan adapter, not the ABI. On
    // other hardware they fail while the layout checks can still pass.
    check(info.value.backendType == WGPUBackendType_Vulkan, "adapter backend is Vulkan (6)");
    check(info.value.adapterType == WGPUAdapterType_CPU, "adapter type is CPU (3)");
    check(contains(to_string(info.value.device), "llvmpipe"), "adapter device is llvmpipe");
    // Frees the four strings. All printing that used them is done above.
    wgpuAdapterInfoFreeMembers(info.value);

    section("adapter features");
    const std::vector<WGPUFeatureName> features = adapter_features(adapter.get());
    for (WGPUFeatureName f : features) {
        std::printf("   %s\n", feature_name(f).c_str());
    }
    // The four features the device section requires when offered. Missing ones fail their check
    // here, and the device is then requested without them.
    const std::array wanted{WGPUFeatureName_TimestampQuery, WGPUFeatureName_Float32Filterable,
                            WGPUFeatureName_Float32Blendable,
                            WGPUFeatureName_RG11B10UfloatRenderable};
    for (WGPUFeatureName f : wanted) {
        check(has(features, f), "adapter has " + feature_name(f));
    }
    bool has_feature_agrees = true;
    // Walks every value from 1 to CoreFeaturesAndLimits, gaps included. For each, HasFeature must
    // agree with the list: a value absent from the list must report 0, a listed one non-zero.
    for (uint32_t f = 1; f <= WGPUFeatureName_CoreFeaturesAndLimits; ++f) {
        const auto name = static_cast<WGPUFeatureName>(f);
        if ((wgpuAdapterHasFeature(adapter.get(), name) != 0) != has(features, name)) {
            has_feature_agrees = false;
        }
    }
    check(has_feature_agrees, "wgpuAdapterHasFeature agrees with the feature list (standard set)");

    section("adapter limits");
    Guarded<WGPULimits> limits;
    check(wgpuAdapterGetLimits(adapter.get(), &limits.value) == WGPUStatus_Success,
          "adapter limits: status Success");
    // maxImmediateSize is the struct's last field. If the layouts differed, either the guard would
    // change or this field would stay at the fill pattern.
    check(limits.guard_intact() && written(&limits.value.maxImmediateSize, 4),
          "adapter limits: library writes exactly our struct (152 bytes)");
    const WGPULimits& l = limits.value;
    std::printf(
        "   maxTextureDimension2D %u, maxBindGroups %u, maxColorAttachments %u,\n"
        "   maxVertexAttributes %u, maxBufferSize %llu, maxUniformBufferBindingSize %llu,\n"
        "   minUniformBufferOffsetAlignment %u, maxComputeWorkgroupsPerDimension %u, "
        "maxImmediateSize %u\n",
        l.maxTextureDimension2D, l.maxBindGroups, l.maxColorAttachments, l.maxVertexAttributes,
        static_cast<unsigned long long>(l.maxBufferSize),
        static_cast<unsigned long long>(l.maxUniformBufferBindingSize),
        l.minUniformBufferOffsetAlignment, l.maxComputeWorkgroupsPerDimension, l.maxImmediateSize);
    // Each field against its WebGPU default: a shifted field would land on a neighbour's value.
    const uint32_t align = l.minUniformBufferOffsetAlignment;
    // (align & (align - 1)) == 0 tests for a power of two. For example, 256 & 255 is 0, but 192 &
    // 191 is 128.
    check(l.maxTextureDimension1D >= 8192 && l.maxTextureDimension2D >= 8192 &&
              l.maxTextureDimension3D >= 2048 && l.maxTextureArrayLayers >= 256 &&
              l.maxBindGroups >= 4 && l.maxColorAttachments >= 8 && l.maxVertexAttributes >= 16 &&
              l.maxVertexBuffers >= 8 && l.maxUniformBufferBindingSize >= 65536 &&
              l.maxBufferSize >= 268435456 && align != 0 && (align & (align - 1)) == 0 &&
              align <= 256 && l.maxComputeWorkgroupSizeX >= 256 &&
              l.maxComputeWorkgroupsPerDimension >= 65535,
          "adapter limits are at least the WebGPU defaults, field by field");

    section("OpenGL ES adapter");
    {
        WGPURequestAdapterOptions gles{};
        gles.featureLevel = WGPUFeatureLevel_Compatibility;
        gles.backendType = WGPUBackendType_OpenGLES;
        AdapterRequest compat;
        request_adapter(instance.get(), gles, compat);
        // The OpenGL ES adapter is optional. Without one the section is skipped rather than
        // failed.
        if (compat.status == WGPURequestAdapterStatus_Success && compat.adapter) {
            WGPUAdapterInfo gles_info{};
            wgpuAdapterGetInfo(compat.adapter.get(), &gles_info);
            std::printf("   %s / %s\n", to_string(gles_info.device).c_str(),
                        to_string(gles_info.description).c_str());
            check(gles_info.backendType == WGPUBackendType_OpenGLES,
                  "backendType option honoured: OpenGL ES adapter at Compatibility");
            wgpuAdapterInfoFreeMembers(gles_info);
            // Reuses the same options with only the feature level raised to Core. The request must
            // now fail, showing the library reads featureLevel.
            gles.featureLevel = WGPUFeatureLevel_Core;
            AdapterRequest core;
            request_adapter(instance.get(), gles, core);
            check(core.status != WGPURequestAdapterStatus_Success,
                  "featureLevel option honoured: no OpenGL ES adapter at Core",
                  "status " + std::to_string(core.status));
        } else {
            skip("OpenGL ES adapter", "none offered: " + compat.message);
        }
    }

    section("device");
    DeviceEvents events;
    // Only features the adapter offers are required, so a missing one fails its own check above
    // instead of failing the device request.
    std::vector<WGPUFeatureName> required;
    for (WGPUFeatureName f : wanted) {
        if (has(features, f)) {
            required.push_back(f);
        }
    }
    // Requests exactly the adapter's limits, so the device must report the same values.
    // nextInChain is nulled so no chained struct travels with the request.
    WGPULimits required_limits = limits.value;
    required_limits.nextInChain = nullptr;
    WGPUDeviceDescriptor device_desc{};
    device_desc.label = text("korvanta-native");
    device_desc.requiredFeatureCount = required.size();
    device_desc.requiredFeatures = required.data();
    device_desc.requiredLimits = &required_limits;
    device_desc.defaultQueue.label = text("korvanta-native-queue");
    DeviceRequest device_request;
    // `events` receives both the loss and the error callbacks of this device until main destroys
    // it at the end.
    request_device(instance.get(), adapter.get(), device_desc, events, device_request);
    check(device_request.done && device_request.status == WGPURequestDeviceStatus_Success &&
              device_request.device,
          "request a device labelled korvanta-native",
          "status " + std::to_string(device_request.status) + " " + device_request.message);
    check(device_request.userdata2 == &g_tag_device,
          "request-device callback gets both user pointers");
    if (!device_request.device) {
        return 1;
    }
    // The device is moved out of the request and lives until the release sequence at the end of
    // main.
    GpuDevice device = std::move(device_request.device);
    WGPUSupportedFeatures device_features{};
    // The feature array is copied before it is freed, as in adapter_features.
    wgpuDeviceGetFeatures(device.get(), &device_features);
    const std::vector<WGPUFeatureName> enabled(
        device_features.features, device_features.features + device_features.featureCount);
    wgpuSupportedFeaturesFreeMembers(device_features);
    for (WGPUFeatureName f : required) {
        // Each required feature must show both through HasFeature and in the device's own list.
        check(wgpuDeviceHasFeature(device.get(), f) != 0 && has(enabled, f),
              "device has " + feature_name(f));
    }
    WGPULimits device_limits{};
    check(wgpuDeviceGetLimits(device.get(), &device_limits) == WGPUStatus_Success,
          "device limits: status Success");
    // Three fields spread through the struct stand for the whole. A shifted layout would make at
    // least one of them differ.
    check(device_limits.maxTextureDimension2D == l.maxTextureDimension2D &&
              device_limits.maxVertexAttributes == l.maxVertexAttributes &&
              device_limits.maxBufferSize == l.maxBufferSize,
          "device limits equal the adapter limits it required",
          std::to_string(device_limits.maxTextureDimension2D) + " " +
              std::to_string(device_limits.maxVertexAttributes) + " " +
              std::to_string(device_limits.maxBufferSize));
    GpuQueue queue(wgpuDeviceGetQueue(device.get()));
    check(static_cast<bool>(queue), "get the device's queue");

    section("texture clear and read-back");
    // The same target is cleared here and drawn into by the pipeline section, so it needs render,
    // copy and binding usages at once.
    const WGPUTextureUsage target_usage = WGPUTextureUsage_RenderAttachment |
                                          WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst |
                                          WGPUTextureUsage_TextureBinding;
    GpuTexture target = make_texture(device.get(), "probe-target", WGPUTextureFormat_RGBA8Unorm,
                                     kSize, kSize, target_usage);
    check(static_cast<bool>(target), "create a 4x4 RGBA8Unorm texture");
    check(wgpuTextureGetWidth(target.get()) == kSize &&
              wgpuTextureGetHeight(target.get()) == kSize &&
              wgpuTextureGetDepthOrArrayLayers(target.get()) == 1 &&
              wgpuTextureGetMipLevelCount(target.get()) == 1 &&
              wgpuTextureGetSampleCount(target.get()) == 1 &&
              wgpuTextureGetDimension(target.get()) == WGPUTextureDimension_2D &&
              wgpuTextureGetFormat(target.get()) == WGPUTextureFormat_RGBA8Unorm &&
              wgpuTextureGetUsage(target.get()) == target_usage,
          "texture getters return what the descriptor said");
    WGPUTextureViewDescriptor view_desc{};
    view_desc.label = text("probe-target-view");
    view_desc.format = WGPUTextureFormat_RGBA8Unorm;
    view_desc.dimension = WGPUTextureViewDimension_2D;
    view_desc.baseMipLevel = 0;
    view_desc.mipLevelCount = 1;
    view_desc.baseArrayLayer = 0;
    view_desc.arrayLayerCount = 1;
    view_desc.aspect = WGPUTextureAspect_All;
    // The view's usage must be a subset of the texture's usage; RenderAttachment alone satisfies
    // this.
    view_desc.usage = WGPUTextureUsage_RenderAttachment;
    wgpuDevicePushErrorScope(device.get(), WGPUErrorFilter_Validation);
    GpuTextureView target_view(wgpuTextureCreateView(target.get(), &view_desc));
    const ScopeResult viewed = pop_scope(instance.get(), device.get());
    check(target_view && viewed.type == WGPUErrorType_NoError,
          "create a render-attachment view from a full view descriptor", viewed.message);

    const bool timestamps = wgpuDeviceHasFeature(device.get(), WGPUFeatureName_TimestampQuery);
    GpuQuerySet queries;
    GpuBuffer resolved;
    GpuBuffer timestamps_readback;
    if (timestamps) {
        WGPUQuerySetDescriptor qdesc{};
        qdesc.label = text("probe-timestamps");
        qdesc.type = WGPUQueryType_Timestamp;
        // Two queries: index 0 is written at the beginning of the clear pass and index 1 at its
        // end.
        qdesc.count = 2;
        queries.reset(wgpuDeviceCreateQuerySet(device.get(), &qdesc));
        check(wgpuQuerySetGetCount(queries.get()) == 2 &&
                  wgpuQuerySetGetType(queries.get()) == WGPUQueryType_Timestamp,
              "query set getters return what the descriptor said");
        // Two 8-byte timestamps make 16 bytes. A QueryResolve buffer cannot also have MapRead, so
        // the values go through a second buffer that can be mapped.
        resolved = make_buffer(device.get(), "probe-resolved",
                               WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc, 16);
        timestamps_readback = make_buffer(device.get(), "probe-timestamps-readback",
                                          WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 16);
    }
    {
        GpuCommandEncoder encoder = make_encoder(device.get(), "probe-clear-encoder");
        WGPURenderPassColorAttachment color{};
        color.view = target_view.get();
        color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        color.loadOp = WGPULoadOp_Clear;
        color.storeOp = WGPUStoreOp_Store;
        color.clearValue = WGPUColor{0.2, 0.4, 0.6, 0.8};  // 51, 102, 153, 204 exactly
        WGPUPassTimestampWrites writes{};
        writes.querySet = queries.get();
        writes.beginningOfPassWriteIndex = 0;
        writes.endOfPassWriteIndex = 1;
        WGPURenderPassDescriptor pass_desc{};
        pass_desc.label = text("probe-clear-pass");
        pass_desc.colorAttachmentCount = 1;
        pass_desc.colorAttachments = &color;
        // Timestamp writes are attached only when the feature is enabled; without it the pass runs
        // without them.
        pass_desc.timestampWrites = timestamps ? &writes : nullptr;
        {
            GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_desc));
            wgpuRenderPassEncoderEnd(pass.get());
        }
        if (timestamps) {
            // Resolves and copies in the same encoder after the pass, so the read-back sees both
            // values once the submission completes.
            wgpuCommandEncoderResolveQuerySet(encoder.get(), queries.get(), 0, 2, resolved.get(),
                                              0);
            wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), resolved.get(), 0,
                                                 timestamps_readback.get(), 0, 16);
        }
        submit(queue.get(), std::move(encoder), "probe-clear-commands");
    }
    std::vector<unsigned char> texels;
    // The read-back is submitted after the clear, so it copies the cleared texels.
    if (read_texture(instance.get(), device.get(), queue.get(), target.get(), WGPUTextureAspect_All,
                     texels, "cleared texture")) {
        check_texels(
            texels,
            [](uint32_t, uint32_t) {
                return Rgba{51, 102, 153, 204};
            },
            "render pass clears every texel to 51,102,153,204");
    }
    if (timestamps) {
        std::vector<unsigned char> raw;
        if (read_buffer(instance.get(), timestamps_readback.get(), 16, raw, "timestamps")) {
            uint64_t begin = 0;
            uint64_t end = 0;
            // Copies into integers instead of casting the byte pointer, so the vector's alignment
            // does not matter. The first 8 bytes hold the beginning timestamp.
            std::memcpy(&begin, raw.data(), 8);
            std::memcpy(&end, raw.data() + 8, 8);
            std::printf("   pass timestamps: %llu .. %llu (%lld ns)\n",
                        static_cast<unsigned long long>(begin),
                        static_cast<unsigned long long>(end), static_cast<long long>(end - begin));
            // A beginning of 0 is taken as "not written". The end must not come before the
            // beginning.
            check(begin != 0 && end >= begin,
                  "timestamp writes: both written, end not before beginning");
        }
    } else {
        skip("timestamp writes", "device has no timestamp-query");
    }
    wgpuDeviceTick(device.get());

    section("copies: buffer to texture, texture to texture, texture to buffer, buffer to buffer");
    {
        // A distinct byte per texel channel, so any misplaced row, texel or channel shows.
        auto pattern = [](uint32_t x, uint32_t y) {
            // Texel (x, y) gets four consecutive bytes starting at (y × 4 + x) × 12 + 1. For
            // example, (1, 2) gives 109, 110, 111, 112, and the last texel reaches 184, which
            // still fits in a byte.
            const auto base = static_cast<unsigned char>((y * kSize + x) * 4 * 3 + 1);
            return Rgba{base, static_cast<unsigned char>(base + 1),
                        static_cast<unsigned char>(base + 2), static_cast<unsigned char>(base + 3)};
        };
        GpuBuffer staging = make_buffer(device.get(), "probe-staging", WGPUBufferUsage_CopySrc,
                                        kReadbackBytes, true);
        // The size and usage getters must return exactly what make_buffer put in the descriptor.
        check(wgpuBufferGetSize(staging.get()) == kReadbackBytes &&
                  wgpuBufferGetUsage(staging.get()) == WGPUBufferUsage_CopySrc,
              "buffer getters return what the descriptor said");
        auto* mapped =
            static_cast<unsigned char*>(wgpuBufferGetMappedRange(staging.get(), 0, kReadbackBytes));
        check(mapped != nullptr, "buffer mapped at creation has a writable range");
        if (mapped != nullptr) {
            // Zeroes the whole buffer first, so the unused tail of each 256-byte row has a known
            // value.
            std::memset(mapped, 0, kReadbackBytes);
            for (uint32_t y = 0; y < kSize; ++y) {
                for (uint32_t x = 0; x < kSize; ++x) {
                    const Rgba p = pattern(x, y);
                    std::memcpy(mapped + y * kRowPitch + x * 4, p.data(), 4);
                }
            }
        }
        // Unmaps before submitting, since a buffer that is still mapped cannot be used by a queued
        // copy.
        wgpuBufferUnmap(staging.get());
        const WGPUTextureUsage copy_usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst;
        GpuTexture first = make_texture(device.get(), "probe-copy-a", WGPUTextureFormat_RGBA8Unorm,
                                        kSize, kSize, copy_usage);
        GpuTexture second = make_texture(device.get(), "probe-copy-b", WGPUTextureFormat_RGBA8Unorm,
                                         kSize, kSize, copy_usage);
        GpuBuffer middle =
            make_buffer(device.get(), "probe-copy-middle",
                        WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, kReadbackBytes);
        GpuBuffer last =
            make_buffer(device.get(), "probe-copy-last",
                        WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, kReadbackBytes);
        GpuCommandEncoder encoder = make_encoder(device.get(), "probe-copy-encoder");
        const WGPUExtent3D extent{kSize, kSize, 1};
        const WGPUTexelCopyBufferInfo from_staging = pitched(staging.get());
        const WGPUTexelCopyTextureInfo first_info = whole(first.get(), WGPUTextureAspect_All);
        const WGPUTexelCopyTextureInfo second_info = whole(second.get(), WGPUTextureAspect_All);
        const WGPUTexelCopyBufferInfo to_middle = pitched(middle.get());
        // The four copies run in order through two textures and two buffers. A wrong field in any
        // copy struct would misplace or lose bytes somewhere along the chain.
        wgpuCommandEncoderCopyBufferToTexture(encoder.get(), &from_staging, &first_info, &extent);
        wgpuCommandEncoderCopyTextureToTexture(encoder.get(), &first_info, &second_info, &extent);
        wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &second_info, &to_middle, &extent);
        wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), middle.get(), 0, last.get(), 0,
                                             kReadbackBytes);
        submit(queue.get(), std::move(encoder), "probe-copy-commands");
        std::vector<unsigned char> raw;
        if (read_buffer(instance.get(), last.get(), kReadbackBytes, raw, "copy chain")) {
            std::vector<unsigned char> copied;
            for (uint32_t y = 0; y < kSize; ++y) {
                // Strips the row padding as read_texture does before comparing with the pattern.
                copied.insert(copied.end(), raw.begin() + y * kRowPitch,
                              raw.begin() + y * kRowPitch + kSize * 4);
            }
            check_texels(copied, pattern, "a pattern survives all four kinds of copy");
        }
    }

    section("render pipeline");
    {
        // Shader module from WGSL.
        WGPUShaderSourceWGSL wgsl{};
        // The chained source tells the library the code is WGSL.
        wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
        wgsl.code = text(kShader);
        WGPUShaderModuleDescriptor module_desc{};
        module_desc.nextInChain = &wgsl.chain;
        module_desc.label = text("probe-shader");
        wgpuDevicePushErrorScope(device.get(), WGPUErrorFilter_Validation);
        // Creation is scoped so any WGSL compile error shows in this check's detail.
        GpuShaderModule module(wgpuDeviceCreateShaderModule(device.get(), &module_desc));
        const ScopeResult compiled = pop_scope(instance.get(), device.get());
        check(module && compiled.type == WGPUErrorType_NoError, "create a WGSL shader module",
              compiled.message);

        // Inputs: uniform (blue 0.6), a 1x1 texture (green 64) and a sampler.
        GpuBuffer uniform = make_buffer(device.get(), "probe-uniform",
                                        WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, 16);
        // Only the z component is read, as blue. 0.6 × 255 = 153 exactly.
        const std::array<float, 4> params{0.f, 0.f, 0.6f, 0.f};
        wgpuQueueWriteBuffer(queue.get(), uniform.get(), 0, params.data(), sizeof params);

        GpuTexture tint =
            make_texture(device.get(), "probe-tint", WGPUTextureFormat_RGBA8Unorm, 1, 1,
                         WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
        // The shader uses only the green channel, 64. The other channels have distinct values so a
        // swapped channel would show.
        const std::array<unsigned char, 4> tint_texel{10, 64, 20, 255};
        const WGPUTexelCopyTextureInfo tint_dst = whole(tint.get(), WGPUTextureAspect_All);
        WGPUTexelCopyBufferLayout tint_layout{};
        tint_layout.offset = 0;
        // A queue write of one 1×1 texel needs no 256-byte row pitch; 4 bytes per row is enough.
        tint_layout.bytesPerRow = 4;
        tint_layout.rowsPerImage = 1;
        const WGPUExtent3D tint_extent{1, 1, 1};
        wgpuQueueWriteTexture(queue.get(), &tint_dst, tint_texel.data(), tint_texel.size(),
                              &tint_layout, &tint_extent);
        GpuTextureView tint_view(wgpuTextureCreateView(tint.get(), nullptr));

        WGPUSamplerDescriptor sampler_desc{};
        sampler_desc.label = text("probe-sampler");
        sampler_desc.addressModeU = WGPUAddressMode_ClampToEdge;
        sampler_desc.addressModeV = WGPUAddressMode_ClampToEdge;
        sampler_desc.addressModeW = WGPUAddressMode_ClampToEdge;
        // Nearest filtering at the centre of a 1×1 texture returns the texel unchanged, so green
        // arrives as exactly 64.
        sampler_desc.magFilter = WGPUFilterMode_Nearest;
        sampler_desc.minFilter = WGPUFilterMode_Nearest;
        sampler_desc.mipmapFilter = WGPUMipmapFilterMode_Nearest;
        sampler_desc.lodMinClamp = 0.f;
        sampler_desc.lodMaxClamp = 32.f;
        sampler_desc.compare = WGPUCompareFunction_Undefined;
        sampler_desc.maxAnisotropy = 1;
        GpuSampler sampler(wgpuDeviceCreateSampler(device.get(), &sampler_desc));

        // Explicit bind group layout, bind group and pipeline layout.
        std::array<WGPUBindGroupLayoutEntry, 3> layout_entries{};
        // The three entries match the shader's @binding(0), (1) and (2): a uniform buffer, a float
        // texture and a filtering sampler, all visible only to the fragment stage.
        layout_entries[0].binding = 0;
        layout_entries[0].visibility = WGPUShaderStage_Fragment;
        layout_entries[0].buffer.type = WGPUBufferBindingType_Uniform;
        // 16 bytes is the size of the shader's vec4f.
        layout_entries[0].buffer.minBindingSize = 16;
        layout_entries[1].binding = 1;
        layout_entries[1].visibility = WGPUShaderStage_Fragment;
        layout_entries[1].texture.sampleType = WGPUTextureSampleType_Float;
        layout_entries[1].texture.viewDimension = WGPUTextureViewDimension_2D;
        layout_entries[2].binding = 2;
        layout_entries[2].visibility = WGPUShaderStage_Fragment;
        layout_entries[2].sampler.type = WGPUSamplerBindingType_Filtering;
        WGPUBindGroupLayoutDescriptor bgl_desc{};
        bgl_desc.label = text("probe-bind-group-layout");
        bgl_desc.entryCount = layout_entries.size();
        bgl_desc.entries = layout_entries.data();
        GpuBindGroupLayout bind_group_layout(
            wgpuDeviceCreateBindGroupLayout(device.get(), &bgl_desc));

        std::array<WGPUBindGroupEntry, 3> group_entries{};
        group_entries[0].binding = 0;
        group_entries[0].buffer = uniform.get();
        group_entries[0].offset = 0;
        group_entries[0].size = 16;
        group_entries[1].binding = 1;
        group_entries[1].textureView = tint_view.get();
        group_entries[2].binding = 2;
        group_entries[2].sampler = sampler.get();
        WGPUBindGroupDescriptor bg_desc{};
        bg_desc.label = text("probe-bind-group");
        bg_desc.layout = bind_group_layout.get();
        bg_desc.entryCount = group_entries.size();
        bg_desc.entries = group_entries.data();
        GpuBindGroup bind_group(wgpuDeviceCreateBindGroup(device.get(), &bg_desc));

        const WGPUBindGroupLayout layouts[] = {bind_group_layout.get()};
        WGPUPipelineLayoutDescriptor pl_desc{};
        pl_desc.label = text("probe-pipeline-layout");
        pl_desc.bindGroupLayoutCount = 1;
        pl_desc.bindGroupLayouts = layouts;
        GpuPipelineLayout pipeline_layout(wgpuDeviceCreatePipelineLayout(device.get(), &pl_desc));

        // Pipeline state.
        std::array<WGPUVertexAttribute, 2> attributes{};
        // The shader's xy sits at offset 4 and depth_alpha at offset 12. An offset or location
        // mix-up moves the triangle or swaps depth and alpha.
        attributes[0].format = WGPUVertexFormat_Float32x2;
        attributes[0].offset = offsetof(Vertex, x);
        attributes[0].shaderLocation = 0;
        attributes[1].format = WGPUVertexFormat_Float32x2;
        attributes[1].offset = offsetof(Vertex, depth);
        attributes[1].shaderLocation = 1;
        WGPUVertexBufferLayout vertex_buffer{};
        vertex_buffer.stepMode = WGPUVertexStepMode_Vertex;
        vertex_buffer.arrayStride = sizeof(Vertex);
        vertex_buffer.attributeCount = attributes.size();
        vertex_buffer.attributes = attributes.data();

        WGPUConstantEntry red{};
        red.key = text("red");
        // Overrides the shader's default red of 0.0. Red therefore reads 255 only if the constant
        // entry is read correctly.
        red.value = 1.0;

        WGPUDepthStencilState depth{};
        depth.format = WGPUTextureFormat_Depth32Float;
        depth.depthWriteEnabled = WGPUOptionalBool_True;
        // With the depth buffer cleared to 0.5, a draw at 0.25 passes and one at 0.75 fails.
        depth.depthCompare = WGPUCompareFunction_Less;
        // Depth32Float has no stencil. The faces are still written out in full so that every field
        // of the state struct is read.
        depth.stencilFront =
            WGPUStencilFaceState{WGPUCompareFunction_Always, WGPUStencilOperation_Keep,
                                 WGPUStencilOperation_Keep, WGPUStencilOperation_Keep};
        depth.stencilBack = depth.stencilFront;
        depth.stencilReadMask = 0xFFFFFFFF;
        depth.stencilWriteMask = 0xFFFFFFFF;
        depth.depthBias = 0;
        depth.depthBiasSlopeScale = 0.f;
        depth.depthBiasClamp = 0.f;

        // Replace blending, written out so the blend state is read.
        WGPUBlendState blend{};
        // One × source + Zero × destination replaces the target, so each surviving draw fully
        // overwrites earlier colours.
        blend.color =
            WGPUBlendComponent{WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
        blend.alpha = blend.color;
        WGPUColorTargetState target_state{};
        target_state.format = WGPUTextureFormat_RGBA8Unorm;
        target_state.blend = &blend;
        target_state.writeMask = WGPUColorWriteMask_All;

        WGPUFragmentState fragment{};
        fragment.module = module.get();
        fragment.entryPoint = text("fs_main");
        fragment.constantCount = 1;
        fragment.constants = &red;
        fragment.targetCount = 1;
        fragment.targets = &target_state;

        WGPURenderPipelineDescriptor rp_desc{};
        rp_desc.label = text("probe-pipeline");
        rp_desc.layout = pipeline_layout.get();
        rp_desc.vertex.module = module.get();
        rp_desc.vertex.entryPoint = text("vs_main");
        rp_desc.vertex.bufferCount = 1;
        rp_desc.vertex.buffers = &vertex_buffer;
        rp_desc.primitive.topology = WGPUPrimitiveTopology_TriangleList;
        rp_desc.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
        // Counter-clockwise triangles are front faces and back faces are culled. The reversed
        // fourth triangle therefore disappears.
        rp_desc.primitive.frontFace = WGPUFrontFace_CCW;
        rp_desc.primitive.cullMode = WGPUCullMode_Back;
        rp_desc.depthStencil = &depth;
        rp_desc.multisample.count = 1;
        rp_desc.multisample.mask = 0xFFFFFFFF;
        rp_desc.fragment = &fragment;
        wgpuDevicePushErrorScope(device.get(), WGPUErrorFilter_Validation);
        GpuRenderPipeline pipeline(wgpuDeviceCreateRenderPipeline(device.get(), &rp_desc));
        const ScopeResult created = pop_scope(instance.get(), device.get());
        check(pipeline && created.type == WGPUErrorType_NoError,
              "create a render pipeline (vertex buffers, depth, cull, blend, constants)",
              created.message);
        // The pipeline used an explicit layout, so group 0 must come back as a valid layout.
        GpuBindGroupLayout from_pipeline(wgpuRenderPipelineGetBindGroupLayout(pipeline.get(), 0));
        check(static_cast<bool>(from_pipeline), "render pipeline gives its bind group layout 0");

        // Geometry. Draws, in order, with the depth buffer cleared to 0.5:
        //   0..2  indexed, whole target, depth 0.25, alpha 1.0  -> drawn
        //   3..5  whole target, depth 0.75, alpha 0.2           -> fails the depth test
        //   6..8  scissored to the left half, depth 0.1, alpha 0.4 -> drawn on the left
        //   9..11 whole target but clockwise, depth 0.05, alpha 0.6 -> culled
        std::vector<Vertex> vertices;
        // Vertices 0 to 8 come from the first three triangles, in the order of the draw list
        // above.
        for (const auto& tri : {cover(0.25f, 1.0f), cover(0.75f, 0.2f), cover(0.1f, 0.4f)}) {
            vertices.insert(vertices.end(), tri.begin(), tri.end());
        }
        const auto ccw = cover(0.05f, 0.6f);
        // Inserting vertices 0, 2, 1 reverses the winding to clockwise, which makes this the
        // triangle culled as a back face.
        vertices.insert(vertices.end(), {ccw[0], ccw[2], ccw[1]});
        // 12 vertices × 20 bytes = 240 bytes, a multiple of 4 as queue writes require.
        const uint64_t vertex_bytes = vertices.size() * sizeof(Vertex);
        GpuBuffer vertex_data =
            make_buffer(device.get(), "probe-vertices",
                        WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst, vertex_bytes);
        wgpuQueueWriteBuffer(queue.get(), vertex_data.get(), 0, vertices.data(), vertex_bytes);
        // Queue writes must be a multiple of 4 bytes. Three 16-bit indices make 6 bytes, so a
        // fourth index pads them to 8.
        const std::array<uint16_t, 4> indices{0, 1, 2, 0};  // padded to 8 bytes
        GpuBuffer index_data =
            make_buffer(device.get(), "probe-indices",
                        WGPUBufferUsage_Index | WGPUBufferUsage_CopyDst, sizeof indices);
        wgpuQueueWriteBuffer(queue.get(), index_data.get(), 0, indices.data(), sizeof indices);

        // CopySrc lets the depth plane be read back after the draws.
        GpuTexture depth_texture =
            make_texture(device.get(), "probe-depth", WGPUTextureFormat_Depth32Float, kSize, kSize,
                         WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
        GpuTextureView depth_view(wgpuTextureCreateView(depth_texture.get(), nullptr));

        GpuCommandEncoder encoder = make_encoder(device.get(), "probe-draw-encoder");
        WGPURenderPassColorAttachment color{};
        color.view = target_view.get();
        color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        color.loadOp = WGPULoadOp_Clear;
        color.storeOp = WGPUStoreOp_Store;
        color.clearValue = WGPUColor{0.0, 0.0, 0.0, 0.0};
        WGPURenderPassDepthStencilAttachment depth_attachment{};
        depth_attachment.view = depth_view.get();
        depth_attachment.depthLoadOp = WGPULoadOp_Clear;
        depth_attachment.depthStoreOp = WGPUStoreOp_Store;
        depth_attachment.depthClearValue = 0.5f;
        depth_attachment.depthReadOnly = 0;
        // The format has no stencil aspect, so the stencil operations are left undefined.
        depth_attachment.stencilLoadOp = WGPULoadOp_Undefined;
        depth_attachment.stencilStoreOp = WGPUStoreOp_Undefined;
        WGPURenderPassDescriptor pass_desc{};
        pass_desc.label = text("probe-draw-pass");
        pass_desc.colorAttachmentCount = 1;
        pass_desc.colorAttachments = &color;
        pass_desc.depthStencilAttachment = &depth_attachment;
        {
            GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_desc));
            wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, bind_group.get(), 0, nullptr);
            wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertex_data.get(), 0, vertex_bytes);
            wgpuRenderPassEncoderSetIndexBuffer(pass.get(), index_data.get(),
                                                WGPUIndexFormat_Uint16, 0, sizeof indices);
            wgpuRenderPassEncoderSetViewport(pass.get(), 0.f, 0.f, kSize, kSize, 0.f, 1.f);
            wgpuRenderPassEncoderSetScissorRect(pass.get(), 0, 0, kSize, kSize);
            // Three indices from index 0 with base vertex 0 draw vertices 0 to 2 at depth 0.25
            // across the whole target.
            wgpuRenderPassEncoderDrawIndexed(pass.get(), 3, 1, 0, 0, 0);
            wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 3, 0);
            // Narrows the scissor to columns 0 and 1 for the third triangle only.
            wgpuRenderPassEncoderSetScissorRect(pass.get(), 0, 0, kSize / 2, kSize);
            wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 6, 0);
            // Restores the full scissor, so the culled triangle would otherwise cover every texel.
            wgpuRenderPassEncoderSetScissorRect(pass.get(), 0, 0, kSize, kSize);
            wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 9, 0);
            wgpuRenderPassEncoderEnd(pass.get());
        }
        submit(queue.get(), std::move(encoder), "probe-draw-commands");

        if (read_texture(instance.get(), device.get(), queue.get(), target.get(),
                         WGPUTextureAspect_All, texels, "drawn texture")) {
            // red 1.0 (constant), green 64 (texture), blue 0.6 (uniform), alpha per draw.
            check_texels(
                texels,
                [](uint32_t x, uint32_t) {
                    // The left half gets alpha 0.4 × 255 = 102 from the scissored draw. The right
                    // half keeps alpha 255 from the first draw.
                    return Rgba{255, 64, 153,
                                static_cast<unsigned char>(x < kSize / 2 ? 102 : 255)};
                },
                "drawn colours: 255,64,153 with alpha 102 left (scissored draw), "
                "255 right; depth-failing and culled draws left no trace");
        }
        std::vector<unsigned char> depth_texels;
        // Depth32Float copies out 4 bytes per texel, so read_texture's 16-byte rows hold one float
        // per texel.
        if (read_texture(instance.get(), device.get(), queue.get(), depth_texture.get(),
                         WGPUTextureAspect_DepthOnly, depth_texels, "depth texture")) {
            bool ok = true;
            std::string detail;
            for (uint32_t y = 0; y < kSize && ok; ++y) {
                for (uint32_t x = 0; x < kSize && ok; ++x) {
                    float d = 0.f;
                    std::memcpy(&d, &depth_texels[(y * kSize + x) * 4], 4);
                    // The left two columns hold the scissored draw's 0.1 and the rest the first
                    // draw's 0.25. The failing and culled draws must not have written depth.
                    const float want = x < kSize / 2 ? 0.1f : 0.25f;
                    if (std::fabs(d - want) > 1e-6f) {
                        ok = false;
                        detail = "depth at (" + std::to_string(x) + "," + std::to_string(y) +
                                 ") is " + std::to_string(d);
                    }
                }
            }
            check(ok, "depth buffer holds 0.1 left and 0.25 right", detail);
        }
    }
    // Every step so far was expected to be error-free, so any uncaptured error fails this one
    // check and its message is shown.
    check(events.error_count == 0, "no uncaptured errors so far", events.error_message);

    section("queue work done");
    {
        WorkDone work;
        WGPUQueueWorkDoneCallbackInfo work_info{};
        work_info.mode = WGPUCallbackMode_AllowProcessEvents;
        work_info.callback = on_work_done;
        work_info.userdata1 = &work;
        work_info.userdata2 = &g_tag_work_done;
        // Registers for the work submitted so far; the pump waits until it is reported done.
        wgpuQueueOnSubmittedWorkDone(queue.get(), work_info);
        pump(instance.get(), [&] { return work.done; });
        check(work.done && work.status == WGPUQueueWorkDoneStatus_Success,
              "on-submitted-work-done reports Success");
        check(work.userdata2 == &g_tag_work_done,
              "on-submitted-work-done callback gets both user pointers (message argument present)");
    }
    {
        // A timed wait on the work-done future: a wrong future or wait-info layout gives an
        // error status, a timeout or an unmarked entry.
        WorkDone work;
        WGPUQueueWorkDoneCallbackInfo work_info{};
        work_info.mode = WGPUCallbackMode_AllowProcessEvents;
        work_info.callback = on_work_done;
        work_info.userdata1 = &work;
        const WGPUFuture future = wgpuQueueOnSubmittedWorkDone(queue.get(), work_info);
        // completed starts at 0, so a library that returns without marking the entry leaves it at
        // 0 and the check fails.
        WGPUFutureWaitInfo wait{future, 0};
        const WGPUWaitStatus status =
            wgpuInstanceWaitAny(instance.get(), 1, &wait, 60'000'000'000ull);
        check(future.id != 0 && status == WGPUWaitStatus_Success && wait.completed == 1,
              "a timed wait-any ends with Success and marks the future completed",
              "future " + std::to_string(future.id) + ", status " + std::to_string(status) +
                  ", completed " + std::to_string(wait.completed));
        // The wait marks the future; the callback is delivered through events here, after which
        // work.done can be read.
        pump(instance.get(), [&] { return work.done; });
        check(work.done && work.status == WGPUQueueWorkDoneStatus_Success,
              "the waited-for work done reports Success");
    }

    // The surface checks use the live device and queue, so they must run before the device is
    // destroyed below.
    surface_checks(instance.get(), adapter.get(), device.get(), queue.get());
    // The error checks also need the live device and rely on `events`, which has seen no error so
    // far.
    error_checks(instance.get(), device.get(), events);

    section("forced device loss");
    {
        DeviceEvents lost_events;
        // No required limits are given, so the second device gets the defaults printed below.
        WGPUDeviceDescriptor desc{};
        desc.label = text("korvanta-forced-loss");
        DeviceRequest request;
        // request is declared after lost_events, so its device is released first when the block
        // ends, before the struct its callbacks point to goes away.
        request_device(instance.get(), adapter.get(), desc, lost_events, request);
        if (!request.device) {
            check(false, "request a second device", request.message);
        } else {
            WGPULimits defaults{};
            wgpuDeviceGetLimits(request.device.get(), &defaults);
            std::printf(
                "   without required limits: maxTextureDimension2D %u, "
                "maxVertexAttributes %u\n",
                defaults.maxTextureDimension2D, defaults.maxVertexAttributes);
            static const char kWhy[] = "probe forced loss";
            // sizeof kWhy - 1 leaves out the terminator, so the view's length is exactly the 17
            // characters of the message.
            wgpuDeviceForceLoss(request.device.get(), WGPUDeviceLostReason_Unknown,
                                WGPUStringView{kWhy, sizeof kWhy - 1});
            pump(instance.get(), [&] { return lost_events.lost_count > 0; });
            std::printf("   lost: reason %d, message: %s\n",
                        static_cast<int>(lost_events.lost_reason),
                        lost_events.lost_message.c_str());
            check(lost_events.lost_count == 1 &&
                      lost_events.lost_reason == WGPUDeviceLostReason_Unknown,
                  "wgpuDeviceForceLoss loses the device with the reason given (Unknown)");
            check(contains(lost_events.lost_message, kWhy),
                  "forced loss carries the message given");
            check(lost_events.lost_device == request.device.get() &&
                      lost_events.lost_userdata2 == &g_tag_lost,
                  "device-lost callback gets the device and both user pointers");
        }
    }

    section("device destroy");
    // Destroying the main device must fire its device-lost callback once, with reason Destroyed.
    wgpuDeviceDestroy(device.get());
    pump(instance.get(), [&] { return events.lost_count > 0; });
    std::printf("   lost: reason %d, message: %s\n", static_cast<int>(events.lost_reason),
                events.lost_message.c_str());
    check(events.lost_count == 1 && events.lost_reason == WGPUDeviceLostReason_Destroyed,
          "wgpuDeviceDestroy reports device lost with reason Destroyed (2)");
    check(events.lost_device == device.get() && events.lost_userdata2 == &g_tag_lost,
          "device-lost callback gets the device and both user pointers");

    // Release in dependency order before the instance goes.
    queue.reset();
    target_view.reset();
    target.reset();
    queries.reset();
    resolved.reset();
    timestamps_readback.reset();
    // The device is released only after the queue, view, texture, query set and buffers made from
    // it are gone.
    device.reset();
    adapter.reset();
    instance.reset();
    if (!runtime_dir.empty()) {
        // rmdir removes the folder only if it is empty, so anything left in it by the libraries
        // keeps it in place.
        rmdir(runtime_dir.c_str());
    }

    std::printf("\n%d passed, %d failed\n", g_passed, g_failed);
    // The exit status is 0 only when no check failed. Skipped checks do not count either way.
    return g_failed == 0 ? 0 : 1;
}
