// x11_probe COMMAND [ARGS]: inspects the program's window on the current X display.
//   wait TITLE W H        waits up to 120 s for a mapped window TITLE of W x H; prints its id
//   colour ID R G B       the window's pixels at five points are within 2 of (R, G, B)
//   scene ID R G B        the window shows a picture, not (R, G, B) alone: at least four colours
//                         over a grid, and drawn pixels (neither that colour nor black) in both
//                         bottom corners' quarters
//   resize ID W H         asks for a new size and waits until the window has it
//   move ID X Y           moves the pointer to (X, Y) in the window
//   click ID X Y          moves there, presses and releases the left button
//   drag ID X0 Y0 X1 Y1   presses at the first point, moves to the second in steps, releases
//   wheel ID X Y N        N wheel steps at (X, Y), down for N > 0, up for N < 0
//   frames ID N SECONDS   waits until the window showed N new pictures, or SECONDS passed
//   png ID FILE           writes the window's picture as an RGB PNG file
//   lit ID X Y W H MIN    waits until a pixel of the area has every channel at MIN or above
//   key ID KEYSYM         gives the window the focus and sends it a press and release of KEYSYM
//   destroy ID            destroys the window, as another client (a window manager's kill) may
//   cursor ID             prints the cursor that the pointer shows (XFixes): a checksum of its
//                         picture (size, hot spot, pixels), its size, hot spot, serial and name
// Pointer moves are real warps; buttons and keys are sent to the window as events.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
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

// The red, green and blue of a pixel of a 24-bit visual.
std::array<long, 3> channels(unsigned long px) {
    return {static_cast<long>((px >> 16) & 0xFF), static_cast<long>((px >> 8) & 0xFF),
            static_cast<long>(px & 0xFF)};
}

// Every channel within 2 of the colour's.
bool near_colour(const std::array<long, 3>& rgb, const std::array<long, 3>& colour) {
    for (int c = 0; c < 3; ++c) {
        if (std::labs(rgb[c] - colour[c]) > 2) {
            return false;
        }
    }
    return true;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void warp(Display* d, Window w, int x, int y) {
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
    XFlush(d);
    pause_ms(30);
}

void button(Display* d, Window w, int x, int y, unsigned b, bool press) {
    XEvent e{};
    e.xbutton.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.display = d;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(d);
    e.xbutton.time = CurrentTime;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = x;
    e.xbutton.y_root = y;
    e.xbutton.button = b;
    e.xbutton.state = press ? 0 : (Button1Mask << (b - 1));
    e.xbutton.same_screen = True;
    XSendEvent(d, w, True, press ? ButtonPressMask : ButtonReleaseMask, &e);
    XFlush(d);
    pause_ms(30);
}

}  // namespace

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr || argc < 3) {
        std::fprintf(stderr, "x11_probe: no display or no command\n");
        return 2;
    }
    const std::string cmd = argv[1];
    // Generous: a software GPU on a busy machine takes seconds for each frame of the scene, and
    // more for its first ones.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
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
        const std::array<long, 3> want = {std::atol(argv[3]), std::atol(argv[4]),
                                          std::atol(argv[5])};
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
            const int points[5][2] = {{width / 2, height / 2},
                                      {1, 1},
                                      {width - 2, 1},
                                      {1, height - 2},
                                      {width - 2, height - 2}};
            for (const auto& p : points) {
                const std::array<long, 3> rgb = channels(XGetPixel(img, p[0], p[1]));
                ok = ok && near_colour(rgb, want);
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
    if (cmd == "scene" && argc == 6) {
        const std::array<long, 3> bg = {std::atol(argv[3]), std::atol(argv[4]),
                                        std::atol(argv[5])};
        int width = 0, height = 0;
        mapped_size(d, w, width, height);
        std::string last;
        while (std::chrono::steady_clock::now() < until) {
            XImage* img = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
            if (img == nullptr) {
                return 1;
            }
            std::set<unsigned long> colours;
            bool drawn[2] = {false, false};  // bottom-left and bottom-right quarters
            for (int gy = 0; gy < 20; ++gy) {
                for (int gx = 0; gx < 32; ++gx) {
                    const int x = (2 * gx + 1) * width / 64, y = (2 * gy + 1) * height / 40;
                    const unsigned long px = XGetPixel(img, x, y) & 0xFFFFFF;
                    colours.insert(px);
                    if (!near_colour(channels(px), bg) && px != 0 && y >= height / 2) {
                        drawn[x >= width / 2] = true;
                    }
                }
            }
            XDestroyImage(img);
            last = std::to_string(colours.size()) + " colours";
            if (colours.size() >= 4 && drawn[0] && drawn[1]) {
                std::printf("scene of %dx%d: %s\n", width, height, last.c_str());
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::fprintf(stderr, "x11_probe: no scene: %s\n", last.c_str());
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
    if (cmd == "move" && argc == 5) {
        warp(d, w, std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    if (cmd == "click" && argc == 5) {
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        warp(d, w, x, y);
        button(d, w, x, y, 1, true);
        button(d, w, x, y, 1, false);
        return 0;
    }
    if (cmd == "drag" && argc == 7) {
        const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]);
        const int x1 = std::atoi(argv[5]), y1 = std::atoi(argv[6]);
        warp(d, w, x0, y0);
        button(d, w, x0, y0, 1, true);
        for (int i = 1; i <= 10; ++i) {
            warp(d, w, x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10);
        }
        button(d, w, x1, y1, 1, false);
        return 0;
    }
    if (cmd == "wheel" && argc == 6) {
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]), n = std::atoi(argv[5]);
        warp(d, w, x, y);
        for (int i = 0; i < std::abs(n); ++i) {
            button(d, w, x, y, n > 0 ? 5 : 4, true);
            button(d, w, x, y, n > 0 ? 5 : 4, false);
        }
        return 0;
    }
    if (cmd == "png" && argc == 4) {
        int width = 0, height = 0;
        mapped_size(d, w, width, height);
        XImage* img = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
        if (img == nullptr) {
            return 1;
        }
        std::FILE* f = std::fopen(argv[3], "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (f == nullptr || png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
            return 1;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::string row(static_cast<std::size_t>(width) * 3, '\0');
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned long px = XGetPixel(img, x, y);
                row[3 * x] = static_cast<char>((px >> 16) & 0xFF);
                row[3 * x + 1] = static_cast<char>((px >> 8) & 0xFF);
                row[3 * x + 2] = static_cast<char>(px & 0xFF);
            }
            png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        XDestroyImage(img);
        return 0;
    }
    if (cmd == "frames" && argc == 5) {
        // A new picture is one whose middle band differs from the last one seen.
        const int want = std::atoi(argv[3]);
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long>(std::atof(argv[4]) * 1000));
        int width = 0, height = 0;
        mapped_size(d, w, width, height);
        const int band = std::max(1, height / 8);
        std::string last;
        int seen = 0;
        while (seen < want && std::chrono::steady_clock::now() < end) {
            XImage* img = XGetImage(d, w, 0, (height - band) / 2, width, band, AllPlanes, ZPixmap);
            if (img == nullptr) {
                return 1;
            }
            std::string now(img->data, static_cast<std::size_t>(img->bytes_per_line) * band);
            XDestroyImage(img);
            if (now != last) {
                ++seen;
                last = std::move(now);
            }
            pause_ms(5);
        }
        std::printf("%d pictures\n", seen);
        return 0;
    }
    if (cmd == "lit" && argc == 8) {
        const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]);
        const int w0 = std::atoi(argv[5]), h0 = std::atoi(argv[6]);
        const long min = std::atol(argv[7]);
        long best = -1;
        while (std::chrono::steady_clock::now() < until) {
            XImage* img = XGetImage(d, w, x0, y0, w0, h0, AllPlanes, ZPixmap);
            if (img == nullptr) {
                return 1;
            }
            for (int y = 0; y < h0; ++y) {
                for (int x = 0; x < w0; ++x) {
                    const std::array<long, 3> rgb = channels(XGetPixel(img, x, y));
                    best = std::max(best, std::min({rgb[0], rgb[1], rgb[2]}));
                }
            }
            XDestroyImage(img);
            if (best >= min) {
                std::printf("lit: %ld\n", best);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::fprintf(stderr, "x11_probe: the brightest pixel is %ld\n", best);
        return 1;
    }
    if (cmd == "key" && argc == 4) {
        const KeySym sym = XStringToKeysym(argv[3]);
        const KeyCode code = XKeysymToKeycode(d, sym);
        if (sym == NoSymbol || code == 0) {
            std::fprintf(stderr, "x11_probe: no key %s\n", argv[3]);
            return 2;
        }
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const int type : {KeyPress, KeyRelease}) {
            XKeyEvent e{};
            e.type = type;
            e.display = d;
            e.window = w;
            e.root = DefaultRootWindow(d);
            e.subwindow = None;
            e.time = CurrentTime;
            e.same_screen = True;
            e.keycode = code;
            XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       reinterpret_cast<XEvent*>(&e));
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    if (cmd == "cursor" && argc == 3) {
        int event_base = 0, error_base = 0, major = 2, minor = 0;
        // The version is asked before any other XFixes request, as the extension requires.
        if (!XFixesQueryExtension(d, &event_base, &error_base) ||
            !XFixesQueryVersion(d, &major, &minor) || major < 2) {
            std::fprintf(stderr, "x11_probe: no XFixes 2\n");
            return 2;
        }
        XFixesCursorImage* c = XFixesGetCursorImage(d);
        if (c == nullptr) {
            return 1;
        }
        // FNV-1a: two cursors that look the same have the same sum, whatever their names.
        std::uint32_t sum = 2166136261u;
        const auto mix = [&sum](unsigned long v) {
            for (int i = 0; i < 4; ++i) {
                sum = (sum ^ ((v >> (8 * i)) & 0xFF)) * 16777619u;
            }
        };
        for (const unsigned long v :
             {static_cast<unsigned long>(c->width), static_cast<unsigned long>(c->height),
              static_cast<unsigned long>(c->xhot), static_cast<unsigned long>(c->yhot)}) {
            mix(v);
        }
        for (int i = 0; i < c->width * c->height; ++i) {
            mix(c->pixels[i]);  // 32-bit ARGB in each long
        }
        std::printf("sum=%08x size=%dx%d hot=%d,%d serial=%lu name=%s\n", sum, c->width, c->height,
                    c->xhot, c->yhot, c->cursor_serial,
                    c->name != nullptr && *c->name != '\0' ? c->name : "-");
        XFree(c);
        return 0;
    }
    if (cmd == "destroy" && argc == 3) {
        XDestroyWindow(d, w);
        XSync(d, False);
        return 0;
    }
    std::fprintf(stderr, "x11_probe: bad command\n");
    return 2;
}
