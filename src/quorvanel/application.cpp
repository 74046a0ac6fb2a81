/*
 * Adapts the frame-stepping core to the engine's Application interface. The constructor loads the
 * embedded scene and geometry, builds the app state and the renderer, installs the soundtrack
 * synth, fills the clip table and sizes the renderer once. Each update wraps the runner's audio
 * engine, URL opening, video decoding, overlay hit regions and renderer in small adapter objects
 * that live only for that call. It passes them to update_app as FrameServices, then copies the
 * cursor, fullscreen and incomplete-picture results back onto the runner. Recording, upscaling and
 * finishing are forwarded to the renderer, which reads the same App state the update wrote.
 */
#include "quorvanel/application.h"

#include <korvanta/assets.h>
#include <korvanta/audio/engine.h>
#include <korvanta/links.h>
#include <korvanta/options.h>
#include <korvanta/overlay/overlay.h>
#include <korvanta/runner.h>
#include <korvanta/video/playback.h>
#include <korvanta/video/track.h>
#include <sound/track.h>

#include "quorvanel/steps.h"

namespace quorvanel {

namespace {

// The engine reached through the runner each frame: the runner may move between frames.
class EngineSound final : public SoundControl {
public:
    // Holds only a reference; update builds a new one from runner.audio on every call, so the
    // reference never outlives that call.
    explicit EngineSound(korvanta::audio::AudioEngine& engine) : engine_(engine) {}
    void play() override { engine_.play(); }
    void pause() override { engine_.pause(); }
    bool push(const korvanta::audio::SynthMessage& message) override {
        // Returns whatever push_synth_message reports for the engine's message queue, so callers
        // can tell whether the message was queued.
        return korvanta::audio::push_synth_message(engine_.messages(), message);
    }

private:
    korvanta::audio::AudioEngine& engine_;
};

// select_disc calls this only outside headless runs.
class DesktopOpener final : public UrlOpener {
public:
    void open(std::string_view url) override { korvanta::open_url(url); }
};

// Capture runs pace their clips by the application's time, windowed and bench runs by the
// monotonic clock.
class DecodedClips final : public ClipStarter {
public:
    explicit DecodedClips(const App& app) : app_(app) {}
    // Opens the clip as a video track and reads its colour description from the first SPS entry,
    // or from nullopt when there is none. It copies duration and size into the playback, then
    // starts software decoding. A failure to open or to start is returned as the error, and no
    // playback is produced.
    korvanta::Result<ClipPlayback> start(korvanta::Bytes clip) override {
        auto opened = korvanta::open_video(clip);
        if (!opened) {
            return korvanta::Error{opened.error()};
        }
        korvanta::VideoTrack track = std::move(opened).value();
        ClipPlayback playback;
        playback.colour = korvanta::read_video_colour(
            track.sps.empty() ? std::nullopt
                              : std::optional<std::span<const std::uint8_t>>(track.sps[0]));
        playback.duration = track.clip_duration;
        playback.width = track.width;
        playback.height = track.height;
        korvanta::DecodeEnv env = korvanta::software_decode_env();
        // Only capture runs get a clock. step_video_screen and catch_up_clip both test whether the
        // clock is present to tell the two kinds of run apart.
        if (app_.capture_run) {
            // Set before the thread starts, so that it starts at this frame's time.
            playback.clock = std::make_shared<korvanta::AppVideoClock>(app_.scroll.clock);
            env.clock = playback.clock;
        }
        auto started = korvanta::start_video(std::move(track), std::move(env));
        if (!started) {
            return korvanta::Error{started.error()};
        }
        // The decoder's shared state is what the renderer's feed compares to notice that a new
        // clip has started.
        playback.shared = std::move(started).value();
        return playback;
    }

private:
    const App& app_;
};

// The chrome as the overlay left it for this frame: the hit regions of the last built frame
// (swapped in by the overlay's frame start) and the element its interaction step activated.
class OverlayChrome final : public ChromeInput {
public:
    explicit OverlayChrome(const korvanta::Overlay& overlay) : overlay_(overlay) {}
    // Any hit region under the point counts, the sound button included.
    bool over(float x, float y) const override { return region_at(x, y).has_value(); }
    std::optional<std::uint32_t> region_at(float x, float y) const override {
        // The id is narrowed to 32 bits so that it compares directly with the app's
        // SOUND_BUTTON_ID.
        const auto id = korvanta::hit_test(overlay_.previous_hit_regions, x, y);
        return id ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*id)) : std::nullopt;
    }
    std::optional<std::uint32_t> activated() const override {
        return overlay_.activated ? std::optional<std::uint32_t>(
                                        static_cast<std::uint32_t>(*overlay_.activated))
                                  : std::nullopt;
    }
    // A focused link opens on Enter without counting as an activation: the focus tells.
    bool focused() const override { return overlay_.focused.has_value(); }

private:
    const korvanta::Overlay& overlay_;
};

// The narrowing in region_at and activated relies on this equality, which lets handle_keys compare
// chrome ids with the app's own constant.
static_assert(static_cast<std::uint32_t>(korvanta::SOUND_BUTTON_ID) == SOUND_BUTTON_ID);

// The quality controller's resize during the update, on the runner's context of this frame.
class FrameView final : public SceneView {
public:
    FrameView(Renderer& renderer, korvanta::gpu::GpuContext& gpu) : renderer_(renderer), gpu_(gpu) {}
    // Forwards with the GPU context captured at construction, so update_app needs no GPU handle of
    // its own.
    void resize(App& app) override { renderer_.resize(gpu_, app); }

private:
    Renderer& renderer_;
    korvanta::gpu::GpuContext& gpu_;
};

}  // namespace

// Order matters: the state must exist before the renderer, which is built from state_->scene, and
// the clip table and the first resize need both.
QuorvanelApp::QuorvanelApp(korvanta::AppServices& services, const RendererFactory& make_renderer) {
    scene::Scene scene = scene::Scene::load(korvanta::embedded_asset("scene/scene.json"));
    const korvanta::Bytes geometry = korvanta::embedded_asset("scene/geometry.bin");
    const korvanta::RunMode::Kind mode = services.options.mode.kind;
    // Windowed means neither bench nor capture mode; capture_run is read from the program
    // arguments, independently of the run mode.
    AppDesc desc{.size = services.size,
                 .windowed = mode != korvanta::RunMode::Bench && mode != korvanta::RunMode::Capture,
                 .headless = services.headless,
                 .capture_run = is_capture_run(korvanta::program_args())};
    state_ = make_app_state(std::move(scene), geometry, desc);
    renderer_ = make_renderer(services.gpu, state_->scene, services.config);
    // A new soundtrack each time: after a rebuild it replaces the playing one from its start.
    services.audio.set_pending_synth(&sound::make_track);
    services.audio.install_synth();
    // Entries can be empty; step_video_screen only switches to a project whose entry holds bytes.
    state_->video_screen.clips = clip_table(state_->scene, &korvanta::find_asset);
    // This first resize sizes the targets before any frame; later resizes come from resize and
    // from the quality step.
    renderer_->resize(services.gpu, *state_);
}

void QuorvanelApp::restart_quality(float scale) { state_->quality.restart(scale); }

void QuorvanelApp::resize(korvanta::gpu::GpuContext& gpu, const korvanta::FrameSize& size) {
    // The camera is fitted before the renderer rebuilds its targets, so both use the new size.
    state_->output_size = size;
    fit_camera(state_->camera, size);
    renderer_->resize(gpu, *state_);
}

// FrameServices only borrows the adapters built here, so nothing from this call is kept once it
// returns.
void QuorvanelApp::update(korvanta::Runner& runner) {
    EngineSound sound(*runner.audio);
    DesktopOpener opener;
    DecodedClips clips(*state_);
    // Without an overlay the steps see NoChrome instead, so they never test for the overlay
    // themselves.
    const NoChrome no_chrome;
    std::optional<OverlayChrome> overlay_chrome;
    if (runner.overlay) {
        overlay_chrome.emplace(*runner.overlay);
    }
    const ChromeInput& chrome =
        overlay_chrome ? static_cast<const ChromeInput&>(*overlay_chrome) : no_chrome;
    FrameView view(*renderer_, runner.gpu);
    FrameServices services{sound, opener, clips, chrome, &view};
    // The cursor request starts from the runner's current one, so a frame whose events set nothing
    // leaves the cursor as it was.
    WindowRequests requests{.cursor = runner.cursor_request};
    update_app(*state_, FrameInput{runner.input, runner.dt, runner.fullscreen}, services, requests);
    runner.cursor_request = requests.cursor;
    // This call only ever sets the runner's flag; it never clears it.
    if (state_->video_screen.clip_given_up) {
        runner.picture_incomplete = true;
    }
    // Without a fullscreen request, the runner's fullscreen_request is left untouched.
    if (requests.fullscreen) {
        runner.fullscreen_request =
            *requests.fullscreen ? korvanta::FullscreenRequest::On : korvanta::FullscreenRequest::Off;
    }
}

void QuorvanelApp::record_scene(korvanta::gpu::GpuContext& gpu, WGPUCommandEncoder encoder) {
    renderer_->record(gpu, encoder, *state_);
}

bool QuorvanelApp::has_upscale() const { return renderer_->has_upscale(); }

void QuorvanelApp::draw_upscale(WGPURenderPassEncoder pass) { renderer_->draw_upscale(pass); }

void QuorvanelApp::finish(WGPUCommandEncoder encoder, WGPUTextureView target) {
    renderer_->finish(encoder, target);
}

std::unique_ptr<korvanta::Application> make_application(korvanta::AppServices& services) {
    return std::make_unique<QuorvanelApp>(services, &make_scene_renderer);
}

}  // namespace quorvanel
