/*
 * Runs the windowed program. run_windowed polls SDL events, turns each into WindowEvents with
 * translate_event, and passes them to WindowRunner::handle_event. Between batches it draws at most
 * one frame, then waits until the deadline that about_to_wait returns. The first Resume creates
 * the window, GPU context, presenter and Runner, and all other events are dropped until then.
 * Size, move, scale and occlusion events keep hidden_ and occluded_ current; these gate frames and
 * pause audio. Pointer events get their time from EventTimes, which maps millisecond stamps onto
 * the seconds-since-start clock.
 */
#include <korvanta/window/window_runner.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include <korvanta/diag.h>

namespace korvanta {
namespace {

using Clock = std::chrono::steady_clock;

// The logical size is the physical size divided by the scale; for example 2560x1440 at 2.0 gives
// 1280x720.
FrameSize size_of(const SdlWindow& window, const RunnerConfig& config) {
    const float s = window.scale_factor();
    const auto [pw, ph] = window.physical_size();
    return FrameSize::make(static_cast<float>(pw) / s, static_cast<float>(ph) / s, s, config);
}

}  // namespace

// The interval is clamped to 0.001–1 s: 1/60 gives about 16.7 ms, 0 or a negative value gives 1
// ms, and 5 gives 1 s.
Instant frame_deadline(Instant now, float interval) {
    const double seconds = std::min(std::max(0.001, static_cast<double>(interval)), 1.0);
    return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Returns false for kinds that carry no input. Positions are divided by s to get logical units.
bool route_input(const WindowEvent& e, float s, double t, InputState& input) {
    using K = WindowEvent::Kind;
    switch (e.kind) {
    case K::DroppedFile:
        input.drop_file(e.path);
        return true;
    case K::HoveredFile:
        input.file_hover = true;
        return true;
    case K::HoverCancelled:
        input.file_hover = false;
        return true;
    case K::Focused:
        input.set_focus(e.flag, t);
        return true;
    case K::Keyboard:
        input.key(e.key, e.flag, e.repeat,
                  e.text ? std::optional<std::string_view>(*e.text) : std::nullopt);
        return true;
    case K::Modifiers:
        input.alt = e.alt;
        input.control = e.control;
        input.shift = e.shift;
        input.super_key = e.super_key;
        return true;
    case K::CursorMoved:
        input.pointer_move(e.x / s, e.y / s, t);
        return true;
    case K::CursorLeft:
        input.pointer_leave(t);
        return true;
    case K::MouseInput:
        input.mouse_button(e.button, e.flag, t);
        return true;
    case K::MouseWheel:
        // Line deltas pass through unscaled, while pixel deltas are passed with s so the input
        // side can convert them.
        if (e.wheel_delta == MouseWheelDelta::Lines) {
            input.wheel_lines(e.x, e.y);
        } else {
            input.wheel_pixel_delta(e.x, e.y, s);
        }
        return true;
    case K::Touch:
        input.touch(e.x / s, e.y / s, e.touch_id, e.phase, t);
        return true;
    default:
        return false;
    }
}

// The offset makes stamp ms map to `at`; for example ms 5000 at t=2.0 gives an offset of -3.0.
void StampMapping::start_at(std::uint32_t ms, double at) {
    started_ = true;
    last_ = ms;
    unwrapped_ = ms;
    offset_ = at - static_cast<double>(ms) / 1000.0;
}

// The offset can only shrink, so a mapped time is never later than now. For example, with offset
// -3.0, a stamp of 5.1 s and now 2.05, the offset becomes -3.05 and the result is 2.05.
double StampMapping::time_of(std::uint32_t ms, double now) {
    if (!started_) {
        start_at(ms, now);
    } else {
        // Successive stamps lie within 2^31 ms of each other, so the signed step crosses a wrap.
        unwrapped_ += static_cast<std::int32_t>(ms - last_);
    }
    // The next step is measured from this stamp.
    last_ = ms;
    const double stamp = static_cast<double>(unwrapped_) / 1000.0;
    offset_ = std::min(offset_, now - stamp);
    return std::max(stamp + offset_, 0.0);
}

// Events without a stamp take now, and SDL's stamps use their own mapping.
double EventTimes::time_of(const WindowEvent& e, double now, std::uint64_t monotonic_ms) {
    if (!e.stamp) {
        return now;
    }
    if (e.stamp->clock == EventStamp::Clock::Shell) {
        return shell_.time_of(e.stamp->ms, now);  // SDL's time of reading it: about now
    }
    if (!window_system_.started()) {
        // On the monotonic clock the stamp is at most a minute old; on another clock (a remote
        // server's) it almost never is, and the mapping learns the offset from the events.
        const auto age = static_cast<std::int32_t>(static_cast<std::uint32_t>(monotonic_ms) -
                                                   e.stamp->ms);
        // A negative age (a stamp ahead of the clock) or one over a minute leaves the mapping
        // unstarted, so time_of seeds it at now. An age of 30 ms at now 10.0 instead seeds it at
        // 9.97.
        if (age >= 0 && age <= 60'000) {
            window_system_.start_at(e.stamp->ms, now - age / 1000.0);
        }
    }
    return window_system_.time_of(e.stamp->ms, now);
}

WindowRunner::WindowRunner(RunnerConfig config, RunOptions options, Instant start)
    : pending_start_(PendingStart{std::move(config), std::move(options)}), start_time_(start) {}

// Clamped to 0 if now lies before the start.
double WindowRunner::seconds_since_start(Instant now) const {
    return std::max(0.0, std::chrono::duration<double>(now - start_time_).count());
}

void WindowRunner::handle_event(const WindowEvent& e) {
    using K = WindowEvent::Kind;
    if (e.kind == K::Resume) {
        resume();
        return;
    }
    // Resume is handled before this check, so only it can create runner_.
    if (!runner_) {
        return;  // window events before the start are dropped
    }
    const Instant now = Clock::now();
    const double t = seconds_since_start(now);
    const float s = window_ ? window_->scale_factor() : 1.0f;
    switch (e.kind) {
    case K::Resized: {
        const bool was_hidden = hidden_;
        // resize also sets hidden_; was_hidden is taken first so the change can be detected.
        hidden_ = e.width == 0 || e.height == 0;
        resize(e.width, e.height);
        if (hidden_ != was_hidden) {
            set_suspended();
        }
        return;
    }
    // These events carry no size, so it is read from the window.
    case K::Moved:
    case K::ScaleChanged: {
        const auto [w, h] = window_->physical_size();
        const bool was_hidden = hidden_;
        hidden_ = w == 0 || h == 0;
        resize(w, h);
        if (hidden_ != was_hidden) {
            set_suspended();
        }
        return;
    }
    case K::CloseRequested:
        ended = true;
        return;
    case K::Occluded:
        occluded_ = e.flag;
        set_suspended();
        return;
    // A redraw draws at once; WakeUp only sets the flag, so the loop draws on its next pass.
    case K::RedrawRequested:
        frame();
        return;
    case K::WakeUp:
        redraw_requested = true;
        return;
    default:
        break;
    }
    // Pointer events carry their own time: a drag that a slow frame delivers at once keeps its
    // pace.
    const auto monotonic_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    route_input(e, s, event_times_.time_of(e, t, monotonic_ms), runner_->input);
    // This runs after routing, so the app still sees the Escape press; the request is applied at
    // once rather than on the next frame.
    if (e.kind == K::Keyboard && e.flag && e.key == Key::named_key(NamedKey::Escape) &&
        runner_->fullscreen) {
        runner_->fullscreen_request = FullscreenRequest::Off;
        apply_window_requests();
    }
}

void WindowRunner::resume() {
    if (!pending_start_) {
        return;  // a later resume changes nothing
    }
    // Clearing pending_start_ makes any later Resume return early.
    PendingStart pending = std::move(*pending_start_);
    pending_start_.reset();
    const RunnerConfig& config = pending.config;

    auto window = SdlWindow::create({.title = config.title,
                                     .width = config.window_size[0],
                                     .height = config.window_size[1],
                                     .min_size = config.min_window_size,
                                     .fullscreen = pending.options.fullscreen});
    if (!window) {
        fatal(format("[korvanta-native] no window: {}", window.error()));
    }
    window_.emplace(std::move(window).value());
    const gpu::WindowHandle handle = window_->native_handle();
    auto created = gpu::create_gpu_context(config, &handle);
    // Without a GPU, the loop ends with status 1 instead of aborting.
    if (!created) {
        print_err(format("[korvanta-native] this needs a GPU with WebGPU support: {}",
                         created.error()));
        exit_status = 1;
        ended = true;
        return;
    }
    gpu::GpuContext ctx = std::move(created).value();
    const FrameSize size = size_of(*window_, config);
    if (!ctx.surface) {
        fatal("[korvanta-native] the window has no surface");
    }
    const auto [pw, ph] = window_->physical_size();
    presenter_.emplace(ctx, pw, ph, config.frame_latency, config.present_mode);
    presenter_->create_capped_target(ctx, size.width, size.height);
    refresh_rate_ = window_->refresh_rate();
    if (pending.options.stats) {
        print_err(format(
            "[stats] {} ({}) | {} {} latency {} | {}x{} at {}x | srgb-tagged {} | {}",
            ctx.adapter_info.name, gpu::backend_name(ctx.adapter_info.backend),
            gpu::format_name(ctx.format), gpu::present_mode_name(presenter_->config().presentMode),
            config.frame_latency, size.width, size.height, size.scale, presenter_->configured,
            refresh_rate_ ? format("{:.1} Hz", *refresh_rate_) : "refresh rate unknown"));
    }
    // runner_ is set last, which gates handle_event. The window is shown only now, and the flag
    // makes the loop draw the first frame.
    runner_.emplace(Runner::start(config, pending.options, std::move(ctx), size, false));
    window_->show();
    redraw_requested = true;
}

// Sizes of zero mark the window hidden and skip all work. The presenter is resized in physical
// pixels and its target in logical frame size. The runner is resized only when its size changed.
void WindowRunner::resize(std::uint32_t w, std::uint32_t h) {
    hidden_ = w == 0 || h == 0;
    if (hidden_ || !runner_ || !window_) {
        return;
    }
    const FrameSize size = size_of(*window_, runner_->config);
    const auto [pw, ph] = window_->physical_size();
    if (presenter_) {
        presenter_->resize(pw, ph);
        presenter_->create_capped_target(runner_->gpu, size.width, size.height);
    }
    if (!(size == runner_->size)) {
        runner_->resize(size);
    }
    // The window may have moved to a display with another rate.
    refresh_rate_ = window_->refresh_rate();
    redraw_requested = true;
}

// While hidden, audio is paused if configured, whatever the occlusion; once visible, audio follows
// occluded_.
void WindowRunner::set_suspended() {
    const bool pause_audio = runner_ && runner_->config.pause_audio_when_hidden;
    if (hidden_) {
        if (pause_audio) {
            runner_->audio->set_paused(true);
        }
        return;
    }
    if (pause_audio) {
        runner_->audio->set_paused(occluded_);
    }
    if (!occluded_) {
        // This makes the first frame after a pause get dt 0 instead of the pause's length.
        last_frame_.reset();
        if (runner_) {
            redraw_requested = true;
        }
    }
}

// Fullscreen and title requests are one-shot and cleared once taken. decide_cursor is given the
// applied state, and only the parts it returns are changed.
void WindowRunner::apply_window_requests() {
    if (!runner_ || !window_) {
        return;
    }
    Runner& r = *runner_;
    if (r.fullscreen_request != FullscreenRequest::None) {
        const bool on = r.fullscreen_request == FullscreenRequest::On;
        r.fullscreen_request = FullscreenRequest::None;
        if (on != r.fullscreen) {
            window_->set_fullscreen(on);
            r.fullscreen = on;
        }
    }
    if (r.title_request) {
        window_->set_title(*r.title_request);
        r.title_request.reset();
    }
    const bool chrome_hovered = r.overlay && r.overlay->hovered;
    const CursorUpdate update =
        decide_cursor(r.cursor_request, chrome_hovered, applied_cursor_, applied_cursor_hidden_);
    if (update.shape) {
        window_->set_cursor(*update.shape);
        applied_cursor_ = *update.shape;
    }
    if (update.hidden) {
        window_->set_cursor_hidden(*update.hidden);
        applied_cursor_hidden_ = *update.hidden;
    }
}

void WindowRunner::frame() {
    const Instant now = Clock::now();
    const double t = seconds_since_start(now);
    // dt runs from the last drawn frame, because hidden or occluded passes return before
    // last_frame_ is updated.
    const float dt =
        last_frame_ ? static_cast<float>(std::chrono::duration<double>(now - *last_frame_).count())
                    : 0.0f;
    if (hidden_ || occluded_) {
        return;
    }
    last_frame_ = now;
    if (!runner_) {
        return;
    }
    // If the device is lost and the rebuild fails, the frame is skipped and rebuild's 1 s deadline
    // stands.
    if (runner_->gpu.lost && runner_->gpu.lost->load() && !rebuild()) {
        return;
    }
    const RedrawMode mode = runner_->update(t, dt);
    apply_window_requests();
    switch (mode) {
    case RedrawMode::Idle: {
        // The next update is one refresh interval away, with 60 Hz as the fallback; 144 Hz gives
        // about 6.9 ms.
        const float interval =
            refresh_rate_ && *refresh_rate_ > 0 ? 1.0f / *refresh_rate_ : 1.0f / 60.0f;
        deadline_ = frame_deadline(now, interval);
        return;
    }
    case RedrawMode::Exit:
        ended = true;
        return;
    case RedrawMode::Render:
        break;
    }
    if (!presenter_) {
        return;
    }
    gpu::SurfaceTarget target(*presenter_, frame_skipped_);
    RenderedFrame rendered = runner_->render(target);
    if (!rendered.output) {
        // When nothing was rendered, it tries again after 50 ms.
        deadline_ = Clock::now() + std::chrono::milliseconds(50);
        return;
    }
    if (rendered.surface_texture) {
        wgpuSurfacePresent(presenter_->surface());
    }
    frame_time(now, rendered.acquire_ms);
}

// The presenter is dropped first, so the old surface is released before a new context is made for
// the same window. The runner keeps its frame size.
bool WindowRunner::rebuild() {
    print_err("[korvanta-native] rebuilding the GPU device, the surface and the app");
    presenter_.reset();
    const gpu::WindowHandle handle = window_->native_handle();
    auto created = gpu::create_gpu_context(runner_->config, &handle);
    if (!created || !created->surface) {
        deadline_ = Clock::now() + std::chrono::seconds(1);
        return false;
    }
    gpu::GpuContext ctx = std::move(created).value();
    const auto [pw, ph] = window_->physical_size();
    presenter_.emplace(ctx, pw, ph, runner_->config.frame_latency, runner_->config.present_mode);
    presenter_->create_capped_target(ctx, runner_->size.width, runner_->size.height);
    runner_->rebuild(std::move(ctx));
    return true;
}

float WindowRunner::scale_factor() const { return window_ ? window_->scale_factor() : 1.0f; }

std::uint32_t WindowRunner::window_id() const { return window_ ? window_->id() : 0; }

// Records the frame's time without acquire alongside the acquire time; for example 12 ms in total
// with 3 ms acquire records 9 and 3.
void WindowRunner::frame_time(Instant frame_start, double acquire_ms) {
    if (!runner_ || !runner_->stats) {
        return;
    }
    const Instant now = Clock::now();
    const double since_start =
        now < frame_start ? 0.0
                          : std::chrono::duration<double, std::milli>(now - frame_start).count();
    runner_->stats->record_frame(now, since_start - acquire_ms, acquire_ms);
    runner_->stats->report(now);
}

// A returned deadline means wait until then. nullopt with redraw_requested set means draw again at
// once, and nullopt without it (no runner, hidden or occluded) means wait for an event with no
// deadline.
std::optional<Instant> WindowRunner::about_to_wait() {
    if (!runner_) {
        return std::nullopt;
    }
    if (hidden_ || occluded_) {
        return std::nullopt;
    }
    // A skipped frame backs off for 50 ms.
    if (frame_skipped_) {
        frame_skipped_ = false;
        deadline_ = Clock::now() + std::chrono::milliseconds(50);
    }
    if (deadline_ && *deadline_ > Clock::now()) {
        return deadline_;
    }
    deadline_.reset();
    redraw_requested = true;
    return std::nullopt;
}

int run_windowed(RunnerConfig config, RunOptions options, Instant start) {
    if (auto shell = init_window_shell(); !shell) {
        fatal(format("[korvanta-native] no event loop: {}", shell.error()));
    }
    // shell is declared before runner, so runner's window and GPU are destroyed before the shell's
    // destructor syncs X and quits SDL.
    const WindowShell shell;
    WindowRunner runner(std::move(config), std::move(options), start);
    runner.handle_event({.kind = WindowEvent::Kind::Resume});
    SDL_Event event;
    // One SDL event can give none or several WindowEvents; a key, for instance, gives Modifiers
    // then Keyboard.
    const auto dispatch = [&] {
        for (const WindowEvent& e : translate_event(event, runner.scale_factor(), runner.window_id())) {
            runner.handle_event(e);
        }
    };
    while (!runner.ended) {
        while (!runner.ended && SDL_PollEvent(&event) == 1) {
            dispatch();
        }
        // At most one frame is drawn per pass, after the queue is drained.
        if (!runner.ended && runner.redraw_requested) {
            runner.redraw_requested = false;
            runner.handle_event({.kind = WindowEvent::Kind::RedrawRequested});
        }
        if (runner.ended) {
            break;
        }
        // about_to_wait may set redraw_requested, in which case waiting is skipped.
        const std::optional<Instant> deadline = runner.about_to_wait();
        if (runner.redraw_requested) {
            continue;  // the next frame follows at once, paced by presentation
        }
        // wait_event returns false on timeout, and the loop then runs again.
        if (wait_event(event, deadline)) {
            dispatch();
        }
    }
    return runner.exit_status;
}

}  // namespace korvanta
