// Where a rendered frame goes: the window's surface (through the presenter, with an optional
// capped texture and an upscale pass) or the headless offscreen texture. Main thread.
#pragma once

#include <cstdint>
#include <optional>

#include <korvanta/gpu/context.h>

namespace korvanta::gpu {

struct AcquiredFrame {
    GpuTexture surface_texture;  // to be presented; none for an offscreen target
    GpuTextureView view;         // where the final picture goes; none: the frame has no output
};

class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    virtual AcquiredFrame acquire(const GpuContext& context) = 0;
    // Records what the target needs after the frame's own passes.
    virtual void finish(WGPUCommandEncoder encoder, const AcquiredFrame& frame) = 0;
};

class OffscreenTarget final : public FrameTarget {
public:
    OffscreenTarget(GpuTexture texture, GpuTextureView view)
        : texture_(std::move(texture)), view_(std::move(view)) {}

    AcquiredFrame acquire(const GpuContext& context) override;
    void finish(WGPUCommandEncoder, const AcquiredFrame&) override {}

    WGPUTexture texture() const { return texture_.get(); }

private:
    GpuTexture texture_;
    GpuTextureView view_;
};

// Present mode codes of the run configuration: 0 Fifo, 1 Immediate, 2 Mailbox.
WGPUPresentMode present_mode_for(std::uint8_t code);

// The "korvanta-upscale" pass: a bilinear rescale of one picture onto the whole target.
class UpscalePass {
public:
    UpscalePass(const GpuContext& context, WGPUTextureFormat format);

    GpuBindGroup bind(const GpuContext& context, WGPUTextureView picture) const;
    // Clears `target` to opaque black and draws the picture over all of it.
    void record(WGPUCommandEncoder encoder, WGPUTextureView target, WGPUBindGroup picture) const;

private:
    GpuBindGroupLayout layout_;
    GpuRenderPipeline pipeline_;
};

struct CappedTarget {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    GpuTexture texture;
    GpuTextureView view;
    GpuBindGroup bind_group;
};

// The window's surface with its configuration and the upscale pipeline.
class Presenter {
public:
    // Takes the context's surface. Zero sizes count as 1.
    Presenter(GpuContext& context, std::uint32_t width, std::uint32_t height,
              std::uint32_t frame_latency, std::uint8_t present_mode);

    void create_capped_target(const GpuContext& context, std::uint32_t width,
                              std::uint32_t height);
    // Configures the surface again with the current configuration.
    void configure();
    // A new physical size: stored and configured when it differs and is not zero.
    void resize(std::uint32_t width, std::uint32_t height);

    WGPUSurface surface() const { return surface_.get(); }
    const WGPUSurfaceConfiguration& config() const { return config_; }
    const std::optional<CappedTarget>& capped() const { return capped_; }
    const UpscalePass& upscale() const { return upscale_; }
    bool configured = false;

private:
    GpuSurface surface_;
    WGPUSurfaceConfiguration config_{};
    UpscalePass upscale_;
    std::optional<CappedTarget> capped_;
};

// The outcomes of asking the surface for its texture, and what to do about each.
enum class SurfaceAnswer : std::uint8_t { Success, Suboptimal, Timeout, Occluded, Outdated, Lost,
                                          Other };

SurfaceAnswer answer_of(WGPUSurfaceGetCurrentTextureStatus status);

// The acquire rule over any surface: ask, and on a suboptimal, outdated or lost answer configure
// again and ask once more. `ask` gives the answer and, on success or suboptimal, a texture;
// `reconfigure` configures the surface again. Gives the texture to draw into, or none.
template <class Ask, class Reconfigure>
GpuTexture acquire_surface_texture(Ask&& ask, Reconfigure&& reconfigure) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto [answer, texture] = ask();
        switch (answer) {
        case SurfaceAnswer::Success:
            return std::move(texture);
        case SurfaceAnswer::Suboptimal:
            texture.reset();  // discarded without presenting
            reconfigure();
            break;
        case SurfaceAnswer::Outdated:
        case SurfaceAnswer::Lost:
            reconfigure();
            break;
        default:
            return GpuTexture();
        }
    }
    return GpuTexture();
}

class SurfaceTarget final : public FrameTarget {
public:
    SurfaceTarget(Presenter& presenter, bool& frame_skipped)
        : presenter_(presenter), frame_skipped_(frame_skipped) {}

    AcquiredFrame acquire(const GpuContext& context) override;
    void finish(WGPUCommandEncoder encoder, const AcquiredFrame& frame) override;

private:
    Presenter& presenter_;
    bool& frame_skipped_;
};

// A frame being recorded: the work so far, and the output once acquired.
struct FrameInProgress {
    FrameInProgress(const GpuContext& context, FrameTarget& target)
        : context(context), target(target) {}

    // The encoder to record into; made on first use.
    WGPUCommandEncoder encoder();
    // Finishes and submits what was recorded, followed in the same submission by `after` when
    // given; false when there was nothing recorded.
    bool submit(WGPUCommandBuffer after = nullptr);

    const GpuContext& context;
    FrameTarget& target;
    GpuCommandEncoder recording;
    double acquire_ms = 0;
    AcquiredFrame frame;
    bool no_output = false;  // the target gave no view: no second acquire this frame
};

// Makes sure the frame has its output view, acquiring it as late as possible: the work recorded
// so far is submitted first, so the GPU starts on it while the surface texture is awaited.
// True when the frame has a view.
bool acquire_frame_target(FrameInProgress& frame);

}  // namespace korvanta::gpu
