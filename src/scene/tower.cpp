/*
 * Turns the parsed scene and the geometry bytes into the tower, then composes each part's world
 * matrix from it. `make` checks the geometry, copies each Disc into a DiscState, and takes the
 * nine part placements by name in PartKind order. `part_transform` reads the animated fields as
 * they were last written and chains cartridge, body, optional spinner turn and part. Its matrices
 * are meant for column vectors, so the rightmost factor applies first.
 */
#include "scene/tower.h"

#include <cmath>

#include <korvanta/diag.h>

#include "scene/geometry.h"

namespace scene {

namespace {

// Cartridges are drawn slightly smaller than their meshes so that neighbours never touch.
constexpr double CARTRIDGE_SCALE = 0.95;

glm::dvec3 vec3(const std::array<double, 3>& a) {
    return {a[0], a[1], a[2]};
}

glm::dmat4 translation(const glm::dvec3& t) {
    glm::dmat4 m(1.0);
    // Column 3 holds the offset with w set to 1, which places it as a translation for column
    // vectors.
    m[3] = glm::dvec4(t, 1.0);
    return m;
}

glm::dmat4 scaling(const glm::dvec3& s) {
    glm::dmat4 m(1.0);
    m[0][0] = s.x;
    m[1][1] = s.y;
    m[2][2] = s.z;
    return m;
}

}  // namespace

glm::dmat4 rotation(const glm::dvec4& q) {
    double x = q.x, y = q.y, z = q.z, w = q.w;
    glm::dmat4 m(1.0);
    // Each assignment sets one column. The quaternion (0, 0, 0, 1) gives the identity, and a
    // quaternion that is not unit length scales as well as rotates.
    m[0] = {1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0};
    m[1] = {2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, 0};
    m[2] = {2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0};
    return m;
}

Tower Tower::make(const Scene& scene, korvanta::Bytes geometry) {
    check_geometry(scene.geometry, geometry);
    PickBox box = shell_pick_box(scene.geometry, geometry);

    Tower tower;
    tower.pick_min = box.min;
    tower.pick_max = box.max;
    tower.discs.reserve(scene.discs.size());
    for (const Disc& disc : scene.discs) {
        DiscState state;
        state.bounds = disc.shutter_bounds;
        // Both start as the description's rectangle; `bounds` is the copy that later moves with
        // the slide.
        state.file_bounds = disc.shutter_bounds;
        state.project = disc.index;
        state.slot = disc.order;
        state.is_live = disc.is_live;
        tower.discs.push_back(state);
    }
    for (std::size_t k = 0; k < PART_KIND_COUNT; ++k) {
        // `part` is fatal when a name is absent, so every one of the nine names must appear in the
        // scene's parts.
        const Part& part = scene.part(PART_NAMES[k]);
        tower.placements[k] = PartPlacement{
            .position = vec3(part.position),
            .quaternion = {part.quaternion[0], part.quaternion[1], part.quaternion[2],
                           part.quaternion[3]},
            .scale = vec3(part.scale),
            .spinning = part.parent == "spinner",
        };
    }
    tower.body_position = vec3(scene.body.position);
    tower.spinner_position = vec3(scene.spinner.position);
    return tower;
}

glm::dmat4 Tower::part_transform(std::size_t disc, PartKind kind, bool lift) const {
    auto k = static_cast<std::size_t>(kind);
    KORVANTA_CHECK(disc < discs.size(), "part_transform: no such cartridge");
    KORVANTA_CHECK(k < PART_KIND_COUNT, "part_transform: no such part kind");
    const DiscState& d = discs[disc];
    const PartPlacement& p = placements[k];

    glm::dmat4 cartridge =
        translation(d.position) * rotation(d.orientation) * scaling(glm::dvec3(CARTRIDGE_SCALE));
    glm::dmat4 body = cartridge * translation(body_position);
    // The slide is added to the part's y in body space; since the slide is zero or negative, a
    // lifted part moves down the body's y axis.
    double lifted = lift ? d.slide : 0.0;
    glm::dmat4 part = translation(p.position + glm::dvec3(0.0, lifted, 0.0)) *
                      rotation(p.quaternion) * scaling(p.scale);
    if (!p.spinning) {
        return body * part;
    }
    // A turn by -spin about the spinner's local z axis.
    double half = -d.spin / 2;
    // A quaternion for angle a about z is (0, 0, sin(a/2), cos(a/2)). With spin π/2, half is -π/4,
    // giving a -90° turn.
    glm::dmat4 spin = rotation({0.0, 0.0, std::sin(half), std::cos(half)});
    return body * translation(spinner_position) * spin * part;
}

}  // namespace scene
