/*
 * Renders frames into either an offscreen texture or a window surface. OffscreenTarget hands out a
 * new view of its own texture on each acquire. SurfaceTarget asks the Presenter's surface for its
 * current texture. When the Presenter holds a capped texture, the scene draws there, and finish
 * records an UpscalePass that stretches it onto the surface texture. Presenter owns the surface
 * taken from the GpuContext, picks present and alpha modes from the surface capabilities, and
 * reconfigures when the size changes. FrameInProgress creates its command encoder lazily, and
 * acquire_frame_target submits pending commands before acquiring and latches no_output when no
 * view comes back.
 */
#include <korvanta/gpu/frame_target.h>

#include <algorithm>
#include <chrono>

#include <korvanta/diag.h>
#include <korvanta/gpu/pipeline.h>
#include <korvanta/shader_sources.h>

namespace korvanta::gpu {

// The context is unused; each call wraps a fresh view over the same stored texture.
AcquiredFrame OffscreenTarget::acquire(const GpuContext&) {
    AcquiredFrame frame;
    frame.view = GpuTextureView(wgpuTextureCreateView(texture_.get(), nullptr));
    return frame;
}

// Code 1 maps to Immediate and code 2 to Mailbox; 0 and every other value give Fifo, the mode
// Presenter also falls back to when the requested one isn't offered.
WGPUPresentMode present_mode_for(std::uint8_t code) {
    switch (code) {
    case 1:
        return WGPUPresentMode_Immediate;
    case 2:
        return WGPUPresentMode_Mailbox;
    default:
        return WGPUPresentMode_Fifo;
    }
}

// Only the two success statuses lead SurfaceTarget::acquire to keep the texture; a status not
// named here maps to Other.
SurfaceAnswer answer_of(WGPUSurfaceGetCurrentTextureStatus status) {
    switch (status) {
    case WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal:
        return SurfaceAnswer::Success;
    case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal:
        return SurfaceAnswer::Suboptimal;
    case WGPUSurfaceGetCurrentTextureStatus_Timeout:
        return SurfaceAnswer::Timeout;
    case WGPUSurfaceGetCurrentTextureStatus_Outdated:
        return SurfaceAnswer::Outdated;
    case WGPUSurfaceGetCurrentTextureStatus_Lost:
        return SurfaceAnswer::Lost;
    default:
        // This layer reports an occluded window as an error.
        return SurfaceAnswer::Other;
    }
}

// The layout has a float 2D texture at binding 0 and a filtering sampler at binding 1, both
// visible to the fragment stage only, matching what bind() fills in. The pipeline targets
// `format`, which Presenter passes as the surface format.
UpscalePass::UpscalePass(const GpuContext& context, WGPUTextureFormat format) {
    WGPUBindGroupLayoutEntry entries[2]{};
    entries[0].binding = 0;
    entries[0].visibility = WGPUShaderStage_Fragment;
    entries[0].texture.sampleType = WGPUTextureSampleType_Float;
    entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
    entries[1].binding = 1;
    entries[1].visibility = WGPUShaderStage_Fragment;
    entries[1].sampler.type = WGPUSamplerBindingType_Filtering;
    WGPUBindGroupLayoutDescriptor ld{};
    ld.label = view_of("korvanta-upscale");
    ld.entryCount = 2;
    ld.entries = entries;
    // Kept as a member because every bind group made by bind() must be created against this same
    // layout.
    layout_ = GpuBindGroupLayout(wgpuDeviceCreateBindGroupLayout(context.device.get(), &ld));

    const GpuShaderModule module = create_wgsl_module(context.device.get(), "korvanta-upscale",
                                                      shaders::get("upscale"));
    const WGPUBindGroupLayout layouts[] = {layout_.get()};
    WGPUPipelineLayoutDescriptor pd{};
    pd.label = view_of("korvanta-upscale");
    pd.bindGroupLayoutCount = 1;
    pd.bindGroupLayouts = layouts;
    const GpuPipelineLayout layout(wgpuDeviceCreatePipelineLayout(context.device.get(), &pd));
    pipeline_ = create_fullscreen_pipeline(context.device.get(), "korvanta-upscale", module.get(),
                                           layout.get(), "vertex", "fragment", format);
}

// Pairs the given view with the context's linear sampler; the view's texture needs TextureBinding
// usage, as the capped texture has.
GpuBindGroup UpscalePass::bind(const GpuContext& context, WGPUTextureView picture) const {
    WGPUBindGroupEntry entries[2]{};
    entries[0].binding = 0;
    entries[0].textureView = picture;
    entries[1].binding = 1;
    entries[1].sampler = context.linear.get();
    WGPUBindGroupDescriptor bd{};
    bd.label = view_of("korvanta-upscale");
    bd.layout = layout_.get();
    bd.entryCount = 2;
    bd.entries = entries;
    return GpuBindGroup(wgpuDeviceCreateBindGroup(context.device.get(), &bd));
}

// Clears the target to opaque black, then draws one three-vertex triangle with no vertex buffer
// bound, matching the fullscreen pipeline built without vertex buffers.
void UpscalePass::record(WGPUCommandEncoder encoder, WGPUTextureView target,
                         WGPUBindGroup picture) const {
    WGPURenderPassColorAttachment color{};
    color.view = target;
    color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    color.loadOp = WGPULoadOp_Clear;
    color.storeOp = WGPUStoreOp_Store;
    color.clearValue = {0, 0, 0, 1};
    WGPURenderPassDescriptor rd{};
    rd.label = view_of("korvanta-upscale");
    rd.colorAttachmentCount = 1;
    rd.colorAttachments = &color;
    // The pass handle is released when `pass` leaves scope, after End has closed the pass.
    const GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder, &rd));
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, picture, 0, nullptr);
    wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(pass.get());
}

// After construction, context.surface has been moved from and the Presenter owns the surface;
// upscale_ is built for context.format, the same format config_ uses.
Presenter::Presenter(GpuContext& context, std::uint32_t width, std::uint32_t height,
                     std::uint32_t frame_latency, std::uint8_t present_mode)
    : surface_(std::move(context.surface)), upscale_(context, context.format) {
    WGPUSurfaceCapabilities caps{};
    wgpuSurfaceGetCapabilities(surface_.get(), context.adapter.get(), &caps);
    // Both spans point into memory owned by caps, so every search over them happens before
    // wgpuSurfaceCapabilitiesFreeMembers.
    const std::span<const WGPUPresentMode> modes(caps.presentModes, caps.presentModeCount);
    const std::span<const WGPUCompositeAlphaMode> alphas(caps.alphaModes, caps.alphaModeCount);

    // For example, present_mode 2 asks for Mailbox; on a surface that lists only Fifo and
    // Immediate, an error line is printed and Fifo is used.
    WGPUPresentMode mode = present_mode_for(present_mode);
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) {
        print_err(format("[korvanta-native] {} isn't available here: presenting with Fifo",
                         present_mode_name(mode)));
        mode = WGPUPresentMode_Fifo;
    }
    // Opaque is preferred when listed, otherwise the first listed mode is used, and Auto stays
    // only when the surface lists none.
    WGPUCompositeAlphaMode alpha = WGPUCompositeAlphaMode_Auto;
    if (std::find(alphas.begin(), alphas.end(), WGPUCompositeAlphaMode_Opaque) != alphas.end()) {
        alpha = WGPUCompositeAlphaMode_Opaque;
    } else if (!alphas.empty()) {
        alpha = alphas.front();
    }
    wgpuSurfaceCapabilitiesFreeMembers(caps);

    // The layer takes the desired frame latency from the present mode's swap chain; Dawn has no
    // separate setting for it in this build.
    (void)frame_latency;
    config_.device = context.device.get();
    config_.format = context.format;
    config_.usage = WGPUTextureUsage_RenderAttachment;
    // A zero side is raised to 1 for the first configuration; later, resize() ignores zero sizes
    // instead.
    config_.width = std::max<std::uint32_t>(width, 1);
    config_.height = std::max<std::uint32_t>(height, 1);
    config_.alphaMode = alpha;
    config_.presentMode = mode;

    configure();
}

// Applies config_ as it stands and sets `configured`; SurfaceTarget also passes this to
// acquire_surface_texture as its reconfigure step.
void Presenter::configure() {
    wgpuSurfaceConfigure(surface_.get(), &config_);
    configured = true;
}

// Reconfigures only for a nonzero size that differs from the current one. resize(0, 600) keeps the
// old size, and repeating the current size makes no surface call.
void Presenter::resize(std::uint32_t width, std::uint32_t height) {
    if (width > 0 && height > 0 && (width != config_.width || height != config_.height)) {
        config_.width = width;
        config_.height = height;
        configure();
    }
}

// Example: with the surface at 1920x1080, a request for 960x540 builds a 960x540 texture that is
// upscaled every frame. A request for 1920x1080 drops any capped texture, so frames draw straight
// to the surface.
void Presenter::create_capped_target(const GpuContext& context, std::uint32_t width,
                                     std::uint32_t height) {
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    if (width == config_.width && height == config_.height) {
        capped_.reset();
        return;
    }
    // The same size as the existing capped target keeps it, along with its bind group.
    if (capped_ && capped_->width == width && capped_->height == height) {
        return;
    }
    CappedTarget capped;
    capped.width = width;
    capped.height = height;
    WGPUTextureDescriptor td{};
    td.label = view_of("korvanta-capped");
    // RenderAttachment lets the scene draw into it; TextureBinding lets the upscale pass sample
    // it.
    td.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment;
    td.dimension = WGPUTextureDimension_2D;
    td.size = {width, height, 1};
    td.format = context.format;
    td.mipLevelCount = 1;
    td.sampleCount = 1;
    capped.texture = GpuTexture(wgpuDeviceCreateTexture(context.device.get(), &td));
    capped.view = GpuTextureView(wgpuTextureCreateView(capped.texture.get(), nullptr));
    // The bind group is built once per capped texture and is reused by every finish().
    capped.bind_group = upscale_.bind(context, capped.view.get());
    capped_ = std::move(capped);
}

// The first lambda fetches the current texture and keeps it only on Success or Suboptimal,
// releasing any texture returned with another status. The second lambda reconfigures the surface.
AcquiredFrame SurfaceTarget::acquire(const GpuContext&) {
    AcquiredFrame frame;
    frame.surface_texture = acquire_surface_texture(
        [this] {
            WGPUSurfaceTexture st{};
            wgpuSurfaceGetCurrentTexture(presenter_.surface(), &st);
            const SurfaceAnswer answer = answer_of(st.status);
            GpuTexture texture;
            if (answer == SurfaceAnswer::Success || answer == SurfaceAnswer::Suboptimal) {
                texture = GpuTexture(st.texture);
            } else if (st.texture != nullptr) {
                wgpuTextureRelease(st.texture);
            }
            return std::pair<SurfaceAnswer, GpuTexture>(answer, std::move(texture));
        },
        [this] { presenter_.configure(); });
    // A frame without a view makes acquire_frame_target latch no_output.
    if (!frame.surface_texture) {
        frame_skipped_ = true;
        return frame;
    }
    // With a capped target, the scene draws into the capped texture, and the surface texture stays
    // in the frame for finish() to upscale into.
    if (presenter_.capped()) {
        frame.view = GpuTextureView(wgpuTextureCreateView(presenter_.capped()->texture.get(), nullptr));
    } else {
        frame.view = GpuTextureView(wgpuTextureCreateView(frame.surface_texture.get(), nullptr));
    }
    return frame;
}

// Does nothing when there is no surface texture or no capped target, since the scene then drew
// into the surface directly. Otherwise it appends the upscale pass to `encoder`, so it must run
// before that encoder is submitted.
void SurfaceTarget::finish(WGPUCommandEncoder encoder, const AcquiredFrame& frame) {
    if (!frame.surface_texture || !presenter_.capped()) {
        return;
    }
    const GpuTextureView target(wgpuTextureCreateView(frame.surface_texture.get(), nullptr));
    presenter_.upscale().record(encoder, target.get(), presenter_.capped()->bind_group.get());
}

// The encoder is created on the first request after each submit, so a frame that records nothing
// creates none.
WGPUCommandEncoder FrameInProgress::encoder() {
    if (!recording) {
        recording = GpuCommandEncoder(wgpuDeviceCreateCommandEncoder(context.device.get(), nullptr));
    }
    return recording.get();
}

// Returns false and submits nothing when no encoder was created, even if `after` is given.
// Otherwise it finishes the encoder, resets it so the next encoder() call starts a new one, and
// queues the recorded commands, then `after` when non-null.
bool FrameInProgress::submit(WGPUCommandBuffer after) {
    if (!recording) {
        return false;
    }
    const GpuCommandBuffer commands(wgpuCommandEncoderFinish(recording.get(), nullptr));
    recording.reset();
    const WGPUCommandBuffer list[] = {commands.get(), after};
    wgpuQueueSubmit(context.queue.get(), after != nullptr ? 2 : 1, list);
    return true;
}

// Repeated calls in one frame are cheap: a set view returns true, and a latched no_output returns
// false without acquiring again. Commands recorded so far are submitted before the acquire, and
// the time spent acquiring is added to acquire_ms in milliseconds.
bool acquire_frame_target(FrameInProgress& f) {
    if (f.frame.view) {
        return true;
    }
    if (f.no_output) {
        return false;
    }
    f.submit();
    const auto before = std::chrono::steady_clock::now();
    f.frame = f.target.acquire(f.context);
    f.acquire_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
            .count();
    if (!f.frame.view) {
        f.no_output = true;
        return false;
    }
    return true;
}

}  // namespace korvanta::gpu
