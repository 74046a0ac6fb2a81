// The application's state and the small interfaces through which its per-frame steps reach the
// renderer, the sound, the desktop's opener, the clip decoder and the chrome. Everything here is
// GPU-free, so the steps run in tests with fakes. Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <korvanta/assets.h>
#include <korvanta/audio/messages.h>
#include <korvanta/frame_size.h>
#include <korvanta/input.h>
#include <korvanta/quality.h>
#include <korvanta/result.h>
#include <korvanta/video/app_clock.h>
#include <korvanta/video/colour.h>
#include <korvanta/video/shared.h>

#include "scene/camera.h"
#include "scene/data.h"
#include "scene/tower.h"

namespace quorvanel {

inline constexpr std::uint32_t SOUND_BUTTON_ID = 0x7FFFFFF0;
inline constexpr std::size_t CLIP_COUNT = 12;

// What the steps ask of the sound: the engine's play and pause, and the synth message ring.
class SoundControl {
public:
    virtual ~SoundControl() = default;
    virtual void play() = 0;
    virtual void pause() = 0;
    // False when the ring was full (the message is dropped with a line on standard error).
    virtual bool push(const korvanta::audio::SynthMessage& message) = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(std::string_view url) = 0;
};

// The running clip of the video screen. Dropping it tells its decode thread to stop.
struct ClipPlayback {
    std::shared_ptr<korvanta::VideoShared> shared;
    double duration = 0;
    std::uint64_t consumed = 0;  // frames the renderer has taken
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    korvanta::VideoColour colour;
    // Capture runs: the decode thread's clock, which the application's time drives.
    std::shared_ptr<korvanta::AppVideoClock> clock;

    ClipPlayback() = default;
    ClipPlayback(ClipPlayback&&) noexcept = default;
    ClipPlayback& operator=(ClipPlayback&& other) noexcept;
    ~ClipPlayback();
    void stop();
};

// Opens an embedded clip and starts its decode thread; the error text when either fails.
class ClipStarter {
public:
    virtual ~ClipStarter() = default;
    virtual korvanta::Result<ClipPlayback> start(korvanta::Bytes clip) = 0;
};

// The chrome's share of the frame's input (its last built hit regions and this frame's
// activation). Without a chrome nothing is over it and nothing is activated.
class ChromeInput {
public:
    virtual ~ChromeInput() = default;
    // Inside an enabled hit region.
    virtual bool over(float x, float y) const = 0;
    // The id of the last enabled hit region containing the point.
    virtual std::optional<std::uint32_t> region_at(float x, float y) const = 0;
    // The element the chrome activated this frame (by pointer or keyboard).
    virtual std::optional<std::uint32_t> activated() const = 0;
    // A chrome element holds the keyboard focus: Enter and Space are the chrome's.
    virtual bool focused() const = 0;
};

class NoChrome final : public ChromeInput {
public:
    bool over(float, float) const override { return false; }
    std::optional<std::uint32_t> region_at(float, float) const override { return std::nullopt; }
    std::optional<std::uint32_t> activated() const override { return std::nullopt; }
    bool focused() const override { return false; }
};

struct App;

// The renderer's size-dependent side as the steps see it.
class SceneView {
public:
    virtual ~SceneView() = default;
    // Rebuilds the targets for the app's output size and render scale.
    virtual void resize(App& app) = 0;
};

struct Drag {
    bool dragging = false;
    std::array<float, 2> start_pointer{0, 0};
    double start_target = 0;
    double last_target = 0;
    double last_time = 0;
    double velocity = 0;  // discs per second
    float max_distance = 0;
};

struct Scroll {
    double clock = 0;
    double idle = 0;
    double since_input = 0;
    double camera_height = 0.5;
    glm::dvec2 smoothed_pointer{0.0};
    glm::dvec2 pointer_ndc{0.0};
    double position = 0;
    double target = 0;
};

enum class ScreenState : std::uint8_t { Idle = 0, FadingIn = 1, Starting = 2, FadingOut = 3 };

struct VideoScreen {
    std::optional<std::uint64_t> current;
    std::optional<std::uint64_t> wanted;
    std::array<std::optional<korvanta::Bytes>, CLIP_COUNT> clips{};
    std::optional<ClipPlayback> playback;
    double light_rate = 0;
    double history_clock = 0;
    std::uint32_t history_layer = 0;
    double cover = 1.0;
    double screen_clock = 0;
    double starting_time = 0;
    bool has_frame = false;
    bool first_frame_pending = false;
    ScreenState state = ScreenState::Idle;
    bool clip_given_up = false;  // a capture's wait gave up on a clip: its pictures stopped
};

// The services one frame's steps talk to.
struct FrameServices {
    SoundControl& sound;
    UrlOpener& opener;
    ClipStarter& clips;
    const ChromeInput& chrome;
    SceneView* view = nullptr;  // none in tests that don't look at the render targets
};

// What the steps ask of the window, written during the frame.
struct WindowRequests {
    korvanta::CursorCode cursor = korvanta::CursorCode::Default;
    std::optional<bool> fullscreen;  // a fullscreen change to ask for
};

struct App {
    Drag drag;
    std::optional<std::size_t> hovered;
    VideoScreen video_screen;
    korvanta::QualityController quality{1.0f, false};
    scene::Scene scene;
    scene::Tower tower;
    std::optional<std::chrono::steady_clock::time_point> pacing_base;
    scene::Camera camera;
    glm::dvec3 camera_up{0.0, 1.0, 0.0};
    Scroll scroll;
    double frame_dt = 0;
    korvanta::FrameSize output_size;
    bool sound_on = false;
    bool sound_off_by_user = false;
    bool capture_run = false;
    bool headless = false;
    double focus_distance = 4.0;  // handed to the renderer every frame
};

// Builds the state from a parsed scene and its baked geometry, with the tower, the camera fitted
// to the size, the quality bounds for `size.scale` and the capture flag. The clip table is the
// caller's (`clip_table`).
struct AppDesc {
    korvanta::FrameSize size;
    bool windowed = false;  // neither bench nor capture: the quality controller runs
    bool headless = false;
    bool capture_run = false;
};
std::unique_ptr<App> make_app_state(scene::Scene scene, korvanta::Bytes geometry,
                                    const AppDesc& desc);

// "--capture" among the arguments before the last one.
bool is_capture_run(std::span<const std::string> args);

// The clip of each project: the first cartridge (in list order) of that project decides.
using ClipLookup = std::optional<korvanta::Bytes> (*)(std::string_view path);
std::array<std::optional<korvanta::Bytes>, CLIP_COUNT> clip_table(const scene::Scene& scene,
                                                                 ClipLookup find_clip);

// The camera's aspect and field of view for the output's logical size.
void fit_camera(scene::Camera& camera, const korvanta::FrameSize& size);

}  // namespace quorvanel
