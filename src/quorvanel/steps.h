// The application's steps of one frame's update, in the order `update_app` runs them: the frame
// step, capture pacing, the quality controller, pointer, keys, wheel, scroll integration, the
// tower, the sound cues, the camera and the video screen. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quorvanel/app_state.h"

namespace quorvanel {

struct FrameInput {
    const korvanta::InputState& input;
    float dt = 0;             // the raw frame time
    bool fullscreen = false;  // the window's current state
};

// min(dt, 0.05) widened to f64.
double frame_step(float dt);

// Steps 11 to 22 of the frame's update.
void update_app(App& app, const FrameInput& frame, FrameServices& services,
                WindowRequests& requests);

// Capture runs: sleeps until the app clock (plus this step) has passed on the monotonic clock.
void pace_capture(App& app, double s);

void handle_pointer_events(App& app, const korvanta::InputState& input, FrameServices& services,
                           WindowRequests& requests);
void handle_keys(App& app, const FrameInput& frame, FrameServices& services,
                 WindowRequests& requests);
void handle_wheel(App& app, const korvanta::InputState& input);
void integrate_scroll(App& app, double s);

// The front slot of a scroll position: round, saturate, wrap into 0..n-1 (n > 0).
std::uint64_t front_slot_of(double position, std::size_t n);
void animate_tower(App& app, double s);

struct Pick {
    bool hit = false;
    std::size_t index = 0;
};
// The nearest visible cartridge under the pointer at logical (x, y).
Pick pick_disc(const App& app, double x, double y);
// Scrolls to cartridge `index`, or activates it when it is in front.
void select_disc(App& app, std::size_t index, FrameServices& services);

void send_cues(App& app, std::uint64_t previous_project, SoundControl& sound);
void move_camera(App& app, double s);

void step_video_screen(App& app, double s, ClipStarter& starter);
// Headless runs: waits until the clip has a picture, reports an error, or 4 s have passed.
void wait_first_picture(const ClipPlayback& playback);
// Capture runs, after the steps: lets the clip's decode thread publish every picture due by the
// application's time, so that a capture shows the same picture however long its frames and its
// decoding take. Only a thread that makes no progress at all for CLIP_STALL_SECONDS is given up
// on, with one line: the capture goes on without its later pictures, and the screen is marked
// `clip_given_up`.
inline constexpr double CLIP_STALL_SECONDS = 30.0;
void catch_up_clip(App& app);

}  // namespace quorvanel
