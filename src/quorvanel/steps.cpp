/*
 * Runs one frame of the cartridge's logic over the App state, in the fixed order that update_app
 * sets: capture pacing, the quality step, pointer, key and wheel input, scroll integration, the
 * disc tower's animation, sound cues, the camera and the video screen. The input handlers only
 * move the scroll target or select discs. integrate_scroll eases the position toward that target,
 * and animate_tower derives each disc's front slot, pose and pull from the position. The outside
 * world is reached only through FrameServices and WindowRequests, so the steps hold no engine
 * handles, and the timestep is capped at 0.05 s.
 */
#include "quorvanel/steps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <korvanta/diag.h>
#include <korvanta/format.h>
#include <korvanta/numeric.h>

namespace quorvanel {

namespace {

using glm::dvec3;
using glm::dvec4;
using korvanta::PointerKind;

// v += (goal - v)(1 - e^(-k s))
double ease(double v, double goal, double k, double s) {
    // Independent of frame rate: two steps of s move exactly as far as one step of 2s. For example
    // v = 0, goal = 1, k = 5, s = 0.1 gives 1 - e^-0.5 ≈ 0.39.
    return v + (goal - v) * (1.0 - std::exp(-k * s));
}

// Smoothstep on [0,1]: 0 and 1 map to themselves with zero slope, and 0.5 maps to 0.5.
double smooth(double x) { return x * x * (3.0 - 2.0 * x); }

// Fractional part, in [0,1) for negative inputs too: fract(-0.25) = 0.75.
double fract(double x) { return x - std::floor(x); }

// Quaternion product in (x, y, z, w) layout with w the scalar; applying hamilton(a, b) rotates by
// b first, then by a.
dvec4 hamilton(const dvec4& a, const dvec4& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Unit quaternions for a rotation by angle a about the x, y and z axes, built from half angles.
dvec4 q_x(double a) { return {std::sin(a / 2), 0.0, 0.0, std::cos(a / 2)}; }
dvec4 q_y(double a) { return {0.0, std::sin(a / 2), 0.0, std::cos(a / 2)}; }
dvec4 q_z(double a) { return {0.0, 0.0, std::sin(a / 2), std::cos(a / 2)}; }

// b is flipped when the dot product is negative so that the path takes the shorter arc. When |dot|
// ≥ 0.9995, sin(theta) is near zero, so the code falls back to normalised linear interpolation.
dvec4 slerp(const dvec4& a, dvec4 b, double t) {
    double dot = glm::dot(a, b);
    if (dot < 0.0) {
        b = -b;
    }
    const double c = std::abs(dot);
    if (c < 0.9995) {
        const double theta = std::acos(c), st = std::sin(theta);
        return a * (std::sin((1.0 - t) * theta) / st) + b * (std::sin(t * theta) / st);
    }
    return glm::normalize(a * (1.0 - t) + b * t);
}

// A zero or non-finite vector counts as zero.
dvec3 safe_normalize(const dvec3& v) {
    const double len = glm::length(v);
    // !(len > 0) also catches a NaN length.
    if (!(len > 0.0) || !std::isfinite(len)) {
        return dvec3(0.0);
    }
    const dvec3 n = v / len;
    // The quotient is checked again because a very small length can make it overflow.
    return std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) ? n : dvec3(0.0);
}

// The shortest rotation turning v onto u (both unit or zero).
dvec4 arc(const dvec3& v, const dvec3& u) {
    const dvec3 c = glm::cross(v, u);
    // k is 1 + cos of the angle between v and u, and the quaternion (v×u, k) normalised is the
    // rotation from v to u. For example v = x and u = y give (0,0,1,1)/√2, a 90° turn about z. A
    // zero v or u gives k = 1 and the identity.
    const double k = 1.0 + glm::dot(v, u);
    if (k >= std::numeric_limits<double>::epsilon()) {
        return glm::normalize(dvec4(c, k));
    }
    // For opposite vectors k is near zero and the cross product is unusable. Any axis
    // perpendicular to v then gives the 180° turn (w = 0), and choosing by the larger of |x| and
    // |z| keeps that axis from having zero length.
    const dvec3 axis = std::abs(v.x) > std::abs(v.z) ? safe_normalize({-v.y, v.x, 0.0})
                                                      : safe_normalize({0.0, -v.z, v.y});
    return {axis, 0.0};
}

// The seeded noise offsets, as literals so that every cartridge's values are the same on every
// build.
constexpr std::array<double, 7> NOISE_OFFSETS = {78.233,  156.466, 234.699, 312.932,
                                                 391.165, 469.398, 547.631};

// Deterministic per slot: the same slot always yields the same seven values in [0,1), stored in
// n[1] to n[7]. n[0] stays 0, so the indices match the offsets one-based.
std::array<double, 8> noise(std::uint64_t slot) {
    const double r0 = std::sin(static_cast<double>(slot) * 12.9898 + 4.1) * 43758.5453;
    std::array<double, 8> n{};
    for (std::size_t k = 1; k <= 7; ++k) {
        n[k] = fract(std::sin(r0 + NOISE_OFFSETS[k - 1]) * 43758.5453);
    }
    return n;
}

// Matches a key by either name; passing the same name twice, as for Enter, checks just one name.
// Keys without a name never match.
bool has_name(const std::vector<korvanta::Key>& keys, std::string_view a, std::string_view b) {
    for (const korvanta::Key& key : keys) {
        const auto name = korvanta::key_name(key);
        if (name && (*name == a || *name == b)) {
            return true;
        }
    }
    return false;
}

// Converts logical pixels to NDC: x maps to [-1,1] from left to right, and y is flipped so that
// the top is +1. For example, on an 800-wide frame x = 200 gives -0.5. A zero size is clamped to 1
// to avoid dividing by zero.
glm::dvec2 ndc(const korvanta::FrameSize& size, double x, double y) {
    const float u = static_cast<float>(x) / std::max(size.logical_width, 1.0f);
    const float v = static_cast<float>(y) / std::max(size.logical_height, 1.0f);
    return {2.0 * static_cast<double>(u) - 1.0, 1.0 - 2.0 * static_cast<double>(v)};
}

// The unit direction from the camera through a point in normalised device coordinates.
dvec3 view_ray(const scene::Camera& camera, const glm::dvec2& uv) {
    // The unprojected point at mid depth serves only as a second point on the ray.
    const dvec3 p = camera.unproject({uv.x, uv.y, 0.5});
    return (p - camera.position) / glm::length(p - camera.position);
}

// The offset of `slot` from the scroll position, wrapped into the nearest turn of the n slots.
double wrapped_offset(std::uint64_t slot, double position, double n) {
    // For example, with 10 slots, slot 9 and position 0.5: d = 8.5, round(0.85) = 1, and the
    // result is -1.5, one and a half slots behind. The result always lies within [-n/2, n/2].
    const double d = static_cast<double>(slot) - position;
    return d - std::round(d / n) * n;
}

}  // namespace

// A long stall therefore advances the animations by at most 0.05 s.
double frame_step(float dt) { return std::min(static_cast<double>(dt), 0.05); }

// Sleeps until the wall time since the first paced frame reaches the scroll clock plus this step,
// so capture frames run no faster than real time. pacing_base is set on the first call only. When
// the run is behind, the call returns at once and no time is made up.
void pace_capture(App& app, double s) {
    using clock = std::chrono::steady_clock;
    if (!app.pacing_base) {
        app.pacing_base = clock::now();
    }
    const auto until = *app.pacing_base + std::chrono::duration_cast<clock::duration>(
                                              std::chrono::duration<double>(app.scroll.clock + s));
    // sleep_until may wake early, hence the loop.
    while (clock::now() < until) {
        std::this_thread::sleep_until(until);
    }
}

// A press with another button or over the chrome never starts a drag. A move either drags the
// scroll or updates the hover and the cursor. A release ends a drag with a fling, or, when the
// pointer barely moved, acts as a click on a disc.
void handle_pointer_events(App& app, const korvanta::InputState& input, FrameServices& services,
                           WindowRequests& requests) {
    Drag& drag = app.drag;
    Scroll& scroll = app.scroll;
    const float height = std::max(app.output_size.logical_height, 1.0f);
    // The steps below read only the app, so the list needs no copy.
    for (const korvanta::InputEvent& e : input.events) {
        switch (e.kind) {
        case PointerKind::Press:
            if (e.button != korvanta::MouseButton::Left || services.chrome.over(e.x, e.y)) {
                break;
            }
            drag = Drag{.dragging = true,
                        .start_pointer = {e.x, e.y},
                        .start_target = scroll.target,
                        .last_target = scroll.target,
                        .last_time = e.time,
                        .velocity = 0,
                        .max_distance = 0};
            break;
        case PointerKind::Leave:
            break;
        case PointerKind::Move: {
            scroll.pointer_ndc = ndc(app.output_size, e.x, e.y);
            const bool over = services.chrome.over(e.x, e.y);
            if (drag.dragging) {
                const float dx = e.x - drag.start_pointer[0], dy = e.y - drag.start_pointer[1];
                const float distance = std::hypot(dx, dy);
                if (distance > drag.max_distance) {
                    drag.max_distance = distance;
                }
                // Only horizontal travel counts: dragging one screen height to the right moves the
                // target back 2.6 slots, whatever the window size. Velocity is in slots per
                // second, blended 35% toward each new sample, with gaps shorter than 1 ms clamped.
                scroll.target = drag.start_target + static_cast<double>(dx / height) * -2.6;
                const double step = std::max(e.time - drag.last_time, 0.001);
                drag.velocity += ((scroll.target - drag.last_target) / step - drag.velocity) * 0.35;
                drag.last_time = e.time;
                drag.last_target = scroll.target;
                scroll.since_input = 0;
                // Hover is cleared while dragging, which also keeps integrate_scroll's idle count
                // at zero.
                app.hovered.reset();
                if (!over) {
                    requests.cursor = korvanta::CursorCode::Grab;
                }
            } else if (over) {
                app.hovered.reset();
            } else {
                const Pick pick = pick_disc(app, e.x, e.y);
                app.hovered = pick.hit ? std::optional<std::size_t>(pick.index) : std::nullopt;
                requests.cursor = pick.hit ? korvanta::CursorCode::Pointer
                                           : korvanta::CursorCode::Grab;
            }
            break;
        }
        case PointerKind::Release:
        case PointerKind::Cancel: {
            if (e.kind == PointerKind::Release && e.button != korvanta::MouseButton::Left) {
                break;
            }
            const bool was_dragging = drag.dragging;
            drag.dragging = false;
            if (!was_dragging) {
                break;
            }
            // 6 logical pixels of travel separate a drag from a click. A fling adds 0.2 s worth of
            // velocity, capped at 3 slots either way, and rounds to a whole slot: velocity 10 at
            // target 4.2 gives round(6.2) = 6. Setting since_input to 0.25 makes integrate_scroll
            // resume snapping on the next frame.
            if (drag.max_distance >= 6.0f) {
                scroll.target =
                    std::round(scroll.target + std::clamp(0.2 * drag.velocity, -3.0, 3.0));
                scroll.since_input = 0.25;
            } else if (e.kind == PointerKind::Release) {
                // A cancelled press (focus lost, touch taken over) is no click: it must not open
                // a page the user never chose.
                const Pick pick = pick_disc(app, e.x, e.y);
                if (pick.hit) {
                    select_disc(app, pick.index, services);
                }
            }
            break;
        }
        }
    }
}

// Arrow keys, pressed or repeating, move the target one slot from its rounded value. Enter selects
// the disc at the front slot unless the chrome used it. M or the sound button toggles sound.
// Otherwise the first click or other key in a non-headless run turns sound on, unless the user
// turned it off.
void handle_keys(App& app, const FrameInput& frame, FrameServices& services,
                 WindowRequests& requests) {
    const korvanta::InputState& in = frame.input;
    const bool next = has_name(in.pressed_keys, "ArrowDown", "ArrowRight") ||
                      has_name(in.repeated_keys, "ArrowDown", "ArrowRight");
    const bool previous = has_name(in.pressed_keys, "ArrowUp", "ArrowLeft") ||
                          has_name(in.repeated_keys, "ArrowUp", "ArrowLeft");
    const bool enter = has_name(in.pressed_keys, "Enter", "Enter");
    // The modifiers held at each press, not at the update: Ctrl may be up again by then.
    const bool toggle = has_name(in.plain_pressed_keys, "m", "M");
    const bool fullscreen = has_name(in.plain_pressed_keys, "f", "F");
    bool other_key = false;
    for (const korvanta::Key& key : in.plain_pressed_keys) {
        const auto name = korvanta::key_name(key);
        // Any plain key other than M counts as a gesture, F and unnamed keys included.
        other_key = other_key || !name || (*name != "m" && *name != "M");
    }
    const std::optional<std::uint32_t> activated = services.chrome.activated();
    // A left press over the sound button is not a gesture, so the button's activation toggles
    // sound instead of being joined by an automatic start.
    const bool button = activated == SOUND_BUTTON_ID;
    const bool press = in.left_pressed &&
                       services.chrome.region_at(in.pointer[0], in.pointer[1]) != SOUND_BUTTON_ID;
    const bool start_gesture = press || other_key;

    if (toggle || button) {
        // Turning sound off records that the user chose it, which blocks the automatic start;
        // turning it on clears that record.
        app.sound_off_by_user = app.sound_on;
        app.sound_on = !app.sound_on;
        if (app.sound_on) {
            services.sound.play();
        } else {
            services.sound.pause();
        }
    } else if (start_gesture && !app.headless && !app.sound_on && !app.sound_off_by_user) {
        app.sound_on = true;
        services.sound.play();
    }
    if (fullscreen) {
        // Asks for the opposite of the runner's current fullscreen state.
        requests.fullscreen = !frame.fullscreen;
    }

    Scroll& scroll = app.scroll;
    bool applied = true;
    if (next) {
        scroll.target = std::round(scroll.target) + 1.0;
    } else if (previous) {
        scroll.target = std::round(scroll.target) - 1.0;
    } else if (enter && !activated && !services.chrome.focused()) {
        // An Enter that the chrome used on its focused element is not the cartridge's too.
        const auto& discs = app.tower.discs;
        for (std::size_t i = 0; i < discs.size(); ++i) {
            if (discs[i].slot == app.tower.front_slot) {
                select_disc(app, i, services);
                break;
            }
        }
    } else {
        applied = false;
    }
    // Any applied key resets both idle and since_input, which delays both the automatic advance
    // and the snapping.
    if (applied) {
        scroll.idle = 0;
        scroll.since_input = 0;
    }
}

// Uses the axis with the larger magnitude, with ties going to x; 250 units of delta move the
// target one slot.
void handle_wheel(App& app, const korvanta::InputState& input) {
    if (input.wheel_count == 0) {
        return;
    }
    const float dx = input.wheel[0], dy = input.wheel[1];
    const double d = std::abs(dx) < std::abs(dy) ? dy : dx;
    // A broken delta must not poison the scroll position for the rest of the run.
    if (!std::isfinite(d)) {
        return;
    }
    app.scroll.target += d * 0.004;
    app.scroll.idle = 0;
    app.scroll.since_input = 0;
}

// Advances the scroll clock and counts idle time only while there is no drag and no hover. After
// 0.25 s without input, it eases the target toward its nearest whole slot so the tower settles on
// a disc. After 9 s idle, the target moves one slot forward. The position follows the target at
// rate 16 while dragging and 5 otherwise, and the smoothed pointer follows the raw pointer at rate
// 4.
void integrate_scroll(App& app, double s) {
    Scroll& scroll = app.scroll;
    scroll.clock += s;
    scroll.idle = !app.drag.dragging && !app.hovered ? scroll.idle + s : 0.0;
    scroll.since_input += s;
    // The idle time stays 0 while dragging, so only a free scroll advances by itself.
    const double k = app.drag.dragging ? 16.0 : 5.0;
    if (!app.drag.dragging && scroll.since_input > 0.25) {
        scroll.target = ease(scroll.target, std::round(scroll.target), 6.0, s);
    }
    if (scroll.idle > 9.0) {
        scroll.idle = 0;
        scroll.target = std::round(scroll.target) + 1.0;
    }
    scroll.position = ease(scroll.position, scroll.target, k, s);
    scroll.smoothed_pointer.x = ease(scroll.smoothed_pointer.x, scroll.pointer_ndc.x, 4.0, s);
    scroll.smoothed_pointer.y = ease(scroll.smoothed_pointer.y, scroll.pointer_ndc.y, 4.0, s);
}

// Rounds with saturation, then takes a non-negative modulo: position -1.2 with 5 discs gives r =
// -1 and slot 4. n must be nonzero, which animate_tower ensures.
std::uint64_t front_slot_of(double position, std::size_t n) {
    const auto r = korvanta::round_saturate<std::int64_t>(position);
    const auto count = static_cast<std::int64_t>(n);
    return static_cast<std::uint64_t>(((r % count) + count) % count);
}

// Places each disc on a circle of radius 4.5, with 1.12 units of arc per slot from the scroll
// position, turned by the ring angle 0.32 and jittered by the slot's noise. Discs near the front
// blend toward facing the camera, and every disc leans toward the point the pointer looks at.
void animate_tower(App& app, double s) {
    scene::Tower& tower = app.tower;
    const std::size_t n = tower.discs.size();
    if (n == 0) {
        return;
    }
    const double position = app.scroll.position;
    tower.phase += 0.6 * s;
    tower.front_slot = front_slot_of(position, n);
    // front_project cycles through the CLIP_COUNT projects as the slot index grows.
    tower.front_project = tower.front_slot % CLIP_COUNT;

    const dvec3 c = app.camera.position;
    tower.look_point = c + view_ray(app.camera, app.scroll.smoothed_pointer) * 2.8;

    // theta is the camera's heading about the y axis. With the camera on that axis, h is 0, 1/h is
    // infinite, and the fallback atan2(0, 0) gives 0.
    const double h = std::sqrt(c.x * c.x + c.z * c.z);
    const double inv_h = 1.0 / h;
    const double theta = inv_h > 0.0 && std::isfinite(inv_h) ? std::atan2(c.x / h, c.z / h)
                                                             : std::atan2(0.0, 0.0);
    const dvec4 q_cam = q_y(theta);
    const dvec4 q_ring = q_y(0.32);
    const double cos_ring = std::cos(0.32), sin_ring = std::sin(0.32);
    const double count = static_cast<double>(n);

    for (std::size_t i = 0; i < n; ++i) {
        scene::DiscState& disc = tower.discs[i];
        const double d = wrapped_offset(disc.slot, position, count);
        const double a = std::abs(d);
        // near is the distance in slots capped at 1, so frontness eases, at rate 12, toward 1 at
        // the front and 0 one slot away or further.
        const double near = std::min(a, 1.0);

        disc.hover = ease(disc.hover, app.hovered == i ? 1.0 : 0.0, 8.0, s);
        disc.frontness = ease(disc.frontness, 1.0 - near, 12.0, s);
        const double f = smooth(disc.frontness);
        const double e = smooth(near);

        const std::array<double, 8> nz = noise(disc.slot);
        const double w = std::sin(nz[2] * 6.28 + (nz[1] + 0.6) * tower.phase);
        const double phi = d * 1.12 / 4.5;
        const double yaw = 1.1 * (nz[4] - 0.5) + phi + 0.1 * w;
        const double pitch = 0.7 * (nz[3] - 0.5) + 0.06 * w;
        const double roll = 0.5 * (nz[5] - 0.5);
        const dvec4 q_base = hamilton(hamilton(hamilton(q_ring, q_y(yaw)), q_x(pitch)), q_z(roll));

        const double x0 = 4.5 * std::sin(phi);
        const double y0 = 0.3 + 0.16 * (nz[6] - 0.5) * e + 0.05 * f + 0.02 * w;
        const double z0 = 4.5 * (std::cos(phi) - 1.0) + 0.32 * (nz[7] - 0.5) * e + 0.35 * f;
        disc.position = {x0 * cos_ring + z0 * sin_ring, y0, z0 * cos_ring - x0 * sin_ring - 0.45};
        // Discs more than 5 slots from the position are hidden, and pick_disc skips them.
        disc.visible = a <= 5.0;

        const dvec3 pos = disc.position;
        const double g = std::hypot(c.x - pos.x, c.z - pos.z);
        const double beta = std::atan2((c.y - pos.y) - 0.323, g);
        const dvec4 q_face = hamilton(q_cam, q_x(-(beta + 0.05)));
        // f blends from the noisy ring pose toward facing the camera, pitched by the angle up to
        // the camera taken from a point 0.323 above the disc.
        const dvec4 q1 = slerp(q_base, q_face, f);

        const dvec3 u = safe_normalize(tower.look_point - pos);
        const dvec3 v = safe_normalize(c - pos - dvec3(0.0, 0.323, 0.0));
        // The lean turns the disc's camera-facing direction toward the look point, by 45% of the
        // full turn for back discs and all of it at the front.
        const dvec4 q_lean = slerp({0.0, 0.0, 0.0, 1.0}, arc(v, u), 0.45 + 0.55 * f);
        disc.orientation = hamilton(q_lean, q1);

        double goal = 0.0, rate = 6.0;
        // Only the front disc, once its frontness passes 0.8, pulls toward 1 at rate 3; every
        // other disc returns to 0 at rate 6. Spin speed therefore ranges from 0.135 per second at
        // no pull to 0.9 per second at full pull.
        if (disc.slot == tower.front_slot) {
            tower.front_position = disc.position;
            if (disc.frontness > 0.8) {
                goal = 1.0;
                rate = 3.0;
            }
        }
        disc.pull = ease(disc.pull, goal, rate, s);
        disc.spin += (disc.pull * 0.85 + 0.15) * 0.9 * s;
        disc.slide = smooth(disc.pull) * -0.13;
        disc.bounds = disc.file_bounds;
        // slide is at most -0.13 in magnitude, so bounds 1 and 3 shift by up to 0.13/0.68 ≈ 0.19.
        disc.bounds[1] += disc.slide / -0.68;
        disc.bounds[3] += disc.slide / -0.68;
    }
}

// Carries the view ray into each visible disc's shell space and intersects it with the pick box by
// the slab method. The hit is mapped back to world space so that distances from different discs
// compare, and the nearest one wins. A camera inside a box uses the exit point.
Pick pick_disc(const App& app, double x, double y) {
    const dvec3 c = app.camera.position;
    const dvec3 dir = view_ray(app.camera, ndc(app.output_size, x, y));
    const scene::Tower& tower = app.tower;
    Pick best;
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < tower.discs.size(); ++i) {
        if (!tower.discs[i].visible) {
            continue;
        }
        const glm::dmat4 m = tower.part_transform(i, scene::PartKind::Shell, false);
        const glm::dmat4 inv = glm::inverse(m);
        const dvec3 o = dvec3(inv * dvec4(c, 1.0));
        const dvec3 d = glm::normalize(dvec3(inv * dvec4(dir, 0.0)));
        double entry = -std::numeric_limits<double>::infinity();
        double exit = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k) {
            // With a negative direction the planes swap roles, so t1 stays the nearer one.
            const double r = 1.0 / d[k];
            double t1 = (tower.pick_min[k] - o[k]) * r;
            double t2 = (tower.pick_max[k] - o[k]) * r;
            if (r < 0.0) {
                std::swap(t1, t2);
            }
            // fmax/fmin pass over the NaN of 0 * inf (a ray in the slab's plane).
            entry = std::fmax(entry, t1);
            exit = std::fmin(exit, t2);
        }
        if (exit < 0.0 || exit < entry) {
            continue;
        }
        const double t = entry >= 0.0 ? entry : exit;
        const dvec3 hit = dvec3(m * dvec4(o + t * d, 1.0));
        const double distance = glm::length(hit - c);
        if (distance < nearest) {
            nearest = distance;
            best = {true, i};
        }
    }
    return best;
}

// A disc that is not at the front is only scrolled to, by the shortest wrapped offset. A front
// disc with a URL sends a cue if sound is on and opens the link outside headless runs; a disc
// without a URL does nothing. index must be valid for both app.tower.discs and app.scene.discs.
void select_disc(App& app, std::size_t index, FrameServices& services) {
    const scene::DiscState& disc = app.tower.discs[index];
    if (disc.slot != app.tower.front_slot) {
        const double n = static_cast<double>(app.tower.discs.size());
        app.scroll.target =
            app.scroll.position + wrapped_offset(disc.slot, app.scroll.position, n);
        app.scroll.since_input = 0;
        return;
    }
    const auto& url = app.scene.discs[index].project.url;
    if (!url) {
        return;
    }
    if (app.sound_on) {
        services.sound.push(korvanta::audio::SynthMessage::of({2.0f}));
    }
    if (!app.headless) {
        services.opener.open(*url);
    }
}

// Only while sound is on: a change of front project sends one message, and every frame sends the
// scroll gap doubled, so target 3 with position 2.75 gives 0.5.
void send_cues(App& app, std::uint64_t previous_project, SoundControl& sound) {
    if (!app.sound_on) {
        return;
    }
    if (app.tower.front_project != previous_project) {
        sound.push(korvanta::audio::SynthMessage::of({1.0f, 0.0f}));
    }
    const auto d = static_cast<float>(2.0 * (app.scroll.target - app.scroll.position));
    sound.push(korvanta::audio::SynthMessage::of({0.0f, d, 1.0f}));
}

// Orbits the camera at radius 4.6 around a point 0.45 behind the origin, its angle swaying with
// the pointer and a slow sine and its height following the front disc. The focus distance moves
// 20% of the way toward the front disc each frame, regardless of the step length.
void move_camera(App& app, double s) {
    Scroll& scroll = app.scroll;
    const double a = scroll.smoothed_pointer.x * 0.08 + 0.32 + std::sin(scroll.clock * 0.05) * 0.06;
    scroll.camera_height = ease(scroll.camera_height, app.tower.front_position.y - 0.06, 2.0, s);
    const dvec3 eye{4.6 * std::sin(a), scroll.camera_height + 0.36 + scroll.smoothed_pointer.y * 0.05,
                    4.6 * std::cos(a) - 0.45};
    app.camera.position = eye;
    app.camera.orientation = scene::look_at(eye, {0.0, scroll.camera_height, -0.45}, app.camera_up);
    app.focus_distance +=
        (glm::length(eye - app.tower.front_position) - app.focus_distance) * 0.2;
}

// Blocks until the decoder publishes a frame beyond those consumed, reports an error, or 4 s pass,
// polling every 2 ms.
void wait_first_picture(const ClipPlayback& playback) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::seconds(4);
    const korvanta::VideoShared& shared = *playback.shared;
    while (true) {
        if (shared.published.load(std::memory_order_acquire) > playback.consumed ||
            shared.has_error() || clock::now() >= until) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Acts only on capture playbacks whose clock has not stalled, so once stalled() holds it never
// retries. If advancing to the scroll clock fails within CLIP_STALL_SECONDS, the clip is marked as
// given up and a message is logged.
void catch_up_clip(App& app) {
    std::optional<ClipPlayback>& playback = app.video_screen.playback;
    if (!playback || !playback->clock || playback->clock->stalled()) {
        return;
    }
    if (!playback->clock->advance(app.scroll.clock, CLIP_STALL_SECONDS)) {
        app.video_screen.clip_given_up = true;
        korvanta::print_err(korvanta::format(
            "[quorvanel] the {} loop made no progress for {} s: the capture goes on without it",
            app.video_screen.current.value_or(0), CLIP_STALL_SECONDS));
    }
}

// A front project with a clip that differs from the wanted one starts FadingOut, and the cover
// rises at 7 per second. Once the cover is full, the clip is switched and the state becomes
// Starting. Starting lasts until the renderer moves it to FadingIn or until 2.5 s pass. FadingIn
// lowers the cover at 2.4 per second down to Idle. A failed start logs a message and leaves no
// playback.
void step_video_screen(App& app, double s, ClipStarter& starter) {
    VideoScreen& screen = app.video_screen;
    const std::uint64_t front = app.tower.front_project;
    // A project without a clip entry never triggers a fade, so the current clip keeps playing.
    if (front < screen.clips.size() && screen.clips[front] && screen.wanted != front) {
        screen.wanted = front;
        screen.state = ScreenState::FadingOut;
    }
    screen.history_clock += s;
    // light_rate is the ease factor for rate 3 over this step; the renderer also receives it
    // through the feed.
    screen.light_rate = 1.0 - std::exp(-3.0 * s);
    screen.screen_clock += s;

    if (screen.state == ScreenState::FadingOut) {
        screen.cover = std::min(screen.cover + 7.0 * s, 1.0);
        if (screen.cover >= 1.0 && screen.wanted) {
            const std::uint64_t p = *screen.wanted;
            screen.current = p;
            screen.state = ScreenState::Starting;
            screen.starting_time = 0;
            std::optional<ClipPlayback> next;
            if (auto started = starter.start(*screen.clips[p])) {
                next = std::move(started).value();
            } else {
                korvanta::print_err(korvanta::format("[quorvanel] the {} loop doesn't open: {}", p,
                                                     started.error()));
            }
            // Assigning stops the previous clip's thread.
            screen.playback = std::move(next);
            screen.first_frame_pending = true;
            // On the application's time the catch-up after the steps does this waiting.
            if (app.headless && screen.playback && !screen.playback->clock) {
                wait_first_picture(*screen.playback);
            }
        }
    }
    if (screen.state == ScreenState::Starting) {
        screen.starting_time += s;
        if (screen.starting_time > 2.5) {
            screen.state = ScreenState::FadingIn;
        }
    }
    if (screen.state == ScreenState::FadingIn) {
        screen.cover = std::max(screen.cover - 2.4 * s, 0.0);
        // The max clamp makes the cover reach exactly zero.
        if (screen.cover == 0.0) {
            screen.state = ScreenState::Idle;
        }
    }

    for (scene::DiscState& disc : app.tower.discs) {
        if (!disc.is_live) {
            continue;
        }
        double goal = 0.0;
        // Only live discs at the front that show the current project light up, to 1 - cover; every
        // other live disc fades toward dark.
        if (screen.current && disc.slot == app.tower.front_slot && disc.project == *screen.current) {
            goal = 1.0 - screen.cover;
        }
        disc.screen_light += (goal - disc.screen_light) * screen.light_rate;
    }
}

// Order matters: input moves the target before integrate_scroll moves the position. The tower is
// animated before the cues compare front_project and before the camera follows the front disc, and
// the video screen reads the new front project. Pacing comes first so that its wait happens before
// any state changes. frame_dt keeps the capped step for the renderer.
void update_app(App& app, const FrameInput& frame, FrameServices& services,
                WindowRequests& requests) {
    const double s = frame_step(frame.dt);
    if (app.capture_run) {
        pace_capture(app, s);
    }
    // quality.step takes the raw dt; when it returns true, the targets are resized at once,
    // provided a view is given.
    if (app.quality.step(frame.dt) && services.view) {
        services.view->resize(app);
    }
    handle_pointer_events(app, frame.input, services, requests);
    handle_keys(app, frame, services, requests);
    handle_wheel(app, frame.input);
    integrate_scroll(app, s);
    const std::uint64_t previous_project = app.tower.front_project;
    animate_tower(app, s);
    send_cues(app, previous_project, services.sound);
    move_camera(app, s);
    step_video_screen(app, s, services.clips);
    if (app.capture_run) {
        catch_up_clip(app);
    }
    app.frame_dt = s;
}

}  // namespace quorvanel
