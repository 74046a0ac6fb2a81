// The pictures every cartridge and the floor share: the clamp's printed plate, the smudges on
// the shells, the fog sprite and the concrete floor's three maps. Sizes are parameters so the
// tests can draw small ones; the assets use the constants.
#pragma once

#include <textures/cartridge_art.h>
#include <textures/image.h>

namespace textures {

inline constexpr int CLAMP_SIZE = 1024;
inline constexpr int SMUDGES_SIZE = 1024;
inline constexpr int CLOUD_SIZE = 256;
inline constexpr int CONCRETE_SIZE = 2048;

// RGB, sRGB: turned metal with a printed ring of type; the picture spans the plate's diameter.
Image make_clamp(const Fonts& fonts, int size);

// RGB, raw: red = how greasy (0 clean .. 1), tileable; finger marks and wiped blotches.
Image make_smudges(int size);

// RGB, raw: red = the sprite's density, soft, zero towards the borders.
Image make_cloud(int size);

struct ConcreteMaps {
    Image diffuse;    // RGB, sRGB
    Image normal;     // RGB, raw, the relief header's encoding
    Image roughness;  // RGB, raw, red = roughness
};

// All three tile seamlessly: every feature lives on the torus of the picture.
ConcreteMaps make_concrete(int size);

}  // namespace textures
