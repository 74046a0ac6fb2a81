// Fixed poses of the tower and the camera for the renderer's tests: the cartridges on their ring
// around a front slot (no wobble, no lean) and the camera at its resting point.
#pragma once

#include <algorithm>
#include <cmath>

#include "scene/camera.h"
#include "scene/tower.h"

namespace quorvanel::gpu::testing {

// Slot `front` in front; the ring's eleven nearest are visible.
inline void place_on_ring(scene::Tower& tower, double front) {
    const double n = static_cast<double>(tower.discs.size());
    for (scene::DiscState& d : tower.discs) {
        double offset = static_cast<double>(d.slot) - front;
        offset -= std::round(offset / n) * n;
        const double a = std::abs(offset);
        const double f = 1.0 - std::min(a, 1.0);
        const double phi = offset * 1.12 / 4.5;
        const double x0 = 4.5 * std::sin(phi);
        const double y0 = 0.3 + 0.05 * f;
        const double z0 = 4.5 * (std::cos(phi) - 1.0) + 0.35 * f;
        d.position = {x0 * std::cos(0.32) + z0 * std::sin(0.32), y0,
                      z0 * std::cos(0.32) - x0 * std::sin(0.32) - 0.45};
        const double yaw = phi + 0.32;
        d.orientation = {0.0, std::sin(yaw / 2), 0.0, std::cos(yaw / 2)};
        d.visible = a <= 5.0;
        d.frontness = f;
        if (a == 0.0) {
            tower.front_position = d.position;
            tower.front_slot = d.slot;
            tower.front_project = d.project;
        }
    }
}

// The resting camera for a tower whose front cartridge stands at `height`.
inline void rest_camera(scene::Camera& camera, double height) {
    const double a = 0.32;
    const glm::dvec3 eye{4.6 * std::sin(a), height + 0.36, 4.6 * std::cos(a) - 0.45};
    camera.position = eye;
    camera.orientation = scene::look_at(eye, {0.0, height, -0.45}, {0.0, 1.0, 0.0});
}

}  // namespace quorvanel::gpu::testing
