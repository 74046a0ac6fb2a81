#include <korvanta/window/sdl_window.h>
#include <korvanta/window/window_runner.h>

#include <SDL.h>
#include <gtest/gtest.h>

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
