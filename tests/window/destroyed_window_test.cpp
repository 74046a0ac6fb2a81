// Another client destroys the window while the GPU still presents to it. The software driver
// uploads each picture from a thread of its own, so errors about the dead window can come after
// the window's teardown, until the GPU's swapchain is gone; and the failed presents end the GPU
// device. Both are the window's close: whichever of the window and the GPU goes first, the run
// ends with status 0, no X error report and no lost GPU. Each order runs in a process of its
// own, as the window shell starts once a process. Needs a display: run under with_xvfb.sh.
#include <korvanta/config.h>
#include <korvanta/gpu/frame_target.h>
#include <korvanta/window/sdl_window.h>

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (Bool, None) would rename its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace korvanta {
namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

enum class First { Window, Gpu };

[[noreturn]] void give_up(const char* why) {
    std::fprintf(stderr, "test: %s\n", why);
    std::exit(2);
}

// One frame as the runner ends it: the surface's texture acquired after the frame's work, then
// presented (the GPU layer clears a texture that nothing drew into).
void present_frame(const gpu::GpuContext& ctx, gpu::Presenter& presenter) {
    bool skipped = false;
    gpu::SurfaceTarget target(presenter, skipped);
    gpu::FrameInProgress frame(ctx, target);
    gpu::acquire_frame_target(frame);
    frame.submit();
    if (frame.frame.surface_texture) {
        wgpuSurfacePresent(presenter.surface());
    }
}

void destroy_as_another_client(std::uint64_t window) {
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr) {
        give_up("no second X connection");
    }
    XDestroyWindow(other, static_cast<Window>(window));
    XSync(other, False);
    XCloseDisplay(other);
}

// The software driver uploads each picture from a thread of its own, on the window's connection,
// and drops the error about it unless another reader of the connection takes it first; then
// Xlib hands it to the process's handler, later. This is such an upload, as late as the
// driver's last: it leaves with the driver's next request, during the GPU's release, and its
// error waits for the next reader.
void late_upload_to(Display* display, Window window) {
    const int screen = DefaultScreen(display);
    char pixel[4] = {};
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0, pixel,
                                 1, 1, 32, 4);
    XPutImage(display, window, DefaultGC(display, screen), image, 0, 0, 0, 0, 1, 1);
    image->data = nullptr;  // not the image's to free
    XDestroyImage(image);
}

// The shell's events until the one that closes the window, as the event loop reads them.
void wait_for_close(std::uint32_t window_id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    SDL_Event event;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!wait_event(event, deadline)) {
            continue;
        }
        for (const WindowEvent& e : translate_event(event, 1.0f, window_id)) {
            if (e.kind == WindowEvent::Kind::CloseRequested) {
                return;
            }
        }
    }
    give_up("no close after the window was destroyed");
}

// Every frame after the window went is a present in flight to a dead window; the driver's
// answers come later. Frames go on until the GPU layer has given the device up.
void present_until_the_device_ends(const gpu::GpuContext& ctx, gpu::Presenter& presenter) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ctx.lost->load()) {
        if (std::chrono::steady_clock::now() > deadline) {
            give_up("the presents to the destroyed window never failed");
        }
        present_frame(ctx, presenter);
        ctx.wait_idle();
    }
}

[[noreturn]] void close_a_window_destroyed_elsewhere(First first) {
    if (!init_window_shell()) {
        give_up("no window shell");
    }
    {
        const WindowShell shell;
        auto created = SdlWindow::create({.title = "destroyed-window test", .width = 64,
                                          .height = 64});
        if (!created) {
            give_up("no window");
        }
        std::optional<SdlWindow> window(std::move(created).value());
        const gpu::WindowHandle handle = window->native_handle();
        auto context = gpu::create_gpu_context(RunnerConfig{}, &handle);
        if (!context) {
            give_up("no GPU");
        }
        std::optional<gpu::GpuContext> ctx(std::move(context).value());
        std::optional<gpu::Presenter> presenter(std::in_place, *ctx, 64, 64, 2, 0);
        window->show();
        present_frame(*ctx, *presenter);
        ctx->wait_idle();

        destroy_as_another_client(handle.window);
        wait_for_close(window->id());
        if (first == First::Window) {
            window.reset();
        }
        present_until_the_device_ends(*ctx, *presenter);
        late_upload_to(static_cast<Display*>(handle.display), handle.window);
        presenter.reset();
        ctx.reset();
        window.reset();
    }
    std::exit(0);
}

TEST(WindowDestroyedByAnotherClient, LateAnswersAboutTheWindowEndNothingInEitherTeardownOrder) {
    for (const First first : {First::Window, First::Gpu}) {
        SCOPED_TRACE(first == First::Window ? "the window first" : "the GPU first");
        EXPECT_EXIT(close_a_window_destroyed_elsewhere(first), ExitedWithCode(0),
                    AllOf(HasSubstr("the window was destroyed by another program: closing"),
                          Not(HasSubstr("X Error")), Not(HasSubstr("the GPU was lost"))));
    }
}

}  // namespace
}  // namespace korvanta
