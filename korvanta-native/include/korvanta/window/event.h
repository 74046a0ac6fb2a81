// The window shell's events in the program's own terms, so the runner can be driven without a
// window. Positions and sizes are physical pixels; the runner divides by the scale factor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <korvanta/input.h>

namespace korvanta {

enum class MouseWheelDelta : std::uint8_t { Lines, Pixels };

// When a pointer event happened, in the milliseconds of the clock that stamped it (wrapping at
// 2^32).
struct EventStamp {
    enum class Clock : std::uint8_t {
        WindowSystem,  // the window system's own time of the event (the X server's)
        Shell,         // the shell's time of reading the event, when the other is unknown
    };
    Clock clock = Clock::Shell;
    std::uint32_t ms = 0;
};

struct WindowEvent {
    enum class Kind : std::uint8_t {
        Resume,          // the loop is ready: create the window and start
        Resized,         // width, height
        Moved,           // re-read the inner size
        ScaleChanged,    // re-read the inner size
        CloseRequested,
        DroppedFile,     // path
        HoveredFile,
        HoverCancelled,
        Focused,         // flag
        Keyboard,        // key, flag = pressed, repeat, text
        Modifiers,       // alt, control, shift, super_key
        CursorMoved,     // x, y
        CursorLeft,
        MouseInput,      // button, flag = pressed
        MouseWheel,      // wheel_delta, x, y
        Touch,           // x, y, touch_id, phase
        Occluded,        // flag
        RedrawRequested,
        WakeUp,          // another thread asked for a frame
    };

    Kind kind = Kind::RedrawRequested;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float x = 0;
    float y = 0;
    bool flag = false;
    bool repeat = false;
    Key key;
    std::optional<std::string> text;
    MouseButton button = MouseButton::Left;
    MouseWheelDelta wheel_delta = MouseWheelDelta::Lines;
    std::uint64_t touch_id = 0;
    TouchPhase phase = TouchPhase::Started;
    bool alt = false;
    bool control = false;
    bool shift = false;
    bool super_key = false;
    std::string path;
    std::optional<EventStamp> stamp;  // pointer events: cursor moved or left, mouse input, touch
};

}  // namespace korvanta
