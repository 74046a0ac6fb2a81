// The JSON shape of each scene record: its name in error texts, its keys in declared order (the
// order of the array form and of missing-field reports) and the member each key fills.
#pragma once

#include <array>
#include <string_view>
#include <tuple>

#include "scene/data.h"

namespace scene {

// Declared but never defined: only the specialisations below exist. The reader's record overload
// requires `Record<T>::NAME`, so it is chosen only for these types, and any other type must match
// another `read` overload.
template <class T>
struct Record;

// Position k of KEYS names the member at position k of MEMBERS. The reader checks only that the
// two counts agree, so moving an entry in one list without the other makes that key fill the wrong
// member.
template <>
struct Record<Scene> {
    static constexpr std::string_view NAME = "Scene";
    // The keys run alphabetically, so the array form of a Scene lists body first and spinner last.
    // When several keys are absent, the error names the first absent required one in this order.
    static constexpr std::array<std::string_view, 8> KEYS = {
        "body", "discs", "floor", "fog", "geometry", "parts", "screen", "spinner"};
    static constexpr auto MEMBERS =
        std::make_tuple(&Scene::body, &Scene::discs, &Scene::floor, &Scene::fog, &Scene::geometry,
                        &Scene::parts, &Scene::screen, &Scene::spinner);
};

template <>
struct Record<Disc> {
    static constexpr std::string_view NAME = "Disc";
    // Keys are matched as exact strings against the JSON names, which differ from the member
    // names. An input key "is_live" is therefore unknown and dropped, and isLive is then reported
    // missing unless its member is optional.
    static constexpr std::array<std::string_view, 7> KEYS = {
        "index", "isLive", "order", "parts", "project", "shell", "shutterBounds"};
    static constexpr auto MEMBERS =
        std::make_tuple(&Disc::index, &Disc::is_live, &Disc::order, &Disc::parts, &Disc::project,
                        &Disc::shell, &Disc::shutter_bounds);
};

template <>
struct Record<Plain> {
    // An object may omit a key only when its member's type is std::optional. Any other absent key
    // is reported as a missing field once the closing brace has been read.
    static constexpr std::string_view NAME = "Plain";
    static constexpr std::array<std::string_view, 4> KEYS = {"anisotropy", "color", "metalness",
                                                             "roughness"};
    static constexpr auto MEMBERS =
        std::make_tuple(&Plain::anisotropy, &Plain::color, &Plain::metalness, &Plain::roughness);
};

template <>
struct Record<Project> {
    static constexpr std::string_view NAME = "Project";
    static constexpr std::array<std::string_view, 3> KEYS = {"slug", "url", "video"};
    static constexpr auto MEMBERS = std::make_tuple(&Project::slug, &Project::url, &Project::video);
};

template <>
struct Record<Shell> {
    static constexpr std::string_view NAME = "Shell";
    // With sixteen keys, the array form must hold exactly sixteen elements. Fifteen gives "invalid
    // length 15, expected struct Shell with 16 elements", and a seventeenth is reported as
    // trailing characters where it starts.
    static constexpr std::array<std::string_view, 16> KEYS = {
        "attenuationColor", "attenuationDistance", "backAmount",   "backColor",         "color",
        "edgeColor",        "edgeDepth",           "edgeStrength", "emissive",          "liveEdge",
        "rimStrength",      "roughness",           "scatter",      "specularIntensity", "thickness",
        "transmission"};
    static constexpr auto MEMBERS =
        std::make_tuple(&Shell::attenuation_color, &Shell::attenuation_distance,
                        &Shell::back_amount, &Shell::back_color, &Shell::color, &Shell::edge_color,
                        &Shell::edge_depth, &Shell::edge_strength, &Shell::emissive,
                        &Shell::live_edge, &Shell::rim_strength, &Shell::roughness, &Shell::scatter,
                        &Shell::specular_intensity, &Shell::thickness, &Shell::transmission);
};

template <>
struct Record<Floor> {
    static constexpr std::string_view NAME = "Floor";
    static constexpr std::array<std::string_view, 6> KEYS = {"beam",  "color",  "exposure",
                                                             "model", "screen", "spot"};
    static constexpr auto MEMBERS = std::make_tuple(&Floor::beam, &Floor::color, &Floor::exposure,
                                                    &Floor::model, &Floor::screen, &Floor::spot);
};

template <>
struct Record<Fog> {
    static constexpr std::string_view NAME = "Fog";
    static constexpr std::array<std::string_view, 5> KEYS = {"alpha", "clouds", "color", "fade",
                                                             "scale"};
    static constexpr auto MEMBERS =
        std::make_tuple(&Fog::alpha, &Fog::clouds, &Fog::color, &Fog::fade, &Fog::scale);
};

template <>
struct Record<Geometry> {
    static constexpr std::string_view NAME = "Geometry";
    // In the array form, the first element fills index_bytes_offset and the second fills parts.
    static constexpr std::array<std::string_view, 2> KEYS = {"indexBytesOffset", "parts"};
    static constexpr auto MEMBERS =
        std::make_tuple(&Geometry::index_bytes_offset, &Geometry::parts);
};

template <>
struct Record<GeometryPart> {
    static constexpr std::string_view NAME = "GeometryPart";
    static constexpr std::array<std::string_view, 4> KEYS = {"indexCount", "indexOffset",
                                                             "vertexCount", "vertexOffset"};
    static constexpr auto MEMBERS =
        std::make_tuple(&GeometryPart::index_count, &GeometryPart::index_offset,
                        &GeometryPart::vertex_count, &GeometryPart::vertex_offset);
};

template <>
struct Record<Part> {
    static constexpr std::string_view NAME = "Part";
    static constexpr std::array<std::string_view, 4> KEYS = {"parent", "position", "quaternion",
                                                             "scale"};
    static constexpr auto MEMBERS =
        std::make_tuple(&Part::parent, &Part::position, &Part::quaternion, &Part::scale);
};

template <>
struct Record<Screen> {
    static constexpr std::string_view NAME = "Screen";
    static constexpr std::array<std::string_view, 4> KEYS = {"brightness", "light", "model",
                                                             "volume"};
    static constexpr auto MEMBERS =
        std::make_tuple(&Screen::brightness, &Screen::light, &Screen::model, &Screen::volume);
};

template <>
struct Record<Placement> {
    static constexpr std::string_view NAME = "Placement";
    // With a single key the expected text reads "struct Placement with 1 element": the reader
    // drops the plural s only when the count is one.
    static constexpr std::array<std::string_view, 1> KEYS = {"position"};
    static constexpr auto MEMBERS = std::make_tuple(&Placement::position);
};

template <>
struct Record<Light> {
    static constexpr std::string_view NAME = "Light";
    // The array form is [height, model, width], following this list rather than the order in which
    // the struct declares its members.
    static constexpr std::array<std::string_view, 3> KEYS = {"height", "model", "width"};
    static constexpr auto MEMBERS = std::make_tuple(&Light::height, &Light::model, &Light::width);
};

template <>
struct Record<Volume> {
    static constexpr std::string_view NAME = "Volume";
    static constexpr std::array<std::string_view, 6> KEYS = {"blur",  "brightness", "ground",
                                                             "model", "spread",     "threshold"};
    // The member pointers sit in a constexpr tuple and are reached by a compile-time index, so for
    // each key only the matching member's `read` overload runs.
    static constexpr auto MEMBERS =
        std::make_tuple(&Volume::blur, &Volume::brightness, &Volume::ground, &Volume::model,
                        &Volume::spread, &Volume::threshold);
};

}  // namespace scene
