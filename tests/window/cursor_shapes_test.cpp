// The window's cursor shapes as the X server shows them, read back through XFixes. Needs a display
// (run under with_xvfb.sh) and no GPU; the test's XCURSOR_PATH leads to no cursor theme.
#include <korvanta/window/sdl_window.h>

#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// X11 defines this as a macro; it names the program's own type here.
#undef CursorShape

#include <chrono>
#include <thread>
#include <vector>

namespace korvanta {
namespace {

struct Look {
    int width = 0, height = 0, hot_x = 0, hot_y = 0;
    std::vector<unsigned long> pixels;
    unsigned long serial = 0;

    bool same_picture(const Look& o) const {
        return width == o.width && height == o.height && hot_x == o.hot_x && hot_y == o.hot_y &&
               pixels == o.pixels;
    }
};

Look pointer_cursor(Display* d) {
    Look look;
    if (XFixesCursorImage* c = XFixesGetCursorImage(d)) {
        look = {c->width,
                c->height,
                c->xhot,
                c->yhot,
                std::vector<unsigned long>(c->pixels, c->pixels + c->width * c->height),
                c->cursor_serial};
        XFree(c);
    }
    return look;
}

TEST(WindowCursorShapes, TheOpenHandTheClosedHandAndThePointerLookApartAndAreMadeOnce) {
    ASSERT_TRUE(init_window_shell().ok());
    Result<SdlWindow> created =
        SdlWindow::create({.title = "cursor test", .width = 64, .height = 48});
    ASSERT_TRUE(created.ok());
    SdlWindow& window = created.value();
    window.show();
    const gpu::WindowHandle handle = window.native_handle();
    ASSERT_EQ(handle.kind, gpu::WindowHandle::Kind::Xlib);
    Display* sdl_display = static_cast<Display*>(handle.display);
    const Window x_window = static_cast<Window>(handle.window);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    int event_base = 0, error_base = 0, major = 2, minor = 0;
    ASSERT_TRUE(XFixesQueryExtension(d, &event_base, &error_base) &&
                XFixesQueryVersion(d, &major, &minor) && major >= 2);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    XWindowAttributes a{};
    while (!(XGetWindowAttributes(d, x_window, &a) && a.map_state == IsViewable) &&
           std::chrono::steady_clock::now() < until) {
        SDL_PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(a.map_state, IsViewable);
    XWarpPointer(d, None, x_window, 0, 0, 0, 0, 32, 24);
    XSync(d, False);

    // SDL's requests reach the server before the read-back's.
    const auto shown = [&](CursorShape shape) {
        window.set_cursor(shape);
        XSync(sdl_display, False);
        return pointer_cursor(d);
    };
    const Look open = shown(CursorShape::Grab);
    const Look closed = shown(CursorShape::Grabbing);
    const Look pointer = shown(CursorShape::Pointer);
    ASSERT_GT(open.width, 0);
    EXPECT_FALSE(open.same_picture(pointer)) << "the open hand looks like the pointing hand";
    EXPECT_FALSE(closed.same_picture(pointer)) << "the closed hand looks like the pointing hand";
    EXPECT_FALSE(open.same_picture(closed)) << "the open and the closed hand look the same";

    // Shown again, each is the cursor made the first time.
    EXPECT_EQ(shown(CursorShape::Grab).serial, open.serial);
    EXPECT_EQ(shown(CursorShape::Pointer).serial, pointer.serial);
    XCloseDisplay(d);
}

}  // namespace
}  // namespace korvanta
