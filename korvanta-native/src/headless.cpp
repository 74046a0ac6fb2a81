#include <korvanta/headless.h>

#include <chrono>
#include <cmath>
#include <limits>

#include <korvanta/diag.h>
#include <korvanta/frame_size.h>
#include <korvanta/gpu/frame_target.h>
#include <korvanta/numeric.h>

namespace korvanta {
namespace {

using Clock = std::chrono::steady_clock;

struct Schedule {
    std::uint64_t total = 0;
    std::uint64_t warmup_index = 0;  // the frame at which measuring starts
};

Schedule schedule_for(const RunOptions& options) {
    if (options.mode.kind == RunMode::Bench) {
        return {std::uint64_t{options.mode.frames} + options.warmup, options.warmup};
    }
    // A capture never measures.
    const std::uint64_t frames = round_saturate<std::uint64_t>(options.at * options.fps);
    return {std::max<std::uint64_t>(frames, 1), std::numeric_limits<std::uint64_t>::max()};
}

// Clears the output to the background colour: the frame until the scene renderer draws it.
void record_clear(const gpu::GpuContext& ctx, gpu::FrameTarget& target, const Color& background) {
    const gpu::GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    const gpu::AcquiredFrame frame = target.acquire(ctx);
    if (frame.view) {
        WGPURenderPassColorAttachment color{};
        color.view = frame.view.get();
        color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        color.loadOp = WGPULoadOp_Clear;
        color.storeOp = WGPUStoreOp_Store;
        color.clearValue = {background[0], background[1], background[2], background[3]};
        WGPURenderPassDescriptor rd{};
        rd.label = gpu::view_of("scene");
        rd.colorAttachmentCount = 1;
        rd.colorAttachments = &color;
        const gpu::GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rd));
        wgpuRenderPassEncoderEnd(pass.get());
    }
    target.finish(encoder.get(), frame);
    const gpu::GpuCommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
    const WGPUCommandBuffer list[] = {commands.get()};
    wgpuQueueSubmit(ctx.queue.get(), 1, list);
}

}  // namespace

int run_headless(const RunnerConfig& config, const RunOptions& options) {
    auto created = gpu::create_gpu_context(config, nullptr);
    if (!created) {
        print_err(format("[korvanta-native] no GPU: {}", created.error()));
        return 1;
    }
    gpu::GpuContext ctx = std::move(created).value();

    const FrameSize size = FrameSize::make(options.width, options.height, options.scale, config);
    // Larger than the device can render: say so once instead of failing inside the GPU layer.
    const std::uint32_t limit = ctx.max_texture_size();
    if (size.width > limit || size.height > limit) {
        print_err(format("[korvanta-native] the output of {}x{} pixels is larger than this GPU's "
                         "limit of {} pixels a side",
                         size.width, size.height, limit));
        return 1;
    }

    WGPUTextureDescriptor td{};
    td.label = gpu::view_of("korvanta-offscreen");
    td.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
    td.dimension = WGPUTextureDimension_2D;
    td.size = {size.width, size.height, 1};
    td.format = ctx.format;
    td.mipLevelCount = 1;
    td.sampleCount = 1;
    gpu::GpuTexture texture(wgpuDeviceCreateTexture(ctx.device.get(), &td));
    gpu::GpuTextureView view(wgpuTextureCreateView(texture.get(), nullptr));
    gpu::OffscreenTarget target(std::move(texture), std::move(view));

    const Schedule schedule = schedule_for(options);
    auto start = Clock::now();
    const bool capture = options.mode.kind == RunMode::Capture;
    print_err(format("[korvanta-native] {} {}x{} at {}x ({}x{}), {} frames at {} fps on {} ({}), {}",
                     capture ? "capture" : "bench", options.width, options.height, size.scale,
                     size.width, size.height, schedule.total, options.fps, ctx.adapter_info.name,
                     gpu::backend_name(ctx.adapter_info.backend), gpu::format_name(ctx.format)));

    std::uint64_t in_flight = 0;
    for (std::uint64_t i = 0; i < schedule.total; ++i) {
        if (i == schedule.warmup_index) {
            ctx.wait_idle();
            start = Clock::now();
        }
        record_clear(ctx, target, config.background_color);
        ctx.process_events();
        // The first two frames go without waiting; from then on the GPU catches up every frame.
        if (++in_flight >= 3) {
            ctx.wait_idle();
            in_flight = 2;
        }
    }
    ctx.wait_idle();
    (void)start;

    if (capture) {
        print_err("[korvanta-native] the capture didn't save: writing PNG files is not built yet");
        return 1;
    }
    return 0;
}

}  // namespace korvanta
