// The SDL2 window shell: one window, its events turned into `WindowEvent`s, and the window
// requests (title, fullscreen, cursor). Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <korvanta/gpu/context.h>
#include <korvanta/input.h>
#include <korvanta/result.h>
#include <korvanta/window/event.h>

union SDL_Event;
struct SDL_Window;
struct SDL_Cursor;

namespace korvanta {

// Brings up SDL's video; at most once per process.
Result<bool> init_window_shell();

// Shuts SDL down when dropped, so that its subsystems release what they hold on a normal exit.
// Made before the window and the runner, so that it goes after them.
struct WindowShell {
    WindowShell() = default;
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;
    ~WindowShell();
};

struct WindowDesc {
    std::string title;
    float width = 0;   // logical pixels
    float height = 0;
    std::optional<std::array<float, 2>> min_size;
    bool fullscreen = false;
};

class SdlWindow {
public:
    static Result<SdlWindow> create(const WindowDesc& desc);
    SdlWindow(SdlWindow&& other) noexcept;
    SdlWindow& operator=(SdlWindow&&) = delete;
    ~SdlWindow();

    gpu::WindowHandle native_handle() const;
    // The inner size in physical pixels and the scale factor (physical / logical).
    std::array<std::uint32_t, 2> physical_size() const;
    float scale_factor() const;
    std::optional<float> refresh_rate() const;  // Hz

    void show();
    void set_title(std::string_view title);
    void set_fullscreen(bool on);
    void set_cursor(CursorShape shape);
    void set_cursor_hidden(bool hidden);

    std::uint32_t id() const;

private:
    explicit SdlWindow(SDL_Window* window) : window_(window) {}
    SDL_Window* window_ = nullptr;
    // One for each shape, made when the shape is first asked for.
    std::array<SDL_Cursor*, static_cast<std::size_t>(CursorShape::Text) + 1> cursors_{};
};

// The events of one SDL event, in order; usually one, none for events the program ignores.
// Pointer events are stamped with the X server's time of the event when its window-system
// message lies next to it in the queue, else with SDL's time of reading it.
std::vector<WindowEvent> translate_event(const SDL_Event& event, float scale_factor,
                                         std::uint32_t window_id);

// Run on each event as SDL queues it, while an input-extension message still has its data:
// writes the X server's time of a pointer event into its window-system message's timestamp,
// and 0 into every other such message's. `xi_opcode` is the X input extension's major opcode.
void stamp_pointer_time(SDL_Event& event, int xi_opcode);

// Waits for the next SDL event, until `deadline` when given; false on time-out.
bool wait_event(SDL_Event& event, std::optional<std::chrono::steady_clock::time_point> deadline);

// Asks the loop for a frame from any thread.
void wake_event_loop();

}  // namespace korvanta
