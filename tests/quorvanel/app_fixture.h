// The application's state on the embedded scene, with fakes for the sound, the opener, the clip
// starter and the chrome, and a frame runner over them.
#pragma once

#include <string>
#include <vector>

#include <korvanta/assets.h>
#include <korvanta/config.h>

#include "quorvanel/steps.h"

namespace quorvanel::testing {

// Counts play and pause calls, and copies the delivered floats of each pushed message into a
// vector of their own so tests can check them later. push always reports success.
struct FakeSound final : SoundControl {
    int plays = 0;
    int pauses = 0;
    // Holds one entry per push, in call order, each copied from m.delivered().
    std::vector<std::vector<float>> messages;
    void play() override { ++plays; }
    void pause() override { ++pauses; }
    bool push(const korvanta::audio::SynthMessage& m) override {
        messages.emplace_back(m.delivered().begin(), m.delivered().end());
        return true;
    }
};

// Keeps every opened url in call order. Tests read an empty list as no activation.
struct FakeOpener final : UrlOpener {
    std::vector<std::string> urls;
    void open(std::string_view url) override { urls.emplace_back(url); }
};

// Starts every clip at once with a picture already published, or fails when told to.
struct FakeClips final : ClipStarter {
    // Only the data pointer of each clip is kept, so tests compare which clip was started, not its
    // bytes.
    std::vector<const std::uint8_t*> started;  // the clip bytes given, in order
    std::vector<std::shared_ptr<korvanta::VideoShared>> shared;
    bool fail = false;
    // The clip is recorded before fail is checked, so a failed start still appears in started but
    // adds nothing to shared.
    korvanta::Result<ClipPlayback> start(korvanta::Bytes clip) override {
        started.push_back(clip.data());
        if (fail) {
            return korvanta::Error{"no H.264 track"};
        }
        ClipPlayback p;
        p.shared = std::make_shared<korvanta::VideoShared>();
        // The published counter is set to 1 before returning, so the playback already has a
        // picture when its first frame runs.
        p.shared->published.store(1);
        shared.push_back(p.shared);
        return p;
    }
};

// One rectangle of chrome, and an activation to report.
struct FakeChrome final : ChromeInput {
    // All fields start at zero, an empty rectangle where inside never holds, so by default the
    // chrome claims no pointer position.
    float left = 0, top = 0, width = 0, height = 0;
    std::uint32_t id = 0;
    std::optional<std::uint32_t> activation;
    // The rectangle is half-open. With left 10 and width 20, x = 10 is inside but x = 30 is not.
    bool inside(float x, float y) const {
        return x >= left && y >= top && x < left + width && y < top + height;
    }
    bool over(float x, float y) const override { return inside(x, y); }
    std::optional<std::uint32_t> region_at(float x, float y) const override {
        return inside(x, y) ? std::optional<std::uint32_t>(id) : std::nullopt;
    }
    // Returns the same activation on every call until a test resets it, so tests set or clear it
    // before each frame.
    std::optional<std::uint32_t> activated() const override { return activation; }
    bool focus = false;
    bool focused() const override { return focus; }
};

// Scale 1 makes the pixel size equal to the logical size: 1440 x 900 gives width 1440 and height
// 900.
inline korvanta::FrameSize test_size(float w = 1440, float h = 900) {
    return korvanta::FrameSize{.logical_width = w,
                               .logical_height = h,
                               .width = static_cast<std::uint32_t>(w),
                               .height = static_cast<std::uint32_t>(h),
                               .scale = 1,
                               .root_size = 16};
}

// The clip table is filled after make_app_state because it reads app->scene, with assets looked up
// through find_asset.
inline std::unique_ptr<App> embedded_app(const AppDesc& desc = {.size = test_size()}) {
    auto app = make_app_state(scene::Scene::load(korvanta::embedded_asset("scene/scene.json")),
                              korvanta::embedded_asset("scene/geometry.bin"), desc);
    app->video_screen.clips = clip_table(app->scene, &korvanta::find_asset);
    return app;
}

// Drives frames of the app's update over the fakes.
struct Harness {
    // Every Harness builds its own app from the embedded scene, so no state is shared between
    // cases.
    std::unique_ptr<App> app = embedded_app();
    korvanta::InputState input;
    FakeSound sound;
    FakeOpener opener;
    FakeClips clips;
    FakeChrome chrome;
    // Declared after the fakes, so it binds to members that are already constructed.
    FrameServices services{sound, opener, clips, chrome};
    WindowRequests requests;
    bool fullscreen = false;
    // Advances only in frame, by dt. press stamps its events with it.
    double time = 0;

    // Time advances before the update, and the frame's input is cleared after it, so each queued
    // event reaches exactly one update.
    void frame(float dt = 1.0f / 60) {
        time += dt;
        update_app(*app, FrameInput{input, dt, fullscreen}, services, requests);
        input.clear_frame();
    }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) {
            frame(dt);
        }
    }
    // Press and release land in the same frame. Only the press carries the key's text.
    void key(std::string_view name) {
        input.key(korvanta::Key::character(name), true, false, name);
        input.key(korvanta::Key::character(name), false, false, std::nullopt);
    }
    void named(korvanta::NamedKey k) {
        input.key(korvanta::Key::named_key(k), true, false, std::nullopt);
        input.key(korvanta::Key::named_key(k), false, false, std::nullopt);
    }
    // Leaves the button held. Tests release it with a timestamp of their choice.
    void press(float x, float y) {
        input.pointer_move(x, y, time);
        input.mouse_button(korvanta::MouseButton::Left, true, time);
    }
    void release(float x, float y, double at) {
        input.pointer_move(x, y, at);
        input.mouse_button(korvanta::MouseButton::Left, false, at);
    }
};

}  // namespace quorvanel::testing
