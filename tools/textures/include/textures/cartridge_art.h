// The per-cartridge pictures: the printed label (colour, normal, surface) and the shutter's ink
// (ink, normal, surface). Disc N carries project N mod 12; discs N and N + 12 are the two
// editions of one project: the same design in another colourway and edition number.
#pragma once

#include <span>
#include <string_view>

#include <typeset/typeset.h>

#include <textures/image.h>

namespace textures {

inline constexpr int DISC_COUNT = 24;
inline constexpr int PROJECT_COUNT = 12;

struct Project {
    std::string_view slug;
    std::string_view name;
    float hue;  // degrees: the label's main colour, matched to the shell's tint
};

// The twelve projects in index order.
std::span<const Project> projects();

struct Size {
    int width;
    int height;
};

// The renderer's sizes: every layer of an array has the same one. Detail maps are half size.
inline constexpr Size PRINT_COLOR_SIZE{648, 612};
inline constexpr Size SHUTTER_INK_SIZE{458, 314};

// The weights the designs use; each thread holds its own set (a Font is single-threaded).
struct Fonts {
    const typeset::Font& heavy;
    const typeset::Font& bold;
    const typeset::Font& regular;
};

struct ArtMaps {
    Image color;    // RGBA, sRGB, straight alpha = coverage (label paper or shutter ink)
    Image normal;   // RGB, half size, encoded as the relief header tells
    Image surface;  // RGB, half size: r occlusion (1), g roughness, b metalness
};

// `size` is the colour map's size (PRINT_COLOR_SIZE for the assets; tests draw smaller ones).
ArtMaps make_print(int disc, const Fonts& fonts, Size size);

// For the shutter the surface's g is a factor on the part's roughness and b is bare metal
// (1 - ink coverage), as the shutter shader derives it.
ArtMaps make_shutter(int disc, const Fonts& fonts, Size size);

}  // namespace textures
