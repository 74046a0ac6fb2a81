// x11_probe COMMAND [ARGS]: inspects the program's window on the current X display.
//   wait TITLE W H        waits up to 10 s for a mapped window TITLE of W x H; prints its id
//   colour ID R G B       the window's pixels at five points are within 2 of (R, G, B)
//   resize ID W H         asks for a new size and waits until the window has it
//   destroy ID            destroys the window, as another client (a window manager's kill) may
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

Window find(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) {
            return w;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            found = find(d, children[i], title);
        }
        if (children) {
            XFree(children);
        }
    }
    return found;
}

bool mapped_size(Display* d, Window w, int& width, int& height) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) {
        return false;
    }
    width = a.width;
    height = a.height;
    return a.map_state == IsViewable;
}

}  // namespace

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr || argc < 3) {
        std::fprintf(stderr, "x11_probe: no display or no command\n");
        return 2;
    }
    const std::string cmd = argv[1];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (cmd == "wait" && argc == 5) {
        const int want_w = std::atoi(argv[3]), want_h = std::atoi(argv[4]);
        while (std::chrono::steady_clock::now() < until) {
            if (Window w = find(d, DefaultRootWindow(d), argv[2])) {
                int width = 0, height = 0;
                if (mapped_size(d, w, width, height)) {
                    if (width == want_w && height == want_h) {
                        std::printf("%lu\n", w);
                        return 0;
                    }
                    std::fprintf(stderr, "x11_probe: the window is %dx%d\n", width, height);
                    return 1;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::fprintf(stderr, "x11_probe: no window %s\n", argv[2]);
        return 1;
    }
    const Window w = std::strtoul(argv[2], nullptr, 10);
    if (cmd == "colour" && argc == 6) {
        const long want[3] = {std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5])};
        int width = 0, height = 0;
        mapped_size(d, w, width, height);
        // Frames keep coming; retry until one has landed.
        std::string last;
        while (std::chrono::steady_clock::now() < until) {
            XImage* img = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
            if (img == nullptr) {
                return 1;
            }
            bool ok = true;
            last.clear();
            const int points[5][2] = {{width / 2, height / 2}, {1, 1}, {width - 2, 1},
                                      {1, height - 2}, {width - 2, height - 2}};
            for (const auto& p : points) {
                const unsigned long px = XGetPixel(img, p[0], p[1]);
                const long rgb[3] = {static_cast<long>((px >> 16) & 0xFF),
                                     static_cast<long>((px >> 8) & 0xFF),
                                     static_cast<long>(px & 0xFF)};
                for (int c = 0; c < 3; ++c) {
                    ok = ok && std::labs(rgb[c] - want[c]) <= 2;
                }
                last += " (" + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," +
                        std::to_string(rgb[2]) + ")";
            }
            XDestroyImage(img);
            if (ok) {
                std::printf("colour of %dx%d:%s\n", width, height, last.c_str());
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::fprintf(stderr, "x11_probe: pixels%s\n", last.c_str());
        return 1;
    }
    if (cmd == "resize" && argc == 5) {
        const int want_w = std::atoi(argv[3]), want_h = std::atoi(argv[4]);
        // At the origin, so that the whole window stays on the screen for XGetImage.
        XMoveResizeWindow(d, w, 0, 0, want_w, want_h);
        XFlush(d);
        while (std::chrono::steady_clock::now() < until) {
            int width = 0, height = 0;
            if (mapped_size(d, w, width, height) && width == want_w && height == want_h) {
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 1;
    }
    if (cmd == "destroy" && argc == 3) {
        XDestroyWindow(d, w);
        XSync(d, False);
        return 0;
    }
    std::fprintf(stderr, "x11_probe: bad command\n");
    return 2;
}
