// The studio environment: a small photographic studio seen from its centre, a metre above a
// concrete floor: dark walls and ceiling, softboxes and strip lights of high dynamic range, and
// the floor and walls lit by them. Radiance is linear, in the picture's own units (the brightest
// strips are about 40, the surround about 0.01 … 0.05).
#pragma once

#include <span>
#include <vector>

#include <glm/vec3.hpp>

namespace environment {

// One rectangular light, emitting toward the studio's centre from its front face.
struct Panel {
    glm::dvec3 centre;    // metres, y up, the viewpoint at the origin
    glm::dvec3 half_u;    // half the width, along the panel
    glm::dvec3 half_v;    // half the height
    glm::dvec3 radiance;  // of the diffuser's middle
    bool softbox = true;  // softboxes are brighter in the middle; strips are even
};

std::span<const Panel> studio_lights();

// The radiance seen along the unit `direction`.
glm::dvec3 studio_radiance(const glm::dvec3& direction);

// The direction of the equirectangular picture point (s, t), both 0 … 1 from the left and the
// top: azimuth atan2(z, x) = (s - 0.5)·2π, elevation (0.5 - t)·π.
glm::dvec3 equirectangular_direction(double s, double t);

// width × width/2 pixels of linear RGB, rows top to bottom, each the mean of samples × samples
// directions; rows are independent, so `threads` (0: all cores) never changes the result.
std::vector<float> render_studio(int width, int samples, unsigned threads = 0);

}  // namespace environment
