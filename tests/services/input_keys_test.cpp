/*
 * Tests the keyboard, focus, frame and wheel handling of InputState, together with the helpers
 * key_name and is_typed_text. InputState::key takes the key, whether it went down, whether it is a
 * repeat, and the text it produced. It sorts the event into per-frame lists (pressed, repeated,
 * released, text) and keeps held_keys across frames. clear_frame empties the per-frame fields
 * while keeping what is still held, and set_focus(false, ...) also drops held keys and modifiers.
 */
#include <korvanta/input.h>

#include <gtest/gtest.h>

#include <string>

namespace korvanta {
namespace {

Key ch(std::string_view s) { return Key::character(s); }

TEST(KeyName, WebNamesOfNamedAndCharacterKeys) {
    struct Case {
        Key key;
        std::optional<std::string_view> name;
    };
    // Names follow the web key names: Super is "Meta" and Space is a single space. Keys without a
    // web name, dead keys, unidentified keys and raw values cast to NamedKey all give nullopt, and
    // character keys give their text with case kept.
    const Case cases[] = {
        {Key::named_key(NamedKey::Super), "Meta"},
        {Key::named_key(NamedKey::Space), " "},
        {Key::named_key(NamedKey::Insert), std::nullopt},
        {Key::named_key(NamedKey::CapsLock), std::nullopt},
        {Key::named_key(NamedKey::F12), "F12"},
        {Key::named_key(NamedKey::F13), std::nullopt},
        {Key::named_key(NamedKey::PageDown), "PageDown"},
        {Key::named_key(static_cast<NamedKey>(283)), std::nullopt},
        {Key::named_key(static_cast<NamedKey>(60000)), std::nullopt},
        {ch("q"), "q"},
        {ch("Q"), "Q"},
        {Key::dead(U'^'), std::nullopt},
        {Key::unidentified(42), std::nullopt},
    };
    for (const auto& [key, name] : cases) {
        EXPECT_EQ(key_name(key), name) << static_cast<int>(key.named) << " " << key.text;
    }
}

TEST(TypedText, DropsTextsWithControlCharactersWhole) {
    struct Case {
        const char* text;
        bool typed;
    };
    // A text is accepted whole or dropped whole: any C0 control, DEL or C1 control, or any
    // malformed UTF-8 (truncated, overlong or surrogate), rejects all of it.
    const Case cases[] = {
        {"a", true},
        {" ", true},
        {"\xC3\xA9", true},          // U+00E9
        {"\xC2\xA0", true},          // U+00A0, just past the C1 controls
        {"\xF0\x9F\x8E\xB5", true},  // U+1F3B5
        {"\r", false},               // Enter
        {"\t", false},
        {"\x08", false},      // Backspace
        {"\x1B", false},      // Escape
        {"ab\ncd", false},    // a composed text with a control inside
        {"\x7F", false},      // Delete
        {"\xC2\x85", false},  // U+0085, a C1 control
        {"\xC2\x9F", false},
        {"\xFF", false},          // not UTF-8
        {"\xC3", false},          // cut short
        {"\xC0\xA0", false},      // overlong space
        {"\xED\xA0\x80", false},  // a surrogate
    };
    for (const auto& [text, typed] : cases) {
        EXPECT_EQ(is_typed_text(text), typed) << text;
        InputState in;
        // The key text is appended to in.text only when is_typed_text accepts it, so the two
        // checks must agree.
        in.key(ch("x"), true, false, std::string_view(text));
        EXPECT_EQ(in.text, typed ? std::string(text) : std::string()) << text;
    }
}

TEST(InputKeys, RepeatsTypeTextButPressOnce) {
    // A press followed by two repeats: the key is pressed and held once, repeated twice, and its
    // text is typed three times.
    InputState in;
    in.key(ch("a"), true, false, "a");
    in.key(ch("a"), true, true, "a");
    in.key(ch("a"), true, true, "a");
    EXPECT_EQ(in.pressed_keys, std::vector<Key>{ch("a")});
    EXPECT_EQ(in.repeated_keys, (std::vector<Key>{ch("a"), ch("a")}));
    EXPECT_EQ(in.held_keys, std::vector<Key>{ch("a")});
    EXPECT_EQ(in.text, "aaa");
    EXPECT_TRUE(in.gesture);

    // Enter's "\r" is a control, so the text stays "aaa".
    in.key(Key::named_key(NamedKey::Enter), true, false, "\r");
    EXPECT_EQ(in.text, "aaa");
    in.key(ch("a"), false, false, std::nullopt);
    EXPECT_EQ(in.released_keys, std::vector<Key>{ch("a")});
    EXPECT_EQ(in.held_keys, std::vector<Key>{Key::named_key(NamedKey::Enter)});
}

TEST(InputKeys, RepeatAloneIsNoGesture) {
    InputState in;
    // A repeat with no press before it adds no held or pressed key and does not count as a user
    // gesture.
    in.key(ch("a"), true, true, "a");
    EXPECT_FALSE(in.gesture);
    EXPECT_TRUE(in.held_keys.empty());
    EXPECT_TRUE(in.pressed_keys.empty());
}

TEST(InputKeys, HeldKeysHoldEachKeyOnce) {
    InputState in;
    // A release lost to another window, then the key pressed again.
    in.key(ch("z"), true, false, "z");
    // A second press without a release adds another pressed entry but does not hold the key twice.
    in.key(ch("z"), true, false, "z");
    EXPECT_EQ(in.held_keys.size(), 1u);
    EXPECT_EQ(in.pressed_keys.size(), 2u);
}

TEST(InputKeys, ReleaseMatchesByNameIgnoringLetterCase) {
    InputState in;
    in.key(Key::named_key(NamedKey::Shift), true, false, std::nullopt);
    in.key(ch("A"), true, false, "A");
    in.key(ch("b"), true, false, "b");
    in.key(Key::unidentified(7), true, false, std::nullopt);
    in.key(Key::unidentified(8), true, false, std::nullopt);
    in.key(Key::dead(U'`'), true, false, std::nullopt);

    // Releasing "a" removes the held "A" because character names match regardless of case.
    in.key(ch("a"), false, false, std::nullopt);  // Shift went up first
    EXPECT_EQ(in.held_keys, (std::vector<Key>{Key::named_key(NamedKey::Shift), ch("b"),
                                              Key::unidentified(7), Key::unidentified(8),
                                              Key::dead(U'`')}));
    // Keys without a name match only an equal key.
    in.key(Key::unidentified(8), false, false, std::nullopt);
    // Unidentified keys match by their code and dead keys by their character, so releasing ~
    // leaves the held ` in place.
    in.key(Key::dead(U'~'), false, false, std::nullopt);
    EXPECT_EQ(in.held_keys, (std::vector<Key>{Key::named_key(NamedKey::Shift), ch("b"),
                                              Key::unidentified(7), Key::dead(U'`')}));
    in.key(Key::named_key(NamedKey::Shift), false, false, std::nullopt);
    in.key(Key::dead(U'`'), false, false, std::nullopt);
    EXPECT_EQ(in.held_keys, (std::vector<Key>{ch("b"), Key::unidentified(7)}));
    // Every release is recorded, including the ~ release that matched no held key: a, 8, ~, Shift
    // and `.
    EXPECT_EQ(in.released_keys.size(), 5u);
}

TEST(InputFocus, LossForgetsHeldKeysAndModifiers) {
    InputState in;
    in.key(ch("w"), true, false, "w");
    in.alt = in.control = in.shift = in.super_key = true;
    // The time argument is the event time; losing focus clears held keys and all four modifier
    // flags.
    in.set_focus(false, 2.0);
    EXPECT_FALSE(in.focused);
    EXPECT_TRUE(in.focus_lost);
    EXPECT_TRUE(in.held_keys.empty());
    EXPECT_FALSE(in.alt || in.control || in.shift || in.super_key);
    // Nothing was held down, so there is nothing to cancel.
    EXPECT_TRUE(in.events.empty());
    EXPECT_FALSE(in.left_released);

    in.clear_frame();
    in.set_focus(true, 3.0);
    EXPECT_TRUE(in.focused);
    EXPECT_FALSE(in.focus_lost);
}

TEST(InputFrame, ClearingKeepsWhatIsHeld) {
    InputState in;
    in.set_focus(false, 0.1);
    in.set_focus(true, 0.2);
    // Each kind of input is fed once, then clear_frame runs, to split the per-frame fields from
    // the held ones.
    in.pointer_move(5, 6, 0.5);
    in.mouse_button(MouseButton::Left, true, 0.6);
    in.key(ch("k"), true, false, "k");
    in.key(ch("k"), true, true, "k");
    in.key(ch("j"), false, false, std::nullopt);
    in.touch(1, 2, 9, TouchPhase::Started, 1.0);
    in.wheel_lines(0, -1);
    in.drop_file("/tmp/x.png");
    in.clear_frame();

    EXPECT_TRUE(in.dropped_files.empty());
    EXPECT_TRUE(in.pressed_keys.empty());
    EXPECT_TRUE(in.released_keys.empty());
    EXPECT_TRUE(in.repeated_keys.empty());
    EXPECT_TRUE(in.events.empty());
    EXPECT_TRUE(in.text.empty());
    EXPECT_EQ(in.wheel_count, 0u);
    EXPECT_EQ(in.wheel[0], 0);
    EXPECT_EQ(in.wheel[1], 0);
    EXPECT_FALSE(in.wheel_pixels || in.clicked || in.left_pressed || in.left_released ||
                 in.focus_lost || in.gesture);
    // Held state survives the frame.
    EXPECT_TRUE(in.left_down);
    EXPECT_TRUE(in.press_pending);
    EXPECT_EQ(in.buttons, BUTTON_BIT_LEFT);
    // The touch at (1, 2) came after the pointer move to (5, 6), so it set the pointer.
    EXPECT_EQ(in.pointer[0], 1);  // where the touch moved it
    EXPECT_EQ(in.pointer[1], 2);
    EXPECT_EQ(in.touches.size(), 1u);
    EXPECT_EQ(in.primary_touch, 9u);
    EXPECT_EQ(in.held_keys, std::vector<Key>{ch("k")});
    // The last event time is that of the latest timed call, the touch at 1.0; the wheel and file
    // drop carry no time.
    EXPECT_EQ(in.last_event_time, 1.0);
}

TEST(InputWheel, LinesAndPixelsInLogicalPixels) {
    InputState in;
    // One line is 100 logical pixels and the sign is flipped, so -1 line down gives +100.
    in.wheel_lines(0, -1);  // one notch down
    EXPECT_EQ(in.wheel[1], 100);
    EXPECT_FALSE(in.wheel_pixels);
    in.wheel_pixel_delta(0, 120, 2);
    // Pixel deltas are divided by the scale factor, negated and added to the total: 100 minus
    // 120/2 gives 40.
    EXPECT_EQ(in.wheel[1], 40);
    EXPECT_TRUE(in.wheel_pixels);
    in.wheel_lines(0.5f, 0);
    // Fractional lines are allowed: 0.5 line along x gives -50. The pixels flag follows the latest
    // wheel call, and wheel_count counts each call.
    EXPECT_EQ(in.wheel[0], -50);
    EXPECT_FALSE(in.wheel_pixels);
    EXPECT_EQ(in.wheel_count, 3u);
}

}  // namespace
}  // namespace korvanta
