// The overlay's GPU objects, batches, rectangles, elements and hit regions, and the per-frame
// upload and draw.
#include <korvanta/overlay/overlay.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <korvanta/diag.h>
#include <korvanta/gpu/pipeline.h>
#include <korvanta/links.h>
#include <korvanta/shader_sources.h>

#include "svg.h"

namespace korvanta {
namespace {

using gpu::view_of;

// INSTANCE_BYTES is both the vertex stride and the unit for every offset and size in the instance
// buffer.
constexpr std::size_t INSTANCE_BYTES = sizeof(ChromeInstance);
// Starting size of each glyph storage buffer. 65536 bytes holds 16384 band words of 4 bytes or
// 4096 curve texels of 16 bytes, which are the same counts the constructor reserves on the CPU
// side.
constexpr std::size_t GLYPH_BUFFER_BYTES = 65536;

// Creates a buffer of `size` bytes. Every caller adds CopyDst to the usage because contents arrive
// only through queue writes.
gpu::GpuBuffer make_buffer(WGPUDevice device, std::string_view label, std::uint64_t size,
                           WGPUBufferUsage usage) {
    WGPUBufferDescriptor d{};
    d.label = view_of(label);
    d.usage = usage;
    d.size = size;
    return gpu::GpuBuffer(wgpuDeviceCreateBuffer(device, &d));
}

// The smallest power of two not below n; 1 below 2.
std::size_t grown_capacity(std::size_t n) { return n < 2 ? 1 : std::bit_ceil(n); }

// Builds an instance-stepped pipeline in which each ChromeInstance feeds six vertex attributes at
// locations 0 to 5, one per field.
gpu::GpuRenderPipeline make_pipeline(WGPUDevice device, std::string_view label,
                                     WGPUShaderModule module, WGPUPipelineLayout layout,
                                     std::string_view fragment_entry, WGPUTextureFormat format,
                                     const WGPUBlendState& blend) {
    // The offsets follow ChromeInstance's declaration order, as its designated initializers show:
    // rect, uv, color, bands, data, shape, 16 bytes each. data is read as four unsigned integers
    // and the rest as four floats. Reordering or resizing those fields means changing this table.
    static constexpr WGPUVertexAttribute attributes[] = {
        {nullptr, WGPUVertexFormat_Float32x4, 0, 0},  {nullptr, WGPUVertexFormat_Float32x4, 16, 1},
        {nullptr, WGPUVertexFormat_Float32x4, 32, 2}, {nullptr, WGPUVertexFormat_Float32x4, 48, 3},
        {nullptr, WGPUVertexFormat_Uint32x4, 64, 4},  {nullptr, WGPUVertexFormat_Float32x4, 80, 5},
    };
    WGPUVertexBufferLayout buffer{};
    buffer.stepMode = WGPUVertexStepMode_Instance;
    buffer.arrayStride = INSTANCE_BYTES;
    buffer.attributeCount = std::size(attributes);
    buffer.attributes = attributes;
    return gpu::create_render_pipeline(device, label, module, layout, "vertex", fragment_entry,
                                       format, &blend, &buffer);
}

gpu::GpuBindGroupLayout make_layout(WGPUDevice device, std::string_view label,
                                    const WGPUBindGroupLayoutEntry* entries, std::size_t count) {
    WGPUBindGroupLayoutDescriptor d{};
    d.label = view_of(label);
    d.entryCount = count;
    d.entries = entries;
    return gpu::GpuBindGroupLayout(wgpuDeviceCreateBindGroupLayout(device, &d));
}

gpu::GpuPipelineLayout make_pipeline_layout(WGPUDevice device, std::string_view label,
                                            const WGPUBindGroupLayout* groups, std::size_t count) {
    WGPUPipelineLayoutDescriptor d{};
    d.label = view_of(label);
    d.bindGroupLayoutCount = count;
    d.bindGroupLayouts = groups;
    return gpu::GpuPipelineLayout(wgpuDeviceCreatePipelineLayout(device, &d));
}

// Exact float equality, so write_instances can skip instances that did not change.
bool same_floats(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

}  // namespace

// std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
float round_half_away(float v) { return std::round(v); }

// Turns a rectangle in logical units into whole device pixels, returned as x, y, width, height.
// Each edge is rounded on its own, and each far edge is kept at least one pixel past its near
// edge. Example at scale 2: x 0.3 and width 0.2 give x0 = round(0.6) = 1 and x1 = max(round(1.0),
// 2) = 2. The result is one pixel wide rather than none.
std::array<float, 4> snapped_pixels(float x, float y, float width, float height, float scale) {
    const float x0 = round_half_away(x * scale);
    const float y0 = round_half_away(y * scale);
    const float x1 = std::max(round_half_away((x + width) * scale), x0 + 1);
    const float y1 = std::max(round_half_away((y + height) * scale), y0 + 1);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Compares field by field; write_instances uses it to find the span of instances that changed
// since the last upload.
bool same_instance(const ChromeInstance& a, const ChromeInstance& b) {
    return same_floats(a.rect, b.rect) && same_floats(a.uv, b.uv) &&
           same_floats(a.color, b.color) && same_floats(a.bands, b.bands) && a.data == b.data &&
           same_floats(a.shape, b.shape);
}

// Builds group 1 for an image: the texture's default view at binding 0 and the shared filtering
// sampler at binding 1, matching image_layout_.
gpu::GpuBindGroup chrome_image_bind_group(WGPUDevice device, WGPUBindGroupLayout layout,
                                          WGPUTexture texture, WGPUSampler sampler) {
    const gpu::GpuTextureView view(wgpuTextureCreateView(texture, nullptr));
    WGPUBindGroupEntry entries[2]{};
    entries[0].binding = 0;
    entries[0].textureView = view.get();
    entries[1].binding = 1;
    entries[1].sampler = sampler;
    WGPUBindGroupDescriptor d{};
    d.label = view_of("korvanta-chrome-image");
    d.layout = layout;
    d.entryCount = 2;
    d.entries = entries;
    return gpu::GpuBindGroup(wgpuDeviceCreateBindGroup(device, &d));
}

// Sets up the bind group layouts, three pipelines, the uniform buffer, both glyph storage buffers
// and their group, the sampler, a blank image and the instance buffer. The reserve calls size the
// per-frame vectors up front.
Overlay::Overlay(const gpu::GpuContext& gpu) : opener(&open_url) {
    WGPUDevice device = gpu.device.get();
    srgb_ = gpu::is_srgb(gpu.format);
    batches.reserve(16);
    instances.reserve(256);
    uploaded_instances.reserve(256);
    hit_regions.reserve(32);
    previous_hit_regions.reserve(32);
    band_words.items.reserve(16384);
    curve_texels.items.reserve(4096);

    // Always with the GPU layer's run-time checks: the shader indexes the glyph buffers with
    // values read from them.
    module_ = gpu::create_wgsl_module(device, "korvanta-chrome", shaders::get("chrome"), false);

    // Group 0: binding 0 is the ChromeGlobals uniform, seen by both stages. Bindings 1 and 2 are
    // the read-only band-word and curve-texel storage buffers, seen only by the fragment stage.
    WGPUBindGroupLayoutEntry globals[3]{};
    globals[0].binding = 0;
    globals[0].visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
    globals[0].buffer.type = WGPUBufferBindingType_Uniform;
    for (std::uint32_t b = 1; b < 3; ++b) {
        globals[b].binding = b;
        globals[b].visibility = WGPUShaderStage_Fragment;
        globals[b].buffer.type = WGPUBufferBindingType_ReadOnlyStorage;
    }
    globals_layout_ = make_layout(device, "korvanta-chrome-globals", globals, 3);

    WGPUBindGroupLayoutEntry image[2]{};
    image[0].binding = 0;
    image[0].visibility = WGPUShaderStage_Fragment;
    image[0].texture.sampleType = WGPUTextureSampleType_Float;
    image[0].texture.viewDimension = WGPUTextureViewDimension_2D;
    image[1].binding = 1;
    image[1].visibility = WGPUShaderStage_Fragment;
    image[1].sampler.type = WGPUSamplerBindingType_Filtering;
    image_layout_ = make_layout(device, "korvanta-chrome-image", image, 2);

    // The backdrop texture is declared unfilterable and its group has no sampler, so the
    // difference fragment entry must read it without filtering.
    WGPUBindGroupLayoutEntry backdrop{};
    backdrop.binding = 0;
    backdrop.visibility = WGPUShaderStage_Fragment;
    backdrop.texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
    backdrop.texture.viewDimension = WGPUTextureViewDimension_2D;
    backdrop_layout_ = make_layout(device, "korvanta-chrome-backdrop", &backdrop, 1);

    // The normal and exclusion pipelines take only the first two groups. The difference pipeline
    // takes all three so the backdrop can be bound as group 2.
    const WGPUBindGroupLayout groups[] = {globals_layout_.get(), image_layout_.get(),
                                          backdrop_layout_.get()};
    layout_ = make_pipeline_layout(device, "korvanta-chrome", groups, 2);
    difference_layout_ = make_pipeline_layout(device, "korvanta-chrome-difference", groups, 3);

    // Premultiplied-alpha source-over: the result is src + dst × (1 − src alpha).
    const WGPUBlendComponent over{WGPUBlendOperation_Add, WGPUBlendFactor_One,
                                  WGPUBlendFactor_OneMinusSrcAlpha};
    const WGPUBlendState normal{over, over};
    // Colour becomes src × (1 − dst) + dst × (1 − src). For example, src 1 over dst 1 gives 0, and
    // src 1 over dst 0 gives 1. Alpha keeps the normal over.
    const WGPUBlendState exclusion{
        {WGPUBlendOperation_Add, WGPUBlendFactor_OneMinusDst, WGPUBlendFactor_OneMinusSrc}, over};
    normal_ = make_pipeline(device, "korvanta-chrome", module_.get(), layout_.get(), "fragment",
                            gpu.format, normal);
    exclusion_ = make_pipeline(device, "korvanta-chrome-exclusion", module_.get(), layout_.get(),
                               "fragment", gpu.format, exclusion);
    // Uses the normal blend state; its own fragment entry works with the backdrop.
    difference_ = make_pipeline(device, "korvanta-chrome-difference", module_.get(),
                                difference_layout_.get(), "fragment_difference", gpu.format,
                                normal);

    // Sized for one ChromeGlobals. upload writes it only when a field differs from last_globals.
    uniforms_ = make_buffer(device, "korvanta-chrome-uniforms", sizeof(ChromeGlobals),
                            WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
    band_words.label = "korvanta-glyph-bands";
    curve_texels.label = "korvanta-glyph-curves";
    band_words.buffer = make_buffer(device, band_words.label, GLYPH_BUFFER_BYTES,
                                    WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst);
    curve_texels.buffer = make_buffer(device, curve_texels.label, GLYPH_BUFFER_BYTES,
                                      WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst);
    // Capacities are counted in items, not bytes. They must agree with the byte sizes above,
    // because upload_glyph_buffer compares item counts against them.
    band_words.capacity = GLYPH_BUFFER_BYTES / sizeof(std::uint32_t);
    curve_texels.capacity = GLYPH_BUFFER_BYTES / sizeof(std::array<float, 4>);
    // Must come after both glyph buffers exist, since the group refers to them.
    rebuild_globals_group(device);

    // A clamp-to-edge trilinear sampler shared by every image group.
    WGPUSamplerDescriptor sd{};
    sd.label = view_of("korvanta-chrome");
    sd.addressModeU = WGPUAddressMode_ClampToEdge;
    sd.addressModeV = WGPUAddressMode_ClampToEdge;
    sd.addressModeW = WGPUAddressMode_ClampToEdge;
    sd.magFilter = WGPUFilterMode_Linear;
    sd.minFilter = WGPUFilterMode_Linear;
    sd.mipmapFilter = WGPUMipmapFilterMode_Linear;
    sd.lodMinClamp = 0;
    sd.lodMaxClamp = 32;
    sd.maxAnisotropy = 1;
    sampler_ = gpu::GpuSampler(wgpuDeviceCreateSampler(device, &sd));

    // A 1×1 opaque white texture, bound for batches without an image and for images whose group is
    // empty.
    blank_texture_ = upload_mipmapped(gpu, "korvanta-chrome-blank", {255, 255, 255, 255}, 1, 1);
    blank_group_ = chrome_image_bind_group(device, image_layout_.get(), blank_texture_.get(),
                                           sampler_.get());

    // Sized from the starting instance_capacity; write_instances replaces it when a frame needs
    // more room.
    instance_buffer_ = make_buffer(device, "korvanta-chrome-instances",
                                   instance_capacity * INSTANCE_BYTES,
                                   WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
}

Overlay::~Overlay() = default;

// Binds the uniform buffer with its exact size and both glyph buffers whole. Must run again
// whenever either glyph buffer is recreated, or the group would still refer to the old buffer.
void Overlay::rebuild_globals_group(WGPUDevice device) {
    WGPUBindGroupEntry entries[3]{};
    entries[0].binding = 0;
    entries[0].buffer = uniforms_.get();
    entries[0].size = sizeof(ChromeGlobals);
    entries[1].binding = 1;
    entries[1].buffer = band_words.buffer.get();
    entries[1].size = WGPU_WHOLE_SIZE;
    entries[2].binding = 2;
    entries[2].buffer = curve_texels.buffer.get();
    entries[2].size = WGPU_WHOLE_SIZE;
    WGPUBindGroupDescriptor d{};
    d.label = view_of("korvanta-chrome-globals");
    d.layout = globals_layout_.get();
    d.entryCount = 3;
    d.entries = entries;
    globals_group_ = gpu::GpuBindGroup(wgpuDeviceCreateBindGroup(device, &d));
}

// Starts recording a frame. It stores time, step, viewport and motion preference, rebuilds globals
// from the viewport, empties instances and batches, and resets blend to normal and opacity to 1.
// The swap keeps the previous frame's hit regions in previous_hit_regions, and the new list starts
// empty.
void Overlay::begin_frame(double t, float step, const OverlayViewport& vp, bool reduced) {
    now = t;
    dt = step;
    viewport = vp;
    reduced_motion = reduced;
    globals = ChromeGlobals{static_cast<float>(vp.width), static_cast<float>(vp.height),
                            srgb_ ? 1.0f : 0.0f, 0};
    instances.clear();
    batches.clear();
    blend = Blend::Normal;
    opacity = 1;
    std::swap(hit_regions, previous_hit_regions);
    hit_regions.clear();
    activated.reset();
}

// Puts the instance about to be pushed, index n, into a batch. The last batch grows when it has
// the same image choice, the same blend and ends exactly at n; otherwise a new batch [n, n+1)
// starts. Example: three plain rects with normal blend form one batch [0, 3), but an image between
// them gives three batches. Call this before pushing the instance.
void Overlay::extend_batch(std::optional<std::uint32_t> image) {
    const auto n = static_cast<std::uint32_t>(instances.size());
    if (!batches.empty()) {
        DrawBatch& last = batches.back();
        const bool same_image = image ? (last.has_image == 1 && last.image == *image)
                                      : last.has_image == 0;
        if (same_image && last.blend == blend && last.end == n) {
            last.end = n + 1;
            return;
        }
    }
    batches.push_back(DrawBatch{.has_image = image ? 1u : 0u,
                                .image = image.value_or(0),
                                .end = n + 1,
                                .start = n,
                                .blend = blend});
}

// Records a solid rectangle, in logical units, at the current opacity.
void Overlay::rect(float x, float y, float width, float height, const Color& color,
                   float border) {
    const float alpha = opacity * color[3];
    // The negated comparisons also drop a NaN alpha or size, not only zero or negative values.
    if (!(alpha > 0) || !(height > 0) || !(width > 0)) {
        return;
    }
    const float s = viewport.scale;
    // Bordered rectangles keep their unrounded scaled bounds, while plain ones are snapped to
    // whole pixels. The border width reaches the shader in shape[1], scaled to pixels.
    const std::array<float, 4> pixels =
        border > 0 ? std::array<float, 4>{x * s, y * s, width * s, height * s}
                   : snapped_pixels(x, y, width, height, s);
    extend_batch(std::nullopt);
    instances.push_back(ChromeInstance{.rect = pixels,
                                       .uv = {0, 0, 0, 0},
                                       .color = {color[0], color[1], color[2], alpha},
                                       .bands = {0, 0, 0, 0},
                                       .data = {KIND_RECT, 0, 0, 0},
                                       .shape = {0, border * s, 0, 0}});
}

// Draws image `image` at `pixels`, already in device pixels, with the full texture range. The
// colour is used as given; unlike rect, opacity is not applied here.
void Overlay::tinted_image(std::uint32_t image, const std::array<float, 4>& pixels,
                           const Color& color) {
    extend_batch(image);
    instances.push_back(ChromeInstance{.rect = pixels,
                                       .uv = {0, 0, 1, 1},
                                       .color = color,
                                       .bands = {0, 0, 0, 0},
                                       .data = {KIND_TINTED_IMAGE, 0, 0, 0},
                                       .shape = {0, 0, 0, 0}});
}

// Returns the state for `id`, creating it on first use with a tween at rest. Its from, origin and
// target are 0 and its start is minus infinity. Its duration comes from motion, using the reduced
// duration when reduced_motion is set. Its curve is one of two, picked by motion.mode.
ElementState& Overlay::element(std::int32_t id) {
    auto found = elements.find(id);
    if (found != elements.end()) {
        return found->second;
    }
    ElementState state;
    state.id = id;
    Tween& tw = state.animation;
    tw.curve = motion.mode == 1 ? std::array<float, 4>{0.19f, 1, 0.22f, 1}
                                : std::array<float, 4>{0.25f, 0.1f, 0.25f, 1};
    tw.start = -std::numeric_limits<double>::infinity();
    tw.delay = 0;
    tw.duration = reduced_motion ? motion.reduced_duration() : motion.duration;
    tw.from = 0;
    tw.origin = 0;
    tw.target = 0;
    tw.time_factor = 1;
    state.active = true;
    return elements.emplace(id, std::move(state)).first->second;
}

// Walks regions from last to first, so where regions overlap the one added last wins. Edges are
// half-open, so a point on the right or bottom edge is outside. Disabled regions are skipped.
std::optional<std::int32_t> hit_test(const std::vector<HitRegion>& regions, float x, float y) {
    for (auto r = regions.rbegin(); r != regions.rend(); ++r) {
        if (r->enabled && x >= r->x && y >= r->y && x < r->x + r->width &&
            y < r->y + r->height) {
            return r->id;
        }
    }
    return std::nullopt;
}

// Sorts ids by their value in tab_index. Ids missing from the map, or with a value of 0 or less,
// get the largest int32 key and go last. The stable sort keeps equal keys in their original order.
// Example: values {5: 2, 7: 0, 9: 1} turn [5, 7, 9] into [9, 5, 7].
void sort_by_map_value(std::vector<std::int32_t>& ids,
                       const std::unordered_map<std::int32_t, std::int32_t>& tab_index) {
    auto key = [&](std::int32_t id) {
        const auto found = tab_index.find(id);
        return found != tab_index.end() && found->second > 0
                   ? found->second
                   : std::numeric_limits<std::int32_t>::max();
    };
    std::stable_sort(ids.begin(), ids.end(),
                     [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
}

// Writes only [uploaded, size), so items already uploaded are taken as unchanged. When the items
// outgrow the capacity, the buffer is recreated at the next power of two and everything is written
// again; for example, 16385 words get room for 32768. In that case it returns true so the caller
// rebuilds the group.
template <class T>
bool Overlay::upload_glyph_buffer(const gpu::GpuContext& gpu, GlyphBuffer<T>& b) {
    bool replaced = false;
    const std::size_t length = b.items.size();
    if (length > b.capacity) {
        b.capacity = grown_capacity(length);
        b.buffer = make_buffer(gpu.device.get(), b.label, b.capacity * sizeof(T),
                               WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst);
        b.uploaded = 0;
        replaced = true;
    }
    if (b.uploaded < length) {
        wgpuQueueWriteBuffer(gpu.queue.get(), b.buffer.get(), b.uploaded * sizeof(T),
                             b.items.data() + b.uploaded, (length - b.uploaded) * sizeof(T));
        ++last_upload.writes;
        b.uploaded = length;
    }
    return replaced;
}

// Uploads in order: glyph buffers, then the globals group if either buffer was recreated, then the
// uniforms, then the instances. last_upload counts this call's queue writes.
void Overlay::upload(const gpu::GpuContext& gpu) {
    last_upload = UploadReport{};
    const bool bands_replaced = upload_glyph_buffer(gpu, band_words);
    const bool curves_replaced = upload_glyph_buffer(gpu, curve_texels);
    if (bands_replaced || curves_replaced) {
        rebuild_globals_group(gpu.device.get());
    }
    // The uniform buffer is written only when the size, colour-space flag or padding changed.
    if (!(globals.width == last_globals.width && globals.height == last_globals.height &&
          globals.is_srgb == last_globals.is_srgb && globals.padding == last_globals.padding)) {
        last_globals = globals;
        wgpuQueueWriteBuffer(gpu.queue.get(), uniforms_.get(), 0, &globals, sizeof globals);
        ++last_upload.writes;
    }
    write_instances(gpu);
}

// Writes only the changed span. first is the first index that differs from the last upload. end is
// one past the last differing index when the count is unchanged, and count otherwise. Example:
// with ten instances both times, differing at 3 and 6, instances 3 to 6 are written. Growing the
// buffer clears uploaded_instances, so everything is written.
void Overlay::write_instances(const gpu::GpuContext& gpu) {
    const std::size_t count = instances.size();
    if (count > instance_capacity) {
        instance_capacity = grown_capacity(count);
        instance_buffer_ = make_buffer(gpu.device.get(), "korvanta-chrome-instances",
                                       instance_capacity * INSTANCE_BYTES,
                                       WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
        uploaded_instances.clear();
    }
    const std::size_t shorter = std::min(count, uploaded_instances.size());
    std::size_t first = 0;
    while (first < shorter && same_instance(instances[first], uploaded_instances[first])) {
        ++first;
    }
    std::size_t end = count;
    // With equal counts and no difference, end becomes first and nothing is written.
    if (count == uploaded_instances.size()) {
        end = first;
        for (std::size_t k = count; k > first; --k) {
            if (!same_instance(instances[k - 1], uploaded_instances[k - 1])) {
                end = k;
                break;
            }
        }
    }
    if (end > first) {
        wgpuQueueWriteBuffer(gpu.queue.get(), instance_buffer_.get(), first * INSTANCE_BYTES,
                             instances.data() + first, (end - first) * INSTANCE_BYTES);
        ++last_upload.writes;
        last_upload.instance_first = first;
        last_upload.instance_end = end;
    }
    // Only [first, end) differs (the rest when the count changed); once grown, the copy keeps
    // its storage.
    uploaded_instances.resize(count);
    std::copy(instances.begin() + static_cast<std::ptrdiff_t>(first),
              instances.begin() + static_cast<std::ptrdiff_t>(end),
              uploaded_instances.begin() + static_cast<std::ptrdiff_t>(first));
}

// Binds globals and the instance buffer once. For each batch, it switches the pipeline only when
// the blend changes and group 1 only when the image changes, then draws six vertices per instance
// over the batch's range.
void Overlay::draw(WGPURenderPassEncoder pass) {
    if (instances.empty()) {
        return;
    }
    wgpuRenderPassEncoderSetBindGroup(pass, 0, globals_group_.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, instance_buffer_.get(), 0,
                                         instance_capacity * INSTANCE_BYTES);
    std::optional<Blend> current;
    // Which group 1 holds: none yet, the blank image, or image i.
    enum class Bound : std::uint8_t { Nothing, Blank, Image } bound = Bound::Nothing;
    std::uint32_t bound_image = 0;
    for (const DrawBatch& b : batches) {
        Blend effective = b.blend;
        // Without a backdrop group, difference falls back to exclusion. The warning prints once
        // per overlay object.
        if (effective == Blend::Difference && !backdrop_group) {
            effective = Blend::Exclusion;
            if (!difference_warned) {
                difference_warned = true;
                print_err("[korvanta-native] Blend::Difference needs overlay.set_backdrop(…): "
                          "drawing Blend::Exclusion until it has one");
            }
        }
        if (current != effective) {
            current = effective;
            switch (effective) {
            case Blend::Normal:
                wgpuRenderPassEncoderSetPipeline(pass, normal_.get());
                break;
            case Blend::Exclusion:
                wgpuRenderPassEncoderSetPipeline(pass, exclusion_.get());
                break;
            case Blend::Difference:
                wgpuRenderPassEncoderSetPipeline(pass, difference_.get());
                // Group 2 is set only here, because only the difference pipeline's layout has it.
                wgpuRenderPassEncoderSetBindGroup(pass, 2, backdrop_group.get(), 0, nullptr);
                break;
            }
        }
        if (b.has_image == 0) {
            if (bound != Bound::Blank) {
                wgpuRenderPassEncoderSetBindGroup(pass, 1, blank_group_.get(), 0, nullptr);
                bound = Bound::Blank;
            }
        } else {
            KORVANTA_CHECK(b.image < images.size(), "a draw batch names an image beyond the list");
            if (bound != Bound::Image || bound_image != b.image) {
                const ChromeImage& image = images[b.image];
                // An image whose group is empty draws with the blank image.
                WGPUBindGroup group = image.group ? image.group.get() : blank_group_.get();
                wgpuRenderPassEncoderSetBindGroup(pass, 1, group, 0, nullptr);
                bound = Bound::Image;
                bound_image = b.image;
            }
        }
        wgpuRenderPassEncoderDraw(pass, 6, b.end - b.start, 0, b.start);
    }
}

}  // namespace korvanta
