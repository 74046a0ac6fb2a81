/*
 * Drives InputState through its mouse, touch, focus and file-drop entry points and checks the
 * fields and event list those calls leave behind. Each test makes timestamped calls in order, then
 * inspects per-frame flags such as clicked, left_pressed and left_released alongside lasting state
 * such as buttons, touches and primary_touch. clear_frame() is called between phases, and
 * afterwards the event list and frame flags reflect only the calls that follow it, while held
 * buttons and touches carry over. The kinds() helper reduces the event list to its PointerKind
 * sequence so a whole sequence can be compared at once.
 */
#include <korvanta/input.h>

#include <gtest/gtest.h>

#include <vector>

namespace korvanta {
namespace {

using K = PointerKind;

// Copies only the kind of each queued event, in queue order, so a test can compare the whole
// sequence with one vector literal.
std::vector<PointerKind> kinds(const InputState& in) {
    std::vector<PointerKind> out;
    for (const InputEvent& e : in.events) {
        out.push_back(e.kind);
    }
    return out;
}

// A press and release count as a click when the pointer travelled at most 6 pixels between them,
// measured as straight-line distance: 4.3 on both axes gives about 6.08 and fails, 4.2 gives about
// 5.94 and passes. The same limit applies to a single touch from Started to Ended.
TEST(InputClick, AtMostSixPixelsOfTravel) {
    struct Case {
        float dx, dy;
        bool clicked;
    };
    const Case cases[] = {
        {0, 0, true}, {6.0f, 0, true}, {0, -6.0f, true}, {6.01f, 0, false}, {0, 6.01f, false},
        {4.3f, 4.3f, false},  // 6.08 diagonally
        {4.2f, 4.2f, true},   // 5.94
    };
    for (const auto& [dx, dy, clicked] : cases) {
        InputState mouse;
        mouse.pointer_move(100, 200, 1.0);
        mouse.mouse_button(MouseButton::Left, true, 1.1);
        // The move happens while the button is held, so the travel between press and release is
        // exactly (dx, dy).
        mouse.pointer_move(100 + dx, 200 + dy, 1.2);
        mouse.mouse_button(MouseButton::Left, false, 1.3);
        EXPECT_EQ(mouse.clicked, clicked) << "mouse " << dx << "," << dy;
        // Whether or not it counted as a click, the frame records both the press and the release,
        // and nothing is left held or pending.
        EXPECT_TRUE(mouse.left_pressed && mouse.left_released);
        EXPECT_FALSE(mouse.press_pending || mouse.left_down);

        InputState finger;
        // A touch needs no separate move: Started presses at its own position and Ended releases
        // at the new one.
        finger.touch(100, 200, 1, TouchPhase::Started, 1.0);
        finger.touch(100 + dx, 200 + dy, 1, TouchPhase::Ended, 1.2);
        EXPECT_EQ(finger.clicked, clicked) << "touch " << dx << "," << dy;
    }
}

// Each held mouse button adds its own bit to buttons: Left adds 1 and Middle 4, and Right, Back
// and Forward together fill 2, 8 and 16.
TEST(InputMouse, ButtonsFormTheWebMask) {
    InputState in;
    in.pointer_move(3, 4, 0.25);
    in.mouse_button(MouseButton::Right, true, 0.5);
    in.mouse_button(MouseButton::Middle, true, 0.5);
    in.mouse_button(MouseButton::Back, true, 0.5);
    in.mouse_button(MouseButton::Forward, true, 0.5);
    EXPECT_EQ(in.buttons, 2 | 4 | 8 | 16);
    // Only the left button drives left_pressed, left_down and press_pending; any other button's
    // press still marks the frame as a gesture.
    EXPECT_FALSE(in.left_pressed || in.left_down || in.press_pending);
    EXPECT_TRUE(in.gesture);
    in.mouse_button(MouseButton::Left, true, 0.5);
    EXPECT_EQ(in.buttons, 1 | 2 | 4 | 8 | 16);
    in.mouse_button(MouseButton::Middle, false, 0.75);
    EXPECT_EQ(in.buttons, 1 | 2 | 8 | 16);
    EXPECT_FALSE(in.left_released);
    // Seven events: the first move, five presses and one release.
    ASSERT_EQ(in.events.size(), 7u);
    const InputEvent& e = in.events.back();
    EXPECT_EQ(e.kind, K::Release);
    EXPECT_EQ(e.button, MouseButton::Middle);
    // Button events carry the position of the last move and the time passed to the call, and that
    // time also becomes last_event_time.
    EXPECT_EQ(e.x, 3);
    EXPECT_EQ(e.y, 4);
    EXPECT_EQ(e.time, 0.75);
    EXPECT_FALSE(e.touch);
    EXPECT_EQ(in.last_event_time, 0.75);

    in.pointer_leave(0.9);
    EXPECT_FALSE(in.pointer_inside);
    EXPECT_EQ(in.events.back().kind, K::Leave);
}

// Losing focus while buttons are held emits one Cancel at the pointer's position, drops held keys
// and clears every button bit, and the left button counts as released; the second loss adds
// nothing.
TEST(InputFocus, LossCancelsAHeldButtonOnce) {
    InputState in;
    in.pointer_move(10, 20, 1.0);
    in.mouse_button(MouseButton::Left, true, 1.1);
    in.mouse_button(MouseButton::Right, true, 1.1);
    in.key(Key::character("x"), true, false, "x");
    // Empties the event list but keeps the held buttons and key, so the Cancel checked below is
    // the only event.
    in.clear_frame();

    in.set_focus(false, 1.5);
    in.set_focus(false, 1.6);  // a second loss finds nothing held
    EXPECT_EQ(kinds(in), std::vector<PointerKind>{K::Cancel});
    EXPECT_EQ(in.events[0].time, 1.5);
    EXPECT_EQ(in.events[0].x, 10);
    EXPECT_FALSE(in.events[0].touch);
    EXPECT_TRUE(in.held_keys.empty());
    EXPECT_EQ(in.buttons, 0);
    EXPECT_FALSE(in.left_down || in.press_pending);
    EXPECT_TRUE(in.left_released);

    // The release arrives after focus came back: it still clears its bit and is reported.
    in.clear_frame();
    in.set_focus(true, 2.0);
    // The mask is already zero, yet the late release still yields a Release event and
    // left_released, and it does not count as a click.
    in.mouse_button(MouseButton::Left, false, 2.1);
    EXPECT_EQ(kinds(in), std::vector<PointerKind>{K::Release});
    EXPECT_EQ(in.buttons, 0);
    EXPECT_FALSE(in.clicked);
    EXPECT_TRUE(in.left_released);
}

// Only the first finger down becomes primary and drives the pointer and the left button; the
// second is tracked in touches with its latest position and time but emits no events.
TEST(InputTouch, SecondFingerWaitsForTheFirst) {
    InputState in;
    in.touch(10, 10, 1, TouchPhase::Started, 1.0);
    in.touch(50, 50, 2, TouchPhase::Started, 1.1);
    in.touch(60, 60, 2, TouchPhase::Moved, 1.2);
    EXPECT_EQ(kinds(in), (std::vector<PointerKind>{K::Move, K::Press}));
    EXPECT_EQ(in.events[1].button, MouseButton::Left);
    EXPECT_TRUE(in.events[0].touch && in.events[1].touch);
    EXPECT_EQ(in.primary_touch, 1u);
    ASSERT_EQ(in.touches.size(), 2u);
    EXPECT_EQ(in.touches[1].x, 60);
    EXPECT_EQ(in.touches[1].time, 1.2);
    EXPECT_EQ(in.pointer[0], 10);
    EXPECT_TRUE(in.pointer_is_touch && in.pointer_inside);
    EXPECT_EQ(in.buttons, BUTTON_BIT_LEFT);

    // Ending the primary finger moves the pointer to its last position, releases, leaves and
    // clears primary_touch, while the other finger stays in touches.
    in.touch(12, 12, 1, TouchPhase::Ended, 1.3);
    EXPECT_EQ(kinds(in), (std::vector<PointerKind>{K::Move, K::Press, K::Move, K::Release,
                                                   K::Leave}));
    EXPECT_TRUE(in.clicked);
    EXPECT_FALSE(in.primary_touch.has_value());
    EXPECT_FALSE(in.pointer_inside);
    EXPECT_EQ(in.buttons, 0);
    ASSERT_EQ(in.touches.size(), 1u);
    EXPECT_EQ(in.touches[0].id, 2u);

    // With no primary touch the remaining finger moves the pointer, without a press.
    in.clear_frame();
    in.touch(70, 71, 2, TouchPhase::Moved, 1.4);
    EXPECT_EQ(kinds(in), std::vector<PointerKind>{K::Move});
    EXPECT_EQ(in.pointer[0], 70);
    EXPECT_EQ(in.pointer[1], 71);
    EXPECT_FALSE(in.left_down || in.primary_touch.has_value());

    // Its end gives a release although it never pressed, and no click.
    in.touch(72, 73, 2, TouchPhase::Ended, 1.5);
    // Events pile up since the last clear_frame, so the earlier Move comes first, then the end's
    // own Move, Release and Leave.
    EXPECT_EQ(kinds(in), (std::vector<PointerKind>{K::Move, K::Move, K::Release, K::Leave}));
    EXPECT_TRUE(in.left_released);
    EXPECT_FALSE(in.clicked);
    EXPECT_TRUE(in.touches.empty());

    in.clear_frame();
    // With touches empty, the next finger to start becomes primary and presses as a new click
    // would.
    in.touch(5, 5, 3, TouchPhase::Started, 1.6);
    EXPECT_EQ(in.primary_touch, 3u);
    EXPECT_TRUE(in.left_pressed && in.gesture && in.press_pending);
}

// Cancelling the primary touch gives Cancel then Leave and resets all press state; the coordinates
// passed with the cancel are not used.
TEST(InputTouch, CancelledTouchCancelsThePress) {
    InputState in;
    in.touch(30, 40, 4, TouchPhase::Started, 2.0);
    in.touch(31, 41, 4, TouchPhase::Moved, 2.1);
    in.clear_frame();
    in.touch(99, 99, 4, TouchPhase::Cancelled, 2.2);
    EXPECT_EQ(kinds(in), (std::vector<PointerKind>{K::Cancel, K::Leave}));
    // The pointer stays where the touch was last seen.
    EXPECT_EQ(in.events[0].x, 31);
    EXPECT_TRUE(in.events[0].touch && in.events[1].touch);
    EXPECT_EQ(in.buttons, 0);
    EXPECT_FALSE(in.left_down || in.press_pending || in.pointer_inside || in.clicked);
    EXPECT_TRUE(in.left_released);
    EXPECT_TRUE(in.touches.empty());
    EXPECT_FALSE(in.primary_touch.has_value());

    // Without anything held a cancel only leaves; the flag follows the pointer's source.
    in.clear_frame();
    in.pointer_move(1, 1, 3.0);
    in.touch(1, 1, 5, TouchPhase::Cancelled, 3.1);
    EXPECT_EQ(kinds(in), (std::vector<PointerKind>{K::Move, K::Leave}));
    EXPECT_FALSE(in.events[1].touch);
    // No button was down, so nothing is reported as released.
    EXPECT_FALSE(in.left_released);
}

// Focus loss with two fingers down emits a touch-marked Cancel and forgets both touches and the
// primary, so id 2, secondary before, starts afresh as primary.
TEST(InputTouch, FocusLossForgetsTouches) {
    InputState in;
    in.touch(1, 2, 1, TouchPhase::Started, 1.0);
    in.touch(3, 4, 2, TouchPhase::Started, 1.0);
    in.set_focus(false, 1.5);
    EXPECT_TRUE(in.touches.empty());
    EXPECT_FALSE(in.primary_touch.has_value());
    EXPECT_EQ(in.events.back().kind, K::Cancel);
    EXPECT_TRUE(in.events.back().touch);
    // Another finger now becomes the primary one.
    in.touch(5, 6, 2, TouchPhase::Started, 2.0);
    EXPECT_EQ(in.primary_touch, 2u);
}

// Dropping a file records the path with the current pointer position, ends file_hover and marks a
// gesture; the path is kept verbatim, space included.
TEST(InputDrop, DropEndsTheHoverAndIsAGesture) {
    InputState in;
    in.pointer_move(40, 50, 1.0);
    in.file_hover = true;
    in.drop_file("/home/u/clip one.mp4");
    EXPECT_FALSE(in.file_hover);
    EXPECT_TRUE(in.gesture);
    ASSERT_EQ(in.dropped_files.size(), 1u);
    EXPECT_EQ(in.dropped_files[0].path, "/home/u/clip one.mp4");
    EXPECT_EQ(in.dropped_files[0].x, 40);
    EXPECT_EQ(in.dropped_files[0].y, 50);
}

}  // namespace
}  // namespace korvanta
