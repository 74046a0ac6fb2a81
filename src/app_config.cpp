/*
 * Builds the fixed run configuration handed to the engine. The chrome settings are filled first
 * and moved into the runner settings as the last step. One text colour feeds both the home mark's
 * logo and the chrome text. The font bytes pass through unchanged.
 */
#include "app_config.h"

#include <string>

namespace quorvanel {

korvanta::RunnerConfig make_runner_config(korvanta::Bytes font) {
    using namespace korvanta;
    constexpr Color text{242 / 255.0f, 242 / 255.0f, 242 / 255.0f, 1};

    ChromeConfig chrome;
    chrome.reveal = Reveal{
        .state = Reveal::Pending,
        .start = 0,
        .curve = {0.25f, 0.1f, 0.25f, 1.0f},
        .delay = 0.6f,
        .duration = 1.2f,
        .from = 0.01f,
    };
    // The one link's label and its mailto target come from the same constant, so the shown address
    // and the address mailed cannot drift apart.
    chrome.links.push_back({std::string(CONTACT_ADDRESS), "mailto:" + std::string(CONTACT_ADDRESS)});
    chrome.home = HomeMark{
        .url = std::string(HOME_URL),
        .logo_svg = wordmark_svg(),
        .logo_color = text,
        .logo_opacity = 1.0f,
    };
    chrome.font_weight = 400;
    // The reveal's delay and start opacity are set separately here as 0.6 and 0.01, so changing
    // one does not change the other.
    chrome.element_motion = ElementMotion{.mode = 1, .values = {0.6f, 0.01f, 0}, .count = 2};
    chrome.font = font;
    chrome.text_color = text;
    chrome.sound_button_offset = {0, 0};
    chrome.link_line_height = 22;
    chrome.focus_ring_offset = 6;
    chrome.link_tracking = -0.2f;
    // This equals the cover's reduced-motion duration below, and the reveal duration equals the
    // cover duration, but each is its own literal and must be kept in step by hand.
    chrome.reduced_motion_duration = 0.3f;
    chrome.sound_button_hit_margin = 7;
    chrome.blend = Blend::Normal;
    chrome.sound_button = 1;

    RunnerConfig config;
    config.title = "Quorvanel";
    config.window_size = {1440, 900};
    config.max_render_scale = 2.0f;
    config.linear_output = true;
    config.unchecked_shaders = false;
    config.frame_latency = 2;
    config.present_mode = 0;
    config.analysis_fft_size = 2048;
    config.analysis_smoothing = 0.8f;
    config.audio_waits_for_gesture = true;
    config.pause_audio_when_hidden = true;
    config.background_color = {23 / 255.0f, 21 / 255.0f, 21 / 255.0f, 1};
    config.cover = CoverTiming{.duration = 1.2f, .reduced_motion_duration = 0.3f};
    config.defer_reveal = false;
    // Moved in only after every chrome field is set, since chrome is not touched after this line.
    config.chrome = std::move(chrome);
    return config;
}

}  // namespace quorvanel
