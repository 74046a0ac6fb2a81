#include <korvanta/window/sdl_window.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/extensions/XInput2.h>
// X11 defines these as macros; they name the program's own types here.
#undef CursorShape
#undef None

#include <algorithm>
#include <atomic>
#include <string_view>

#include <korvanta/diag.h>
#include <korvanta/window/hand_cursor.h>

namespace korvanta {
namespace {

std::string sdl_error() {
    const char* e = SDL_GetError();
    return e != nullptr && *e != '\0' ? e : "unknown SDL error";
}

std::optional<NamedKey> named_key_of(SDL_Keycode code) {
    switch (code) {
    case SDLK_LALT:
    case SDLK_RALT:
        return NamedKey::Alt;
    case SDLK_MODE:
        return NamedKey::AltGraph;
    case SDLK_CAPSLOCK:
        return NamedKey::CapsLock;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return NamedKey::Control;
    case SDLK_NUMLOCKCLEAR:
        return NamedKey::NumLock;
    case SDLK_SCROLLLOCK:
        return NamedKey::ScrollLock;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return NamedKey::Shift;
    case SDLK_LGUI:
    case SDLK_RGUI:
        return NamedKey::Super;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return NamedKey::Enter;
    case SDLK_TAB:
        return NamedKey::Tab;
    case SDLK_SPACE:
        return NamedKey::Space;
    case SDLK_DOWN:
        return NamedKey::ArrowDown;
    case SDLK_LEFT:
        return NamedKey::ArrowLeft;
    case SDLK_RIGHT:
        return NamedKey::ArrowRight;
    case SDLK_UP:
        return NamedKey::ArrowUp;
    case SDLK_END:
        return NamedKey::End;
    case SDLK_HOME:
        return NamedKey::Home;
    case SDLK_PAGEDOWN:
        return NamedKey::PageDown;
    case SDLK_PAGEUP:
        return NamedKey::PageUp;
    case SDLK_BACKSPACE:
        return NamedKey::Backspace;
    case SDLK_DELETE:
        return NamedKey::Delete;
    case SDLK_INSERT:
        return NamedKey::Insert;
    case SDLK_ESCAPE:
        return NamedKey::Escape;
    case SDLK_APPLICATION:
        return NamedKey::ContextMenu;
    case SDLK_PAUSE:
        return NamedKey::Pause;
    case SDLK_PRINTSCREEN:
        return NamedKey::PrintScreen;
    default:
        break;
    }
    if (code >= SDLK_F1 && code <= SDLK_F12) {
        return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (code - SDLK_F1));
    }
    if (code >= SDLK_F13 && code <= SDLK_F24) {
        return static_cast<NamedKey>(static_cast<int>(NamedKey::F13) + (code - SDLK_F13));
    }
    return std::nullopt;
}

std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The logical key of a key event. `typed` is the text SDL delivered with the press, which carries
// the shift state and the layout that the key code lacks; without it (a release, or Control
// held) a letter still follows Shift and Caps Lock, as the layout's shifted level would.
Key key_of(const SDL_Keysym& sym, const std::optional<std::string>& typed) {
    if (auto named = named_key_of(sym.sym)) {
        return Key::named_key(*named);
    }
    if (typed && !typed->empty()) {
        return Key::character(*typed);
    }
    if (sym.sym >= 'a' && sym.sym <= 'z') {
        const bool upper = ((sym.mod & KMOD_SHIFT) != 0) != ((sym.mod & KMOD_CAPS) != 0);
        return Key::character(std::string(1, static_cast<char>(upper ? sym.sym - 'a' + 'A'
                                                                     : sym.sym)));
    }
    if (sym.sym >= 0x20 && sym.sym < 0x40000000 && sym.sym != 0x7F) {
        return Key::character(utf8_of(static_cast<char32_t>(sym.sym)));
    }
    return Key::unidentified(static_cast<std::uint32_t>(sym.scancode));
}

// SDL queues a press's text as the text events right after it; anything else in between means
// the text belongs to something else (another key, or an input method's commit).
std::optional<std::string> take_typed_text() {
    std::optional<std::string> text;
    SDL_Event next;
    while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
           next.type == SDL_TEXTINPUT) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        text = text.value_or("") + next.text.text;
    }
    return text;
}

std::optional<MouseButton> button_of(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return MouseButton::Left;
    case SDL_BUTTON_MIDDLE:
        return MouseButton::Middle;
    case SDL_BUTTON_RIGHT:
        return MouseButton::Right;
    case SDL_BUTTON_X1:
        return MouseButton::Back;
    case SDL_BUTTON_X2:
        return MouseButton::Forward;
    default:
        return std::nullopt;
    }
}

Uint32 g_wake_event = static_cast<Uint32>(-1);
// The wake-up event's code when the X server says that the window is gone.
constexpr Sint32 WINDOW_GONE = 1;

// The program's X window, for the error handler; 0 before it exists. It stays known after the
// window's teardown: the GPU's swapchain can send requests about it until the device is gone
// (the software driver uploads each picture from a thread of its own), and their errors come
// later still.
std::atomic<unsigned long> g_x11_window{0};
std::atomic<bool> g_window_gone{false};
XErrorHandler g_previous_x_error_handler = nullptr;
// SDL's connection to the X server, for the syncs at teardown and the cursor theme; null before
// the window exists and on other window systems.
Display* g_x11_display = nullptr;

// Xlib's own handler ends the process on any error. Errors about our window after another
// client destroyed it are that window's close instead; all others go to the handler before.
int on_x_error(Display* display, XErrorEvent* error) {
    const unsigned long window = g_x11_window.load();
    if (window != 0 && error->resourceid == window &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        if (!g_window_gone.exchange(true)) {
            SDL_Event e{};
            e.type = g_wake_event;
            e.user.code = WINDOW_GONE;
            SDL_PushEvent(&e);
        }
        return 0;
    }
    return g_previous_x_error_handler != nullptr ? g_previous_x_error_handler(display, error) : 0;
}

// The X input extension's opcode on the window's display; -1 until the window exists.
std::atomic<int> g_xi_opcode{-1};

// The X server's time of a pointer event, for the events the server stamps itself. A client
// that sends an event writes any time it likes into it (often none).
std::optional<std::uint32_t> x_pointer_time(const XEvent& x, int xi_opcode) {
    if (x.xany.send_event) {
        return std::nullopt;
    }
    Time time = CurrentTime;
    switch (x.type) {
    case MotionNotify:
        time = x.xmotion.time;
        break;
    case ButtonPress:
    case ButtonRelease:
        time = x.xbutton.time;
        break;
    case EnterNotify:
    case LeaveNotify:
        time = x.xcrossing.time;
        break;
    case GenericEvent:
        if (x.xcookie.extension != xi_opcode || x.xcookie.data == nullptr) {
            return std::nullopt;
        }
        switch (x.xcookie.evtype) {
        case XI_Motion:
        case XI_ButtonPress:
        case XI_ButtonRelease:
        case XI_TouchBegin:
        case XI_TouchUpdate:
        case XI_TouchEnd:
            time = static_cast<const XIDeviceEvent*>(x.xcookie.data)->time;
            break;
        case XI_Enter:
        case XI_Leave:
            time = static_cast<const XIEnterEvent*>(x.xcookie.data)->time;
            break;
        default:
            return std::nullopt;
        }
        break;
    default:
        return std::nullopt;
    }
    if (time == CurrentTime) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(time);
}

const XEvent* x_message(const SDL_Event& e) {
    return e.type == SDL_SYSWMEVENT && e.syswm.msg != nullptr &&
                   e.syswm.msg->subsystem == SDL_SYSWM_X11
               ? &e.syswm.msg->msg.x11.event
               : nullptr;
}

int stamp_on_queueing(void*, SDL_Event* e) {
    stamp_pointer_time(*e, g_xi_opcode.load());
    return 1;
}

// The X time of a core pointer event whose message came just before: SDL queues a core event's
// message ahead of the events it makes of it.
std::optional<std::uint32_t> g_time_before;

// SDL's mouse events made from a touch; the touch events themselves carry the touch.
bool from_touch(const SDL_Event& e) {
    return (e.type == SDL_MOUSEMOTION && e.motion.which == SDL_TOUCH_MOUSEID) ||
           ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
            e.button.which == SDL_TOUCH_MOUSEID);
}

// The X time in the input extension's message next in the queue: SDL handles such an event
// first and queues its message after what it made of it.
std::optional<std::uint32_t> time_after() {
    SDL_Event next[4];
    const int n = SDL_PeepEvents(next, 4, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < n; ++i) {
        if (from_touch(next[i])) {
            continue;
        }
        const XEvent* x = x_message(next[i]);
        if (x != nullptr && x->type == GenericEvent && next[i].syswm.timestamp != 0) {
            return next[i].syswm.timestamp;
        }
        break;
    }
    return std::nullopt;
}

// When the pointer event `e` happened: its X message's time, else SDL's time of reading it.
EventStamp stamp_of(const SDL_Event& e, std::optional<std::uint32_t> before) {
    if (const auto after = time_after()) {
        return {.clock = EventStamp::Clock::WindowSystem, .ms = *after};
    }
    if (before) {
        return {.clock = EventStamp::Clock::WindowSystem, .ms = *before};
    }
    return {.clock = EventStamp::Clock::Shell, .ms = e.common.timestamp};
}

// Reported once, however the loss showed (the destroy notice or an error about the window).
std::vector<WindowEvent> window_gone_close() {
    static bool said = false;
    std::vector<WindowEvent> out;
    if (!said) {
        said = true;
        print_err("[korvanta-native] the window was destroyed by another program: closing");
        out.push_back({.kind = WindowEvent::Kind::CloseRequested});
    }
    return out;
}

}  // namespace

Result<bool> init_window_shell() {
    static bool done = false;
    if (done) {
        return Error{"the event loop can only be created once"};
    }
    done = true;
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return Error{sdl_error()};
    }
    // SDL falls back to its offscreen and dummy drivers without a display; the GPU surface needs
    // a real X11 or Wayland window.
    const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver != "x11" && driver != "wayland") {
        SDL_Quit();
        return Error{"no X11 or Wayland display (SDL's video driver is " +
                     std::string(driver.empty() ? "none" : driver) + ")"};
    }
    g_wake_event = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    if (driver == "x11") {
        g_previous_x_error_handler = XSetErrorHandler(on_x_error);
        // The X events themselves, for the window's destroy notice and the pointer's times.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        SDL_AddEventWatch(stamp_on_queueing, nullptr);
    }
    return true;
}

WindowShell::~WindowShell() {
    // SDL puts Xlib's own handler back before it closes the display, and that one ends the
    // process on any error: the errors still on their way about the window, from the GPU
    // released just before, are taken here while ours is in place.
    if (g_x11_display != nullptr) {
        XSync(g_x11_display, False);
    }
    SDL_Quit();
}

Result<SdlWindow> SdlWindow::create(const WindowDesc& desc) {
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    SDL_Window* w =
        SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         static_cast<int>(desc.width), static_cast<int>(desc.height), flags);
    if (w == nullptr) {
        return Error{sdl_error()};
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) {
        g_x11_window = info.info.x11.window;
        g_x11_display = info.info.x11.display;
        int opcode = 0, first_event = 0, first_error = 0;
        if (XQueryExtension(info.info.x11.display, "XInputExtension", &opcode, &first_event,
                            &first_error)) {
            g_xi_opcode = opcode;
        }
    }
    if (desc.min_size) {
        SDL_SetWindowMinimumSize(w, static_cast<int>((*desc.min_size)[0]),
                                 static_cast<int>((*desc.min_size)[1]));
    }
    return SdlWindow(w);
}

SdlWindow::SdlWindow(SdlWindow&& other) noexcept
    : window_(std::exchange(other.window_, nullptr)), cursors_(std::exchange(other.cursors_, {})) {}

SdlWindow::~SdlWindow() {
    for (SDL_Cursor* cursor : cursors_) {
        SDL_FreeCursor(cursor);  // SDL passes over a shape never shown (null)
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        if (g_x11_display != nullptr) {
            // The answers to the destroy arrive now: a window already destroyed by another
            // client is no error then.
            XSync(g_x11_display, False);
        }
    }
}

gpu::WindowHandle SdlWindow::native_handle() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    gpu::WindowHandle handle;
    if (!SDL_GetWindowWMInfo(window_, &info)) {
        return handle;
    }
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
        handle.kind = gpu::WindowHandle::Kind::Wayland;
        handle.display = info.info.wl.display;
        handle.surface = info.info.wl.surface;
    } else {
        handle.kind = gpu::WindowHandle::Kind::Xlib;
        handle.display = info.info.x11.display;
        handle.window = info.info.x11.window;
        handle.gone = &g_window_gone;
    }
    return handle;
}

std::array<std::uint32_t, 2> SdlWindow::physical_size() const {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) {
        return {0, 0};
    }
    return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
}

float SdlWindow::scale_factor() const {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
}

std::optional<float> SdlWindow::refresh_rate() const {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) {
        return std::nullopt;
    }
    return static_cast<float>(mode.refresh_rate);
}

void SdlWindow::show() { SDL_ShowWindow(window_); }

void SdlWindow::set_title(std::string_view title) {
    SDL_SetWindowTitle(window_, std::string(title).c_str());
}

void SdlWindow::set_fullscreen(bool on) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

namespace {

// The hand from the desktop's cursor theme, else the program's own: SDL has one hand, the pointing
// one, for all hand shapes.
SDL_Cursor* hand_cursor(Hand hand) {
    CursorPicture picture = desktop_hand(hand, g_x11_display);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(picture.argb.data(), picture.width, picture.height, 32,
                                           picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return nullptr;
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, picture.hot_x, picture.hot_y);
    SDL_FreeSurface(surface);
    return cursor;
}

SDL_Cursor* create_cursor(CursorShape shape) {
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (shape) {
    case CursorShape::Crosshair:
        id = SDL_SYSTEM_CURSOR_CROSSHAIR;
        break;
    case CursorShape::Grab:
    case CursorShape::Grabbing:
        if (SDL_Cursor* hand = hand_cursor(shape == CursorShape::Grab ? Hand::Open : Hand::Closed)) {
            return hand;
        }
        id = SDL_SYSTEM_CURSOR_HAND;  // a shell without colour cursors
        break;
    case CursorShape::Pointer:
        id = SDL_SYSTEM_CURSOR_HAND;
        break;
    case CursorShape::Move:
        id = SDL_SYSTEM_CURSOR_SIZEALL;
        break;
    case CursorShape::NotAllowed:
        id = SDL_SYSTEM_CURSOR_NO;
        break;
    case CursorShape::Text:
        id = SDL_SYSTEM_CURSOR_IBEAM;
        break;
    case CursorShape::Default:
        break;
    }
    return SDL_CreateSystemCursor(id);
}

}  // namespace

void SdlWindow::set_cursor(CursorShape shape) {
    SDL_Cursor*& cursor = cursors_[static_cast<std::size_t>(shape)];
    if (cursor == nullptr) {
        cursor = create_cursor(shape);
    }
    if (cursor != nullptr) {
        SDL_SetCursor(cursor);
    }
}

void SdlWindow::set_cursor_hidden(bool hidden) { SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE); }

std::uint32_t SdlWindow::id() const { return SDL_GetWindowID(window_); }

void stamp_pointer_time(SDL_Event& e, int xi_opcode) {
    if (const XEvent* x = x_message(e)) {
        e.syswm.timestamp = x_pointer_time(*x, xi_opcode).value_or(0);
    }
}

std::vector<WindowEvent> translate_event(const SDL_Event& e, float s, std::uint32_t window_id) {
    const std::optional<std::uint32_t> before = g_time_before;
    std::vector<WindowEvent> out;
    WindowEvent ev;
    using K = WindowEvent::Kind;
    switch (e.type) {
    case SDL_QUIT:
        ev.kind = K::CloseRequested;
        out.push_back(ev);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != window_id) {
            break;
        }
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            ev.kind = K::Resized;
            // SDL reports logical sizes here; the runner wants physical pixels.
            ev.width = static_cast<std::uint32_t>(std::max(0.0f, e.window.data1 * s));
            ev.height = static_cast<std::uint32_t>(std::max(0.0f, e.window.data2 * s));
            out.push_back(ev);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // A minimised window has no inner size.
            ev.kind = K::Resized;
            out.push_back(ev);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MOVED:
            ev.kind = K::Moved;
            out.push_back(ev);
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            ev.kind = K::ScaleChanged;
            out.push_back(ev);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            ev.kind = K::CloseRequested;
            out.push_back(ev);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            ev.kind = K::Focused;
            ev.flag = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            out.push_back(ev);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            ev.kind = K::CursorLeft;
            ev.stamp = stamp_of(e, before);
            out.push_back(ev);
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_SHOWN:
            ev.kind = K::Occluded;
            ev.flag = e.window.event == SDL_WINDOWEVENT_HIDDEN;
            out.push_back(ev);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            ev.kind = K::RedrawRequested;
            out.push_back(ev);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        WindowEvent mods;
        mods.kind = K::Modifiers;
        const Uint16 m = e.key.keysym.mod;
        mods.alt = (m & KMOD_ALT) != 0;
        mods.control = (m & KMOD_CTRL) != 0;
        mods.shift = (m & KMOD_SHIFT) != 0;
        mods.super_key = (m & KMOD_GUI) != 0;
        out.push_back(mods);
        ev.kind = K::Keyboard;
        ev.flag = e.type == SDL_KEYDOWN;
        ev.repeat = e.key.repeat != 0;
        if (ev.flag) {
            ev.text = take_typed_text();
        }
        ev.key = key_of(e.key.keysym, ev.text);
        out.push_back(ev);
        break;
    }
    case SDL_TEXTINPUT:
        // Text that no key press took: an input method's commit, which is no key event.
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) {
            break;  // the touch events carry this too
        }
        ev.kind = K::CursorMoved;
        ev.x = static_cast<float>(e.motion.x) * s;
        ev.y = static_cast<float>(e.motion.y) * s;
        ev.stamp = stamp_of(e, before);
        out.push_back(ev);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) {
            break;  // the touch events carry these
        }
        if (auto b = button_of(e.button.button)) {
            ev.kind = K::MouseInput;
            ev.button = *b;
            ev.flag = e.type == SDL_MOUSEBUTTONDOWN;
            ev.stamp = stamp_of(e, before);
            out.push_back(ev);
        }
        break;
    case SDL_MOUSEWHEEL: {
        ev.kind = K::MouseWheel;
        ev.wheel_delta = MouseWheelDelta::Lines;
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        ev.x = e.wheel.preciseX * flip;
        ev.y = e.wheel.preciseY * flip;
        out.push_back(ev);
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        int w = 0, h = 0;
        if (SDL_Window* win = SDL_GetWindowFromID(window_id)) {
            SDL_GetWindowSizeInPixels(win, &w, &h);
        }
        ev.kind = K::Touch;
        ev.x = e.tfinger.x * static_cast<float>(w);
        ev.y = e.tfinger.y * static_cast<float>(h);
        ev.touch_id = static_cast<std::uint64_t>(e.tfinger.fingerId);
        ev.phase = e.type == SDL_FINGERDOWN   ? TouchPhase::Started
                   : e.type == SDL_FINGERUP   ? TouchPhase::Ended
                                              : TouchPhase::Moved;
        ev.stamp = stamp_of(e, before);
        out.push_back(ev);
        break;
    }
    case SDL_DROPBEGIN:
        ev.kind = K::HoveredFile;
        out.push_back(ev);
        break;
    case SDL_DROPCOMPLETE:
        ev.kind = K::HoverCancelled;
        out.push_back(ev);
        break;
    case SDL_DROPFILE:
        if (e.drop.file != nullptr) {
            ev.kind = K::DroppedFile;
            ev.path = e.drop.file;
            SDL_free(e.drop.file);
            out.push_back(ev);
        }
        break;
    case SDL_SYSWMEVENT:
        if (const XEvent* x = x_message(e)) {
            if (x->type == DestroyNotify && x->xdestroywindow.window == g_x11_window.load()) {
                g_window_gone = true;
                return window_gone_close();
            }
            g_time_before = x->type != GenericEvent && e.syswm.timestamp != 0
                                ? std::optional<std::uint32_t>(e.syswm.timestamp)
                                : std::nullopt;
        }
        break;
    default:
        if (e.type == g_wake_event && e.user.code == WINDOW_GONE) {
            return window_gone_close();
        }
        if (e.type == g_wake_event) {
            ev.kind = K::WakeUp;
            out.push_back(ev);
        }
        break;
    }
    if (e.type != SDL_SYSWMEVENT && !out.empty()) {
        g_time_before.reset();  // that X message's events are through
    }
    return out;
}

bool wait_event(SDL_Event& event, std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline) {
        return SDL_WaitEvent(&event) == 1;
    }
    const auto left = *deadline - std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    if (ms <= 0) {
        return SDL_PollEvent(&event) == 1;
    }
    return SDL_WaitEventTimeout(&event, static_cast<int>(std::min<long long>(ms, 1000))) == 1;
}

void wake_event_loop() {
    SDL_Event e{};
    e.type = g_wake_event;
    SDL_PushEvent(&e);
}

}  // namespace korvanta
