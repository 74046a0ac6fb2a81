// Pointer, keys, wheel and scrolling as scripts of input frames.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace quorvanel {
namespace {

using testing::Harness;
using korvanta::NamedKey;

constexpr float CX = 720, CY = 450;  // the centre of the 1440 x 900 test window

// The camera and the tower settle on the front cartridge.
void settle(Harness& h) { h.frames(120); }

// Each case presses at the centre, moves dx pixels sideways and releases 0.1 s later, all before
// one update. Up to 5 pixels is a click, from 6 a fling.
TEST(PointerRelease, ClickAtFivePixelsFlingAtSix) {
    struct Case {
        float dx;
        bool click;
    } cases[] = {{0, true}, {5, true}, {-5, true}, {6, false}, {-6, false}, {40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        Harness h;
        settle(h);
        h.press(CX, CY);
        h.input.pointer_move(CX + c.dx, CY, h.time + 0.05);
        h.release(CX + c.dx, CY, h.time + 0.1);
        // Press, move and release are all handled by this single update.
        h.frame();
        if (c.click) {
            // The release point is over the front cartridge: it is activated.
            ASSERT_EQ(h.opener.urls.size(), 1u);
            EXPECT_EQ(h.opener.urls[0], "https://korva.io/work/tidal-atlas/");
        } else {
            EXPECT_TRUE(h.opener.urls.empty());
            // A fling lands on a whole disc.
            EXPECT_EQ(h.app->scroll.target, std::round(h.app->scroll.target));
        }
        EXPECT_FALSE(h.app->drag.dragging);
    }
}

// The drag state is set by hand and only the release goes through handle_pointer_events. The
// expected targets fit a fling of velocity × 0.2, capped at ±3 discs, added to the target and
// rounded.
TEST(PointerRelease, FlingVelocityIsLimitedToThreeDiscs) {
    struct Case {
        double velocity, target, expected;
    } cases[] = {
        {100, 0.3, 3},     // 0.3 + 3 = 3.3
        {-100, 0.3, -3},   // 0.3 - 3 = -2.7
        {-0.5, 0.3, 0},    // 0.3 - 0.1 = 0.2
        {14, 0.3, 3},      // 0.3 + 2.8 = 3.1
        {12.5, 0.0, 3},    // 2.5 rounds away from zero
        {-12.5, 0.0, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        Harness h;
        // max_distance 10 is past the 5-pixel click range, so the release is handled as a fling.
        h.app->drag = Drag{.dragging = true, .velocity = c.velocity, .max_distance = 10};
        h.app->scroll.target = c.target;
        h.input.mouse_button(korvanta::MouseButton::Left, false, 0);
        handle_pointer_events(*h.app, h.input, h.services, h.requests);
        EXPECT_EQ(h.app->scroll.target, c.expected);
        // Every fling case leaves since_input at exactly 0.25, whatever its velocity.
        EXPECT_EQ(h.app->scroll.since_input, 0.25);
    }
}

TEST(PointerRelease, ACancelEndsTheDragWithoutAClick) {
    Harness h;
    settle(h);
    h.press(CX, CY);
    h.input.set_focus(false, h.time);  // cancels the held button
    h.frame();
    EXPECT_FALSE(h.app->drag.dragging);
    EXPECT_TRUE(h.opener.urls.empty());
}

// A 900-pixel move to the right, the full window height, moves the target to -2.6. The drag
// records 900 as its largest distance and asks for the Grab cursor.
TEST(PointerDrag, AFullHeightDragMovesTwoPointSixDiscs) {
    Harness h;
    h.press(100, 0);
    h.input.pointer_move(1000, 0, 0.5);
    handle_pointer_events(*h.app, h.input, h.services, h.requests);
    EXPECT_NEAR(h.app->scroll.target, -2.6, 1e-6);
    EXPECT_EQ(h.app->drag.max_distance, 900.0f);
    EXPECT_EQ(h.requests.cursor, korvanta::CursorCode::Grab);
}

// A 100 x 100 chrome square sits over the centre. The first press and release there opens nothing.
// The second press moves 300 pixels and must leave the target at 0.
TEST(PointerDrag, APressOnTheChromeNeverDragsFlingsOrClicks) {
    Harness h;
    settle(h);
    h.chrome.left = CX - 50;
    h.chrome.top = CY - 50;
    h.chrome.width = h.chrome.height = 100;
    h.press(CX, CY);
    h.release(CX, CY, h.time);
    h.frame();
    EXPECT_FALSE(h.app->drag.dragging);
    EXPECT_TRUE(h.opener.urls.empty());
    // The button was released by the previous release, so this is a fresh press on the chrome.
    h.press(CX, CY);
    h.input.pointer_move(CX + 300, CY, h.time + 0.1);
    h.release(CX + 300, CY, h.time + 0.1);
    h.frame();
    EXPECT_EQ(h.app->scroll.target, 0.0);
}

// After settling, cartridge 0 is under the centre. Moving to (2, 2) clears the hover, and the
// cursor goes back to Grab.
TEST(Hover, OverACartridgeAsksForThePointingHand) {
    Harness h;
    settle(h);
    h.input.pointer_move(CX, CY, h.time);
    h.frame();
    EXPECT_EQ(h.app->hovered, std::optional<std::size_t>(0));
    EXPECT_EQ(h.requests.cursor, korvanta::CursorCode::Pointer);
    h.input.pointer_move(2, 2, h.time);
    h.frame();
    EXPECT_FALSE(h.app->hovered);
    EXPECT_EQ(h.requests.cursor, korvanta::CursorCode::Grab);
}

// One frame of the sound-switch script and the state after it.
struct SoundStep {
    const char* what;
    const char* key = nullptr;  // a character key pressed this frame
    bool control = false;
    bool left_press = false;
    bool press_on_button = false;  // the pointer is over the sound button
    bool button = false;           // the chrome activated the sound button
    bool on;
    bool off_by_user;
    int plays;
    int pauses;
};

// A single Harness runs the whole script, so the sound state and the fake's counts carry over from
// step to step. The chrome is a 20 x 20 sound button at (10, 10).
void run_sound_script(std::initializer_list<SoundStep> steps, bool headless = false) {
    Harness h;
    h.app->headless = headless;
    h.chrome.left = 10;
    h.chrome.top = 10;
    h.chrome.width = h.chrome.height = 20;
    h.chrome.id = SOUND_BUTTON_ID;
    for (const SoundStep& s : steps) {
        SCOPED_TRACE(s.what);
        h.input.control = s.control;
        if (s.key) {
            h.key(s.key);
        }
        if (s.left_press) {
            // 15 falls inside the button's span of 10 up to 30; 700 falls outside it.
            const float at = s.press_on_button ? 15.0f : 700.0f;
            h.press(at, at);
        }
        // Set or cleared on every step, so the chrome reports an activation only in the steps that
        // ask for one.
        h.chrome.activation = s.button ? std::optional<std::uint32_t>(SOUND_BUTTON_ID) : std::nullopt;
        h.frame();
        EXPECT_EQ(h.app->sound_on, s.on);
        EXPECT_EQ(h.app->sound_off_by_user, s.off_by_user);
        EXPECT_EQ(h.sound.plays, s.plays);
        EXPECT_EQ(h.sound.pauses, s.pauses);
        // Releases the button after the frame, so the next left_press is a new press. The release
        // itself is handled by the next step's frame.
        h.input.mouse_button(korvanta::MouseButton::Left, false, h.time);
    }
}

// Neither Ctrl+M nor Ctrl+A starts or toggles the sound. A pointer press held with Ctrl is a start
// gesture, and a second press changes nothing.
TEST(SoundSwitch, CtrlMDoesNotToggleButAPressWithCtrlStarts) {
    run_sound_script({
        {.what = "Ctrl+M", .key = "m", .control = true, .on = false, .off_by_user = false, .plays = 0, .pauses = 0},
        {.what = "Ctrl+A is no start gesture", .key = "a", .control = true, .on = false, .off_by_user = false, .plays = 0, .pauses = 0},
        {.what = "press with Ctrl", .control = true, .left_press = true, .on = true, .off_by_user = false, .plays = 1, .pauses = 0},
        {.what = "another press", .left_press = true, .on = true, .off_by_user = false, .plays = 1, .pauses = 0},
    });
}

// A whole Ctrl+key within one frame, as the window loop delivers it: each key event sets the
// modifier flags first, so Control is already released when the update runs.
TEST(SoundSwitch, ACtrlChordReleasedBeforeTheUpdateStillCarriesCtrl) {
    // Each key is pressed and released with Control set, and Control is released before the update
    // runs. Neither a sound toggle nor a fullscreen request may follow.
    const korvanta::Key ctrl = korvanta::Key::named_key(NamedKey::Control);
    for (const char* key : {"m", "M", "f", "F", "a"}) {
        SCOPED_TRACE(key);
        Harness h;
        h.input.control = true;
        h.input.key(ctrl, true, false, std::nullopt);
        h.input.key(korvanta::Key::character(key), true, false, std::nullopt);
        h.input.key(korvanta::Key::character(key), false, false, std::nullopt);
        h.input.control = false;
        h.input.key(ctrl, false, false, std::nullopt);
        h.frame();
        EXPECT_FALSE(h.app->sound_on) << "neither a toggle nor a start gesture";
        EXPECT_EQ(h.sound.plays, 0);
        EXPECT_EQ(h.sound.pauses, 0);
        EXPECT_FALSE(h.requests.fullscreen);
    }
    // A plain key in the same frame as a chord still counts.
    Harness h;
    h.input.control = true;
    h.input.key(korvanta::Key::character("f"), true, false, std::nullopt);
    h.input.control = false;
    h.key("x");
    h.frame();
    EXPECT_TRUE(h.app->sound_on);
    EXPECT_FALSE(h.requests.fullscreen);
}

// Once m turns the sound off, neither a click nor another key starts it again. Only M switches it
// back on, and the button turns it off again as the user.
TEST(SoundSwitch, OffByTheUserStaysOffUntilSwitchedOn) {
    run_sound_script({
        {.what = "first key", .key = "x", .on = true, .off_by_user = false, .plays = 1, .pauses = 0},
        {.what = "m", .key = "m", .on = false, .off_by_user = true, .plays = 1, .pauses = 1},
        {.what = "click", .left_press = true, .on = false, .off_by_user = true, .plays = 1, .pauses = 1},
        {.what = "key", .key = "a", .on = false, .off_by_user = true, .plays = 1, .pauses = 1},
        {.what = "M", .key = "M", .on = true, .off_by_user = false, .plays = 2, .pauses = 1},
        {.what = "button", .button = true, .on = false, .off_by_user = true, .plays = 2, .pauses = 2},
    });
}

// A press on the sound button is no start gesture by itself. The chrome's activation in the next
// frame starts the sound, and m then switches it off as the user.
TEST(SoundSwitch, APressOnTheSoundButtonStartsOnlyByItsActivation) {
    run_sound_script({
        {.what = "press on the button", .left_press = true, .press_on_button = true, .on = false, .off_by_user = false, .plays = 0, .pauses = 0},
        {.what = "activation at the release", .button = true, .on = true, .off_by_user = false, .plays = 1, .pauses = 0},
        {.what = "the m key alone is no start", .key = "m", .on = false, .off_by_user = true, .plays = 1, .pauses = 1},
    });
}

// In headless mode the click starts nothing, but m switches the sound on from its initial off
// state.
TEST(SoundSwitch, HeadlessGesturesNeverStartButTheKeyToggles) {
    run_sound_script(
        {
            {.what = "click", .left_press = true, .on = false, .off_by_user = false, .plays = 0, .pauses = 0},
            {.what = "m", .key = "m", .on = true, .off_by_user = false, .plays = 1, .pauses = 0},
        },
        true);
}

// f asks for the opposite of the current fullscreen flag: true while windowed, false while
// fullscreen. With Alt held, no request is made.
TEST(Keys, FullscreenAsksForTheOtherStateWithoutModifiers) {
    Harness h;
    h.key("f");
    h.frame();
    EXPECT_EQ(h.requests.fullscreen, std::optional<bool>(true));
    h.requests.fullscreen.reset();
    h.fullscreen = true;
    h.key("F");
    h.frame();
    EXPECT_EQ(h.requests.fullscreen, std::optional<bool>(false));
    h.requests.fullscreen.reset();
    h.input.alt = true;
    h.key("f");
    h.frame();
    EXPECT_FALSE(h.requests.fullscreen);
}

// Each case starts with target 0.4 and idle 3. An arrow moves one disc from the rounded target, 0
// + 1 or 0 - 1. With Up then Down in one frame, the later key decides. idle is reset to 0.
TEST(Keys, ArrowsMoveOneDiscAndNextWins) {
    struct Case {
        std::vector<NamedKey> keys;
        bool control;
        double expected;
    } cases[] = {
        {{NamedKey::ArrowDown}, false, 1},
        {{NamedKey::ArrowRight}, false, 1},
        {{NamedKey::ArrowUp}, false, -1},
        {{NamedKey::ArrowLeft}, false, -1},
        {{NamedKey::ArrowUp, NamedKey::ArrowDown}, false, 1},
        {{NamedKey::ArrowDown}, true, 1},  // Ctrl+ArrowDown still scrolls
    };
    for (const Case& c : cases) {
        Harness h;
        h.app->scroll.target = 0.4;
        h.app->scroll.idle = 3;
        h.input.control = c.control;
        for (NamedKey k : c.keys) {
            h.named(k);
        }
        // Calls handle_keys directly with dt 0, so the scroll does not integrate this frame.
        handle_keys(*h.app, FrameInput{h.input, 0, false}, h.services, h.requests);
        EXPECT_EQ(h.app->scroll.target, c.expected);
        EXPECT_EQ(h.app->scroll.idle, 0);
    }
}

// Three Enter frames. The chrome activates the sound button, then a focused link takes the key,
// and only the third Enter, with neither, opens the front cartridge.
TEST(Keys, EnterActivatesTheFrontCartridgeUnlessTheChromeTookIt) {
    Harness h;
    settle(h);
    h.named(NamedKey::Enter);
    h.chrome.activation = SOUND_BUTTON_ID;  // the focused sound button activated by this Enter
    h.frame();
    EXPECT_TRUE(h.opener.urls.empty());
    h.chrome.activation.reset();
    h.chrome.focus = true;  // a focused link, which the chrome opens itself
    h.named(NamedKey::Enter);
    h.frame();
    EXPECT_TRUE(h.opener.urls.empty());
    h.chrome.focus = false;
    h.named(NamedKey::Enter);
    h.frame();
    ASSERT_EQ(h.opener.urls.size(), 1u);
    EXPECT_EQ(h.opener.urls[0], "https://korva.io/work/tidal-atlas/");
}

// Each case starts from target 0. A delta of 100 scrolls 0.4 discs. With (-250, 100) the
// horizontal axis has the larger magnitude and gives -1.0. A NaN or infinite delta leaves the
// target at 0.
TEST(Wheel, TheLargerAxisScrollsAndABrokenDeltaIsIgnored) {
    struct Case {
        float dx, dy;
        double expected;
    } cases[] = {
        {0, 100, 0.4},
        {-250, 100, -1.0},
        {100, -100, 0.4},  // equal: the horizontal one
        {0, std::numeric_limits<float>::quiet_NaN(), 0},
        {0, std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        Harness h;
        h.input.wheel_count = 1;
        h.input.wheel[0] = c.dx;
        h.input.wheel[1] = c.dy;
        handle_wheel(*h.app, h.input);
        EXPECT_NEAR(h.app->scroll.target, c.expected, 1e-6);
        EXPECT_TRUE(std::isfinite(h.app->scroll.target));
    }
}

// Eight steps of 0.03125 s reach exactly 0.25 s and leave the target at 0.4. The ninth eases it
// toward 0 by the factor exp(-6 × 0.03125).
TEST(ScrollIntegration, SnapsOnlyAfterAQuarterSecond) {
    Harness h;
    h.app->scroll.target = 0.4;
    const float dt = 0.03125f;  // eight steps make exactly 0.25 s
    for (int i = 0; i < 8; ++i) {
        integrate_scroll(*h.app, dt);
    }
    EXPECT_EQ(h.app->scroll.target, 0.4);
    integrate_scroll(*h.app, dt);
    EXPECT_NEAR(h.app->scroll.target, 0.4 * std::exp(-6.0 * 0.03125), 1e-12);
}

// 288 idle steps reach exactly 9 s without any move. The 289th moves the target to the next disc
// and resets idle.
TEST(ScrollIntegration, AdvancesOneDiscAfterNineIdleSeconds) {
    Harness h;
    const double dt = 0.03125;  // 288 steps are exactly 9 s
    for (int i = 0; i < 288; ++i) {
        integrate_scroll(*h.app, dt);
    }
    EXPECT_EQ(h.app->scroll.target, 0.0);
    integrate_scroll(*h.app, dt);
    EXPECT_EQ(h.app->scroll.target, 1.0);
    EXPECT_EQ(h.app->scroll.idle, 0.0);

    // Not while the pointer rests on a cartridge.
    Harness hovering;
    // With a cartridge hovered, 400 steps (12.5 s) leave the target where it was.
    hovering.app->hovered = 0;
    for (int i = 0; i < 400; ++i) {
        integrate_scroll(*hovering.app, dt);
    }
    EXPECT_EQ(hovering.app->scroll.target, 0.0);
}

// A zero step moves neither the position nor the smoothed pointer. frame_step caps 0.3 at 0.05,
// after which the position eases at rate 5 and the pointer at rate 4.
TEST(ScrollIntegration, EasesWithTheCappedStepAndNotAtZero) {
    Harness h;
    h.app->scroll.target = 1.0;
    h.app->scroll.pointer_ndc = {1.0, -1.0};
    integrate_scroll(*h.app, 0);
    EXPECT_EQ(h.app->scroll.position, 0.0);
    EXPECT_EQ(h.app->scroll.smoothed_pointer, glm::dvec2(0.0));
    EXPECT_EQ(frame_step(0.3f), 0.05);
    EXPECT_EQ(frame_step(0.02f), static_cast<double>(0.02f));
    integrate_scroll(*h.app, frame_step(0.3f));
    EXPECT_NEAR(h.app->scroll.position, 1.0 - std::exp(-5.0 * 0.05), 1e-12);
    EXPECT_NEAR(h.app->scroll.smoothed_pointer.x, 1.0 - std::exp(-4.0 * 0.05), 1e-12);
}

// Position 0.2 with front slot 0: selecting disc 23 moves the target to -1, one disc backwards,
// and opens no url.
TEST(ScrollIntegration, SelectingABackCartridgeTakesTheShortWay) {
    Harness h;
    h.app->scroll.position = 0.2;
    h.app->tower.front_slot = 0;
    select_disc(*h.app, 23, h.services);
    EXPECT_NEAR(h.app->scroll.target, -1.0, 1e-12);
    EXPECT_TRUE(h.opener.urls.empty());
}

}  // namespace
}  // namespace quorvanel
