// The disc cartridge, modelled procedurally in nine meshes. Units are the shell's own: the Shell
// spans x -1..1, y -SHELL_HALF_HEIGHT..SHELL_HALF_HEIGHT, z -SHELL_HALF_THICKNESS..
// SHELL_HALF_THICKNESS (one unit is 36 mm of a 72 x 68 x 5 mm cartridge), +z is the front. The
// spinning parts (Clamp, Disc, Hub, Mirror, Rim) are centred on their own origin, the spinner
// axis, and lie in its xy plane; the body parts (Print, Shell, Shutter, Tab) are centred on the
// body origin.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "mesh.h"

namespace author {

inline constexpr double SHELL_HALF_HEIGHT = 0.9444563388824463;
inline constexpr double SHELL_HALF_THICKNESS = 0.0715353861451149;
// Body units (the scene's placements) per mesh unit; every part uses it.
inline constexpr double PART_SCALE = 0.36;
// The spinner origin in body units: the disc sits a little left of the cartridge's centre.
inline constexpr double SPINNER_X = -0.018;
// The shutter-label rectangle in label coordinates (u right, v down, over the whole front face):
// the shutter plate covers exactly this rectangle when closed.
inline constexpr std::array<double, 4> SHUTTER_BOUNDS = {0.6020833333333333, 0.35294117647058826, 1,
                                                         0.6411764705882353};

// Tessellation: the defaults make the committed file, whose meshes have fixed vertex and index
// counts; smaller numbers make quick tests.
struct Detail {
    // Segments around the spinner axis.
    int disc_segments = 96;
    int mirror_segments = 192;
    int rim_segments = 72;
    int hub_segments = 64;
    int clamp_segments = 144;
    int hub_hole_segments = 94;  // the opening in the shell's back plate (even)
    // Pieces of a quarter circle.
    int corner_arcs = 12;   // per plan-view corner of the shell and of its window
    int rib_arcs = 6;       // per corner of a grip rib, two of which make each rounded end
    int edge_fillet = 8;    // the shell's outer edges
    int cavity_fillet = 3;  // the shell's inner edges
    int clamp_roll = 4;     // the clamp's rolled edge
    int shutter_bend = 3;   // the shutter's outer face around the shell's edge
    int tab_arcs = 4;       // per plan-view corner of the write-protect tab
    int tab_fillet = 5;     // the tab's edges
};

struct NamedMesh {
    std::string name;
    Mesh mesh;
};

// The nine meshes, in the file's order (by name).
std::vector<NamedMesh> build_cartridge(const Detail& detail = {});

}  // namespace author
