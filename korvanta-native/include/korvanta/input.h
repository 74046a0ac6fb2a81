// The input collected between two frames: keys with web-style names, typed text, pointer events
// in the web's model (a mouse and the primary touch give the same events), touches, the wheel,
// modifiers, focus and dropped files. The window loop and the headless loop write it, the
// per-frame update reads it and then clears the per-frame part. Positions are logical pixels,
// times seconds on the runner's frame clock. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

enum class PointerKind : std::uint8_t { Cancel = 0, Press = 1, Leave = 2, Move = 3, Release = 4 };

// This system's button codes (not the web's button numbers).
enum class MouseButton : std::uint8_t { Back = 0, Forward = 1, Left = 2, Middle = 3, Right = 4 };

// Bits of `InputState::buttons`, the web's `buttons` mask.
inline constexpr std::uint8_t BUTTON_BIT_LEFT = 1;
inline constexpr std::uint8_t BUTTON_BIT_RIGHT = 2;
inline constexpr std::uint8_t BUTTON_BIT_MIDDLE = 4;
inline constexpr std::uint8_t BUTTON_BIT_BACK = 8;
inline constexpr std::uint8_t BUTTON_BIT_FORWARD = 16;

std::uint8_t button_bit(MouseButton button);

// One pointer event.
struct InputEvent {
    double time = 0;
    float x = 0;
    float y = 0;
    PointerKind kind = PointerKind::Cancel;
    MouseButton button = MouseButton::Back;  // meaningful for Press and Release only
    bool touch = false;                      // comes from the primary touch
};
static_assert(sizeof(InputEvent) == 24);

struct TouchPoint {
    std::uint64_t id = 0;  // the shell's touch id
    double time = 0;       // last update
    float x = 0;
    float y = 0;
};

enum class TouchPhase : std::uint8_t { Started, Moved, Ended, Cancelled };

struct DroppedFile {
    std::string path;
    float x = 0;  // pointer position at the drop
    float y = 0;
};

enum class KeyKind : std::uint8_t { Named, Character, Unidentified, Dead };

// The named keys of the window shell. Only some of them have a web-style name (`key_name`).
enum class NamedKey : std::uint16_t {
    Alt,
    AltGraph,
    CapsLock,
    Control,
    NumLock,
    ScrollLock,
    Shift,
    Super,
    Enter,
    Tab,
    Space,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    End,
    Home,
    PageDown,
    PageUp,
    Backspace,
    Delete,
    Insert,
    Escape,
    ContextMenu,
    Pause,
    PrintScreen,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
};

// The shell's logical key value, stored as given. Build keys with the factories so that the
// fields a kind doesn't use stay zero and equality means same kind and same code, text or value.
struct Key {
    KeyKind kind = KeyKind::Unidentified;
    NamedKey named = NamedKey::Alt;  // Named only
    std::uint32_t value = 0;         // Unidentified: the shell's native code; Dead: its char or 0
    std::string text;                // Character only, UTF-8

    static Key named_key(NamedKey key);
    static Key character(std::string_view text);
    static Key unidentified(std::uint32_t native_code);
    static Key dead(char32_t composes = 0);

    bool operator==(const Key&) const = default;
};

// The web-style name of a key: a character key's text, the name of a named key that has one
// ("Meta" for Super, " " for Space), none otherwise. A character key's name borrows its text.
std::optional<std::string_view> key_name(const Key& key);

// True when the text of a key press joins the typed text: valid UTF-8 without control
// characters (below U+0020 or in U+007F..U+009F), so Enter, Tab and Escape type nothing.
bool is_typed_text(std::string_view text);

struct InputState {
    // Kept across frames unless noted; "per frame" fields are cleared by `clear_frame`.
    std::optional<std::uint64_t> primary_touch;  // the touch that acts as the pointer
    std::vector<DroppedFile> dropped_files;      // per frame
    std::vector<Key> held_keys;                  // each once
    std::vector<Key> pressed_keys;               // per frame, first presses in order
    // Per frame: the first presses made while no Alt, Control or Super was held, in order. The
    // window loop sets the modifier flags from each key event just before the key itself, so the
    // flags at a press are that press's own; at the update they may already be released.
    std::vector<Key> plain_pressed_keys;
    std::vector<Key> released_keys;              // per frame
    std::vector<Key> repeated_keys;              // per frame
    std::vector<InputEvent> events;              // per frame, in order
    std::string text;                            // per frame
    std::vector<TouchPoint> touches;             // touches currently down
    std::uint32_t wheel_count = 0;               // per frame
    float wheel[2] = {0, 0};                     // per frame, summed logical pixels
    bool wheel_pixels = false;                   // per frame: the last wheel event gave pixels
    double last_event_time = 0;
    float pointer[2] = {0, 0};
    std::uint8_t buttons = 0;  // BUTTON_BIT_* held
    bool left_down = false;    // left button or primary touch down
    bool pointer_inside = false;
    bool pointer_is_touch = false;
    bool clicked = false;        // per frame: a left release ended a press that moved <= 6 px
    bool left_pressed = false;   // per frame
    bool left_released = false;  // per frame
    bool press_pending = false;  // a left press not yet released
    float press_position[2] = {0, 0};
    bool alt = false;  // the four modifiers are set by the window loop
    bool control = false;
    bool shift = false;
    bool super_key = false;
    bool focused = true;
    bool file_hover = false;  // set by the window loop while a file is dragged over the window
    bool focus_lost = false;  // per frame
    bool gesture = false;     // per frame: first key press, button press, touch start or drop

    void key(const Key& key, bool pressed, bool repeat, std::optional<std::string_view> text);
    void pointer_move(float x, float y, double time);
    void pointer_leave(double time);
    void mouse_button(MouseButton button, bool pressed, double time);
    void touch(float x, float y, std::uint64_t id, TouchPhase phase, double time);
    void set_focus(bool focused, double time);
    void drop_file(std::string path);

    // The wheel as the shell reports it (dy > 0 scrolls away from the user); `wheel` sums it
    // with the opposite sign, so that scrolling down adds. A line counts 100 logical pixels.
    void wheel_lines(float dx, float dy);
    // A pixel delta (touchpads, smooth wheels) in physical pixels at `scale_factor`.
    void wheel_pixel_delta(float dx, float dy, float scale_factor);

    // Forgets everything that belongs to one frame; run at the end of each update.
    void clear_frame();

private:
    void push(double time, PointerKind kind, bool touch, MouseButton button = MouseButton::Back);
    void release_left();
    void cancel_buttons(double time, bool touch);
};

// Pointer shapes the update asks for (the runner's cursor request codes).
enum class CursorCode : std::uint8_t {
    Crosshair = 0,
    Default = 1,
    Grab = 2,
    Grabbing = 3,
    Move = 4,
    Hidden = 5,  // no cursor: hidden, with the default arrow as its shape
    NotAllowed = 6,
    Pointer = 7,
    Text = 8,
};

// The shapes the window is given.
enum class CursorShape : std::uint8_t {
    Crosshair,
    Default,
    Grab,
    Grabbing,
    Move,
    NotAllowed,
    Pointer,
    Text,
};

// What the window has to change so that its cursor follows the request; each part only when it
// differs from what the window shows now.
struct CursorUpdate {
    std::optional<CursorShape> shape;
    std::optional<bool> hidden;

    bool operator==(const CursorUpdate&) const = default;
};

// The pointing hand wins over the request while the chrome has a hovered element, unless the
// request hides the cursor.
CursorUpdate decide_cursor(CursorCode request, bool overlay_hovered, CursorShape applied,
                           bool applied_hidden);

}  // namespace korvanta
