/*
 * Collects keyboard, mouse, touch, wheel, focus and file-drop input into InputState between
 * frames. Each handler updates lasting state, such as held keys, button bits, the pointer position
 * and the primary touch. It also updates per-frame state: the event list, pressed, released and
 * repeated keys, typed text, wheel totals and click flags, all of which clear_frame empties. Touch
 * is folded into the pointer: the primary finger acts as the left button at its position. A click
 * is a left press and release no more than CLICK_SLOP apart; a cancel or a loss of focus never
 * produces one.
 */
#include <korvanta/input.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvanta {
namespace {

// A click allows this much pointer travel between press and release, logical pixels.
constexpr float CLICK_SLOP = 6.0f;

// Only 'A'..'Z' are lowered, by adding 32; other bytes, including UTF-8 bytes, must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// Releasing "a" also releases an "A" pressed with Shift: named keys compare by name, ignoring
// letter case.
bool keys_match(const Key& a, const Key& b) {
    // Example: a held Character "A" and a released Character "a" match by name. The named Space,
    // whose name is " ", matches a Character " ". Keys without a name, such as dead or
    // unidentified keys, compare with ==.
    const auto na = key_name(a);
    const auto nb = key_name(b);
    if (na && nb) {
        return equal_ignoring_ascii_case(*na, *nb);
    }
    return a == b;
}

}  // namespace

// Any value outside the listed buttons gives 0, so pressing it sets no bit.
std::uint8_t button_bit(MouseButton button) {
    switch (button) {
        case MouseButton::Back: return BUTTON_BIT_BACK;
        case MouseButton::Forward: return BUTTON_BIT_FORWARD;
        case MouseButton::Left: return BUTTON_BIT_LEFT;
        case MouseButton::Middle: return BUTTON_BIT_MIDDLE;
        case MouseButton::Right: return BUTTON_BIT_RIGHT;
    }
    return 0;
}

Key Key::named_key(NamedKey key) {
    Key k;
    k.kind = KeyKind::Named;
    k.named = key;
    return k;
}

Key Key::character(std::string_view text) {
    Key k;
    k.kind = KeyKind::Character;
    k.text.assign(text);
    return k;
}

Key Key::unidentified(std::uint32_t native_code) {
    Key k;
    k.kind = KeyKind::Unidentified;
    k.value = native_code;
    return k;
}

Key Key::dead(char32_t composes) {
    Key k;
    k.kind = KeyKind::Dead;
    k.value = composes;
    return k;
}

// A Character key gives its own text. A Named key gives its name, with Super as "Meta" and Space
// as " ". Unlisted named keys and every other kind give nullopt.
std::optional<std::string_view> key_name(const Key& key) {
    if (key.kind == KeyKind::Character) {
        return std::string_view(key.text);
    }
    if (key.kind != KeyKind::Named) {
        return std::nullopt;
    }
    switch (key.named) {
        case NamedKey::Alt: return "Alt";
        case NamedKey::Control: return "Control";
        case NamedKey::Shift: return "Shift";
        case NamedKey::Super: return "Meta";
        case NamedKey::Enter: return "Enter";
        case NamedKey::Tab: return "Tab";
        case NamedKey::Space: return " ";
        case NamedKey::ArrowDown: return "ArrowDown";
        case NamedKey::ArrowLeft: return "ArrowLeft";
        case NamedKey::ArrowRight: return "ArrowRight";
        case NamedKey::ArrowUp: return "ArrowUp";
        case NamedKey::End: return "End";
        case NamedKey::Home: return "Home";
        case NamedKey::PageDown: return "PageDown";
        case NamedKey::PageUp: return "PageUp";
        case NamedKey::Backspace: return "Backspace";
        case NamedKey::Delete: return "Delete";
        case NamedKey::Escape: return "Escape";
        case NamedKey::F1: return "F1";
        case NamedKey::F2: return "F2";
        case NamedKey::F3: return "F3";
        case NamedKey::F4: return "F4";
        case NamedKey::F5: return "F5";
        case NamedKey::F6: return "F6";
        case NamedKey::F7: return "F7";
        case NamedKey::F8: return "F8";
        case NamedKey::F9: return "F9";
        case NamedKey::F10: return "F10";
        case NamedKey::F11: return "F11";
        case NamedKey::F12: return "F12";
        default: return std::nullopt;
    }
}

// Accepts well-formed UTF-8 without control characters; an empty text is accepted. Example: the
// bytes C3 A9 give (0x03 << 6) | 0x29 = U+00E9, which is accepted. A tab gives 9, below 0x20, so
// it is refused.
bool is_typed_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        char32_t c = 0;
        if (b < 0x80) {
            len = 1;
            c = b;
        } else if (b >= 0xC2 && b < 0xE0) {
            len = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b < 0xF0) {
            len = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b < 0xF5) {
            len = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        // A sequence cut off at the end of the text is refused rather than read past the end.
        if (i + len > text.size()) {
            return false;
        }
        for (std::size_t j = 1; j < len; ++j) {
            const auto cont = static_cast<unsigned char>(text[i + j]);
            if ((cont & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (cont & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr char32_t MIN_FOR_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < MIN_FOR_LENGTH[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            return false;
        }
        // C0 controls below U+0020, DEL and the C1 range U+0080..U+009F are refused.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            return false;
        }
        i += len;
    }
    return true;
}

// The event takes the current pointer position, so callers update `pointer` before pushing.
void InputState::push(double time, PointerKind kind, bool touch, MouseButton button) {
    events.push_back(InputEvent{
        .time = time, .x = pointer[0], .y = pointer[1], .kind = kind, .button = button,
        .touch = touch});
    last_event_time = time;
}

// A click needs a press that is still pending, within 6 logical pixels. Example: a press at (10,
// 10) and a release at (14, 13) are 5 apart, which is a click; a release at (20, 10) is 10 away,
// which is not.
void InputState::release_left() {
    left_down = false;
    left_released = true;
    clicked = press_pending && std::hypot(pointer[0] - press_position[0],
                                          pointer[1] - press_position[1]) <= CLICK_SLOP;
    press_pending = false;
}

// Does nothing when nothing is held, so repeated cancels push only one Cancel event. Clearing
// press_pending means no click follows.
void InputState::cancel_buttons(double time, bool touch) {
    if (buttons == 0 && !left_down) {
        return;
    }
    buttons = 0;
    left_down = false;
    left_released = true;
    press_pending = false;
    push(time, PointerKind::Cancel, touch);
}

// A release removes every held key that matches by name, ignoring case, and records the release. A
// press or repeat appends any valid typed text. A repeat changes neither the held keys nor the
// gesture flag. A new press joins held_keys only if no equal key is held, compared exactly.
void InputState::key(const Key& k, bool pressed, bool repeat,
                     std::optional<std::string_view> typed) {
    if (!pressed) {
        std::erase_if(held_keys, [&](const Key& held) { return keys_match(held, k); });
        released_keys.push_back(k);
        return;
    }
    // A text with a control character is dropped whole, so Enter, Tab and Backspace type nothing.
    if (typed && is_typed_text(*typed)) {
        text.append(*typed);
    }
    if (repeat) {
        repeated_keys.push_back(k);
        return;
    }
    gesture = true;
    if (std::find(held_keys.begin(), held_keys.end(), k) == held_keys.end()) {
        held_keys.push_back(k);
    }
    pressed_keys.push_back(k);
    // The modifier flags are read as they stand; Shift doesn't stop a key from counting as plain.
    if (!alt && !control && !super_key) {
        plain_pressed_keys.push_back(k);
    }
}

// A mouse move marks the pointer as non-touch, so later leave and cancel events are tagged as
// mouse events.
void InputState::pointer_move(float x, float y, double time) {
    pointer[0] = x;
    pointer[1] = y;
    pointer_inside = true;
    pointer_is_touch = false;
    push(time, PointerKind::Move, false);
}

void InputState::pointer_leave(double time) {
    pointer_inside = false;
    push(time, PointerKind::Leave, pointer_is_touch);
}

// Every button sets or clears its bit and pushes an event; only the left button tracks press
// position, pressed state and clicks.
void InputState::mouse_button(MouseButton button, bool pressed, double time) {
    const bool left = button == MouseButton::Left;
    if (pressed) {
        buttons |= button_bit(button);
        push(time, PointerKind::Press, false, button);
        gesture = true;
        if (left) {
            left_down = true;
            left_pressed = true;
            press_pending = true;
            press_position[0] = pointer[0];
            press_position[1] = pointer[1];
        }
        return;
    }
    buttons &= static_cast<std::uint8_t>(~button_bit(button));
    push(time, PointerKind::Release, false, button);
    if (left) {
        release_left();
    }
}

// The first switch keeps `touches` current for every finger. The second switch lets only the
// primary finger move the pointer; when no primary is set, a Started finger becomes the primary.
void InputState::touch(float x, float y, std::uint64_t id, TouchPhase phase, double time) {
    switch (phase) {
        case TouchPhase::Started:
            touches.push_back(TouchPoint{.id = id, .time = time, .x = x, .y = y});
            break;
        case TouchPhase::Moved:
            for (TouchPoint& t : touches) {
                if (t.id == id) {
                    t = TouchPoint{.id = id, .time = time, .x = x, .y = y};
                    break;
                }
            }
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            std::erase_if(touches, [&](const TouchPoint& t) { return t.id == id; });
            break;
    }

    // Further fingers are tracked above but never drive the pointer while the primary is down.
    if (primary_touch && *primary_touch != id) {
        return;
    }
    auto follow = [&] {
        pointer[0] = x;
        pointer[1] = y;
        pointer_inside = true;
        pointer_is_touch = true;
        push(time, PointerKind::Move, true);
    };
    switch (phase) {
        case TouchPhase::Started:
            primary_touch = id;
            follow();
            buttons |= BUTTON_BIT_LEFT;
            push(time, PointerKind::Press, true, MouseButton::Left);
            gesture = true;
            left_down = true;
            left_pressed = true;
            press_pending = true;
            press_position[0] = x;
            press_position[1] = y;
            break;
        case TouchPhase::Moved:
            follow();
            break;
        // Moves to the final position, releases the left button with the click check, then leaves,
        // so a lifted finger doesn't keep hovering.
        case TouchPhase::Ended:
            primary_touch.reset();
            follow();
            buttons &= static_cast<std::uint8_t>(~BUTTON_BIT_LEFT);
            push(time, PointerKind::Release, true, MouseButton::Left);
            release_left();
            pointer_inside = false;
            push(time, PointerKind::Leave, true);
            break;
        // A cancel releases without a click, through cancel_buttons.
        case TouchPhase::Cancelled:
            primary_touch.reset();
            cancel_buttons(time, pointer_is_touch);
            pointer_inside = false;
            push(time, PointerKind::Leave, pointer_is_touch);
            break;
    }
}

// Gaining focus only sets the flag. Losing it also clears the modifier flags, the touches and the
// held buttons.
void InputState::set_focus(bool now_focused, double time) {
    focused = now_focused;
    if (now_focused) {
        return;
    }
    // Releases that happen while another window has focus never reach us: forget what is held.
    focus_lost = true;
    held_keys.clear();
    alt = control = shift = super_key = false;
    primary_touch.reset();
    touches.clear();
    cancel_buttons(time, pointer_is_touch);
}

// The drop is placed at the current pointer position and ends any file hover.
void InputState::drop_file(std::string path) {
    file_hover = false;
    gesture = true;
    dropped_files.push_back(DroppedFile{.path = std::move(path), .x = pointer[0], .y = pointer[1]});
}

// Each line counts as -100: dy = 1 subtracts 100 from wheel[1]. Totals add up within a frame, and
// the call made last sets wheel_pixels.
void InputState::wheel_lines(float dx, float dy) {
    wheel[0] += -100.0f * dx;
    wheel[1] += -100.0f * dy;
    wheel_pixels = false;
    wheel_count += 1;
}

// Pixel deltas are divided by the scale factor and sign-flipped: dy = 30 at scale 2 subtracts 15.
void InputState::wheel_pixel_delta(float dx, float dy, float scale_factor) {
    wheel[0] -= dx / scale_factor;
    wheel[1] -= dy / scale_factor;
    wheel_pixels = true;
    wheel_count += 1;
}

// Resets only the per-frame fields; held keys, button bits, the pointer, touches and focus carry
// over to the next frame.
void InputState::clear_frame() {
    dropped_files.clear();
    pressed_keys.clear();
    plain_pressed_keys.clear();
    released_keys.clear();
    repeated_keys.clear();
    events.clear();
    text.clear();
    wheel_count = 0;
    wheel[0] = wheel[1] = 0;
    wheel_pixels = false;
    clicked = false;
    left_pressed = false;
    left_released = false;
    focus_lost = false;
    gesture = false;
}

}  // namespace korvanta
