#include <korvanta/window/sdl_window.h>
#include <korvanta/window/window_runner.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "../quorvanel/app_fixture.h"

#include <SDL_syswm.h>
#include <X11/extensions/XInput2.h>
// X11 defines these as macros.
#undef CursorShape
#undef None

namespace korvanta {
namespace {

using K = WindowEvent::Kind;
constexpr std::uint32_t WINDOW = 7;

class EventMapping : public ::testing::Test {
protected:
    // Only the event queue: no display is needed to translate events.
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void SetUp() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

    static SDL_Event key(Uint32 type, SDL_Keycode code, Uint16 mod = 0, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = WINDOW;
        e.key.keysym.sym = code;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        return e;
    }

    static void queue_text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = WINDOW;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        SDL_PushEvent(&e);
    }
};

TEST_F(EventMapping, KeysBecomeWebStyleKeysWithTheirText) {
    queue_text("M");
    auto events = translate_event(key(SDL_KEYDOWN, SDLK_m, KMOD_LSHIFT), 1, WINDOW);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, K::Modifiers);
    EXPECT_TRUE(events[0].shift);
    EXPECT_FALSE(events[0].alt || events[0].control || events[0].super_key);
    EXPECT_EQ(events[1].kind, K::Keyboard);
    EXPECT_TRUE(events[1].flag);
    EXPECT_EQ(events[1].key, Key::character("M"));
    EXPECT_EQ(events[1].text, "M");

    // The release has no text: the key is the code's own character.
    events = translate_event(key(SDL_KEYUP, SDLK_m), 1, WINDOW);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[1].flag);
    EXPECT_EQ(events[1].key, Key::character("m"));
    EXPECT_FALSE(events[1].text);

    const struct {
        SDL_Keycode code;
        Key key;
    } named[] = {
        {SDLK_ESCAPE, Key::named_key(NamedKey::Escape)},
        {SDLK_SPACE, Key::named_key(NamedKey::Space)},
        {SDLK_RETURN, Key::named_key(NamedKey::Enter)},
        {SDLK_LEFT, Key::named_key(NamedKey::ArrowLeft)},
        {SDLK_F5, Key::named_key(NamedKey::F5)},
        {SDLK_F13, Key::named_key(NamedKey::F13)},
        {SDLK_RGUI, Key::named_key(NamedKey::Super)},
        {SDLK_VOLUMEUP, Key::unidentified(0)},
    };
    for (const auto& c : named) {
        events = translate_event(key(SDL_KEYDOWN, c.code), 1, WINDOW);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].key, c.key) << c.code;
    }
    events = translate_event(key(SDL_KEYDOWN, SDLK_a, 0, 1), 1, WINDOW);
    EXPECT_TRUE(events[1].repeat);
}

// One scripted batch as SDL would queue it, translated in order and routed into an input state.
struct Routed {
    std::vector<WindowEvent> keys;
    InputState input;
};

Routed route_batch(const std::vector<SDL_Event>& batch) {
    for (SDL_Event e : batch) {
        SDL_PushEvent(&e);
    }
    Routed r;
    SDL_Event e;
    while (SDL_PollEvent(&e) == 1) {
        for (const WindowEvent& w : translate_event(e, 1, WINDOW)) {
            if (w.kind == K::Keyboard) {
                r.keys.push_back(w);
            }
            route_input(w, 1, 1.0, r.input);
        }
    }
    return r;
}

SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = WINDOW;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

TEST_F(EventMapping, EachPressTakesOnlyTheTextRightAfterIt) {
    const Key enter = Key::named_key(NamedKey::Enter);
    const Key shift = Key::named_key(NamedKey::Shift);
    const struct Case {
        const char* name;
        std::vector<SDL_Event> batch;
        std::vector<std::pair<Key, std::optional<std::string>>> keys;  // key events in order
        std::string text;
        std::vector<Key> held;
    } cases[] = {
        {"Enter then a",
         {key(SDL_KEYDOWN, SDLK_RETURN), key(SDL_KEYDOWN, SDLK_a), text_event("a")},
         {{enter, std::nullopt}, {Key::character("a"), "a"}},
         "a",
         {enter, Key::character("a")}},
        {"Shift then a",
         {key(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT), key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT),
          text_event("A")},
         {{shift, std::nullopt}, {Key::character("A"), "A"}},
         "A",
         {shift, Key::character("A")}},
        // Control keeps SDL from typing anything: the letter still follows Shift and Caps Lock.
        {"Control Shift a, no text",
         {key(SDL_KEYDOWN, SDLK_a, KMOD_LCTRL | KMOD_LSHIFT)},
         {{Key::character("A"), std::nullopt}},
         "",
         {Key::character("A")}},
        {"Caps Lock and Shift a, no text",
         {key(SDL_KEYDOWN, SDLK_a, KMOD_CAPS | KMOD_RSHIFT)},
         {{Key::character("a"), std::nullopt}},
         "",
         {Key::character("a")}},
        {"an input method's commit alone",
         {text_event("\xc3\xa9")},
         {},
         "",
         {}},
        {"a commit after a finished key",
         {key(SDL_KEYDOWN, SDLK_x), text_event("x"), key(SDL_KEYUP, SDLK_x), text_event("\xe6\x97\xa5")},
         {{Key::character("x"), "x"}, {Key::character("x"), std::nullopt}},
         "x",
         {}},
        {"released with Shift held",
         {key(SDL_KEYDOWN, SDLK_a), text_event("a"), key(SDL_KEYUP, SDLK_a, KMOD_LSHIFT)},
         {{Key::character("a"), "a"}, {Key::character("A"), std::nullopt}},
         "a",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        const Routed r = route_batch(c.batch);
        ASSERT_EQ(r.keys.size(), c.keys.size());
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(r.keys[i].key, c.keys[i].first) << i;
            EXPECT_EQ(r.keys[i].text, c.keys[i].second) << i;
        }
        EXPECT_EQ(r.input.text, c.text);
        EXPECT_EQ(r.input.held_keys, c.held);
    }
}

// Touch drives the pointer through the touch events; SDL's mouse copies of it are dropped.
TEST_F(EventMapping, MouseEventsMadeFromTouchAreDropped) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = WINDOW;
    motion.motion.which = SDL_TOUCH_MOUSEID;
    motion.motion.x = 40;
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = WINDOW;
    press.button.which = SDL_TOUCH_MOUSEID;
    press.button.button = SDL_BUTTON_LEFT;
    EXPECT_TRUE(translate_event(motion, 1, WINDOW).empty());
    EXPECT_TRUE(translate_event(press, 1, WINDOW).empty());

    InputState input;
    input.touch(10, 20, 1, TouchPhase::Started, 1.0);
    ASSERT_TRUE(input.pointer_is_touch);
    for (const WindowEvent& w : translate_event(motion, 1, WINDOW)) {
        route_input(w, 1, 1.0, input);
    }
    EXPECT_TRUE(input.pointer_is_touch);
    EXPECT_EQ(input.pointer[0], 10);

    motion.motion.which = 0;  // a real mouse still moves the pointer
    EXPECT_EQ(translate_event(motion, 1, WINDOW).size(), 1u);
}

TEST_F(EventMapping, MouseButtonsWheelAndMotion) {
    const struct {
        Uint8 sdl;
        std::optional<MouseButton> button;
    } buttons[] = {{SDL_BUTTON_LEFT, MouseButton::Left},    {SDL_BUTTON_RIGHT, MouseButton::Right},
                   {SDL_BUTTON_MIDDLE, MouseButton::Middle}, {SDL_BUTTON_X1, MouseButton::Back},
                   {SDL_BUTTON_X2, MouseButton::Forward},    {6, std::nullopt}};
    for (const auto& b : buttons) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = WINDOW;
        e.button.button = b.sdl;
        const auto events = translate_event(e, 1, WINDOW);
        ASSERT_EQ(events.size(), b.button ? 1u : 0u) << int(b.sdl);
        if (b.button) {
            EXPECT_EQ(events[0].button, *b.button);
            EXPECT_TRUE(events[0].flag);
        }
    }

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = -1;  // one line towards the user
    auto events = translate_event(wheel, 1, WINDOW);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].wheel_delta, MouseWheelDelta::Lines);
    EXPECT_EQ(events[0].y, -1);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = WINDOW;
    motion.motion.x = 100;
    motion.motion.y = 50;
    events = translate_event(motion, 2, WINDOW);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].x, 200);  // physical pixels at scale factor 2
    EXPECT_EQ(events[0].y, 100);
}

TEST_F(EventMapping, WindowEventsOfOtherWindowsAreIgnored) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = WINDOW + 1;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_TRUE(translate_event(e, 1, WINDOW).empty());
    e.window.windowID = WINDOW;
    auto events = translate_event(e, 1, WINDOW);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, K::CloseRequested);
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    events = translate_event(e, 1, WINDOW);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, K::Resized);
    EXPECT_EQ(events[0].width, 0u);
}

TEST(InputRouting, PositionsAreLogicalAndWheelDeltasFollowTheirUnits) {
    InputState input;
    EXPECT_TRUE(route_input({.kind = K::CursorMoved, .x = 200, .y = 100}, 2, 1.0, input));
    EXPECT_EQ(input.pointer[0], 100);
    EXPECT_EQ(input.pointer[1], 50);

    route_input({.kind = K::MouseWheel, .x = 0, .y = -1, .wheel_delta = MouseWheelDelta::Lines}, 2,
                1.0, input);
    EXPECT_EQ(input.wheel[1], 100);
    EXPECT_FALSE(input.wheel_pixels);
    route_input({.kind = K::MouseWheel, .x = 0, .y = 120, .wheel_delta = MouseWheelDelta::Pixels},
                2, 1.0, input);
    EXPECT_EQ(input.wheel[1], 40);  // 100 - 120 / 2
    EXPECT_TRUE(input.wheel_pixels);
    EXPECT_EQ(input.wheel_count, 2u);

    EXPECT_TRUE(route_input({.kind = K::Modifiers, .alt = true, .super_key = true}, 1, 1.0, input));
    EXPECT_TRUE(input.alt && input.super_key && !input.control && !input.shift);
    EXPECT_FALSE(route_input({.kind = K::RedrawRequested}, 1, 1.0, input));
}

TEST(StampMapping, KeepsTheSpacingOfStampsThatArriveLate) {
    StampMapping m;
    EXPECT_DOUBLE_EQ(m.time_of(10'000, 1.0), 1.0);  // the first one is taken as prompt
    // Three seconds of events that arrive together, long after the first of them.
    EXPECT_DOUBLE_EQ(m.time_of(11'000, 6.0), 2.0);
    EXPECT_DOUBLE_EQ(m.time_of(14'000, 6.0), 5.0);
    // One that arrives sooner than any before corrects the offset: never after its arrival.
    EXPECT_DOUBLE_EQ(m.time_of(15'500, 6.0), 6.0);
    EXPECT_DOUBLE_EQ(m.time_of(15'600, 7.0), 6.1);

    StampMapping wrapping;
    wrapping.time_of(0xFFFF'FF00u, 3.0);  // 256 ms before the stamps wrap
    EXPECT_NEAR(wrapping.time_of(0x0000'0100u, 3.6), 3.512, 1e-9);

    StampMapping early;
    early.time_of(5'000, 0.5);
    EXPECT_EQ(early.time_of(1'000, 0.6), 0.0) << "not before the runner's start";
}

// SDL's own stamp is the time it read an event, so all events of one slow frame share it; the
// X server's time of each event travels in its window-system message, which SDL queues before a
// core event's own events and after those of an input-extension event.
class SlowDrag : public EventMapping {
protected:
    static constexpr int XI_OPCODE = 131;

    void SetUp() override {
        EventMapping::SetUp();
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        SDL_AddEventWatch(stamp, nullptr);
    }
    void TearDown() override { SDL_DelEventWatch(stamp, nullptr); }
    static int stamp(void*, SDL_Event* e) {
        stamp_pointer_time(*e, XI_OPCODE);
        return 1;
    }

    // The message of an X event, queued as SDL queues it (the watch sees it as it is pushed).
    static void push_x(const XEvent& x) {
        SDL_SysWMmsg msg{};
        SDL_VERSION(&msg.version);
        msg.subsystem = SDL_SYSWM_X11;
        msg.msg.x11.event = x;
        SDL_Event e{};
        e.type = SDL_SYSWMEVENT;
        e.syswm.msg = &msg;
        SDL_PushEvent(&e);
    }
    static void push_button(bool down, Time time) {
        XEvent x{};
        x.xbutton.type = down ? ButtonPress : ButtonRelease;
        x.xbutton.time = time;
        push_x(x);
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WINDOW;
        e.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&e);
    }
    static void push_motion(int x, Time time) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WINDOW;
        e.motion.x = x;
        e.motion.y = 450;
        SDL_PushEvent(&e);
        XIDeviceEvent device{};
        device.time = time;
        XEvent xe{};
        xe.xcookie.type = GenericEvent;
        xe.xcookie.extension = XI_OPCODE;
        xe.xcookie.evtype = XI_Motion;
        xe.xcookie.data = &device;  // read only while it is being queued
        push_x(xe);
    }
    // Everything queued, translated and routed as one batch that arrives at runner time `now`,
    // with the server's clock `to_server` milliseconds ahead of the runner's.
    void deliver(double now, std::int64_t to_server, InputState& input) {
        const auto monotonic = static_cast<std::uint64_t>(std::llround(now * 1000) + to_server);
        SDL_Event e;
        while (SDL_PollEvent(&e) == 1) {
            for (const WindowEvent& w : translate_event(e, 1, WINDOW)) {
                route_input(w, 1, times.time_of(w, now, monotonic), input);
            }
        }
    }

    EventTimes times;
};

// The run's first pointer events, all in one frame that comes half a second after the release.
TEST_F(SlowDrag, APaceOf120PixelsInThreeSecondsInOneFrameIsNoFling) {
    quorvanel::testing::Harness h;
    const Time t0 = 50'000;  // the press, at runner time 2 s
    std::vector<double> expected{2.0, 2.0};
    push_motion(100, t0);
    push_button(true, t0);
    for (int i = 1; i <= 12; ++i) {
        push_motion(100 + 10 * i, t0 + 250 * i);
        expected.push_back(2.0 + 0.25 * i);
    }
    push_button(false, t0 + 3'000);
    expected.push_back(5.0);
    deliver(5.5, 48'000, h.input);

    ASSERT_EQ(h.input.events.size(), expected.size());  // move, press, twelve moves, release
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(h.input.events[i].time, expected[i]) << i;
    }
    h.frame();
    // 120 px of the 900 px height is 0.3467 discs in 3 s; twelve smoothed steps of 0.25 s.
    const double pace = -120.0 / 900.0 * 2.6 / 3.0;
    EXPECT_NEAR(h.app->drag.velocity, pace * (1 - std::pow(0.65, 12)), 1e-4);
    EXPECT_EQ(h.app->scroll.target, 0.0) << "a slow release stays on its disc";
}

// Without an X message next to it an event keeps SDL's stamp; an X event that a client sent
// carries whatever time that client wrote, so it is not used.
TEST_F(SlowDrag, EventsWithoutTheServersTimeKeepSdlsStamp) {
    XEvent sent{};
    sent.xbutton.type = ButtonPress;
    sent.xbutton.send_event = True;
    sent.xbutton.time = 0;
    push_x(sent);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = WINDOW;
    press.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&press);
    SDL_Event touch{};
    touch.type = SDL_FINGERDOWN;
    SDL_PushEvent(&touch);
    std::vector<WindowEvent> pointer;
    SDL_Event e;
    while (SDL_PollEvent(&e) == 1) {
        for (const WindowEvent& w : translate_event(e, 1, WINDOW)) {
            pointer.push_back(w);
        }
    }
    ASSERT_EQ(pointer.size(), 2u);
    for (const WindowEvent& w : pointer) {
        ASSERT_TRUE(w.stamp);
        EXPECT_EQ(w.stamp->clock, EventStamp::Clock::Shell);
    }
}

TEST(EventTimes, TheServersFirstStampIsPlacedByTheMonotonicClockWhenItAgrees) {
    const auto x_event = [](std::uint32_t ms) {
        return WindowEvent{.kind = K::CursorMoved,
                           .stamp = EventStamp{.clock = EventStamp::Clock::WindowSystem, .ms = ms}};
    };
    const struct {
        const char* what;
        std::uint64_t monotonic_ms;  // at the arrival, runner time 10 s
        double first, second;        // the runner times of stamps 100'000 and 100'500
    } cases[] = {
        {"the same clock, 1.5 s late", 101'500, 8.5, 9.0},
        {"the same clock, its milliseconds wrapped thrice", (std::uint64_t{1} << 32) * 3 + 101'500, 8.5, 9.0},
        {"another clock: the first counts as prompt", 5'000'000, 10.0, 10.0},
        {"a stamp from the future", 99'000, 10.0, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EventTimes times;
        EXPECT_DOUBLE_EQ(times.time_of(x_event(100'000), 10.0, c.monotonic_ms), c.first);
        EXPECT_DOUBLE_EQ(times.time_of(x_event(100'500), 10.0, c.monotonic_ms), c.second);
    }
    EventTimes times;
    const WindowEvent focus{.kind = K::Focused};
    EXPECT_EQ(times.time_of(focus, 4.0, 0), 4.0) << "an unstamped event is taken at its arrival";
}

TEST(FrameDeadline, IsOneIntervalClampedToOneMillisecondAndOneSecond) {
    using namespace std::chrono;
    const Instant now = steady_clock::now();
    const struct {
        float interval;
        double seconds;
    } cases[] = {{1.0f / 60, 1.0 / 60}, {0, 0.001}, {1.0f / 2000, 0.001}, {5, 1}, {NAN, 0.001}};
    for (const auto& c : cases) {
        const double got = duration<double>(frame_deadline(now, c.interval) - now).count();
        EXPECT_NEAR(got, c.seconds, 1e-6) << c.interval;
    }
}

}  // namespace
}  // namespace korvanta
