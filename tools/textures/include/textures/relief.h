// Normal maps from height fields. A texel stores n·0.5 + 0.5 of the unit normal in the
// picture's own frame: x along the columns (u), y along the rows (v, downward), z out of the
// surface; that is the frame the part and floor shaders map texels through.
#pragma once

#include <textures/image.h>

namespace textures {

// `strength` is height units per pixel step that tilt the normal by 45 degrees; `wrap` takes the
// differences across the borders (tileable fields), else they are one-sided there.
Image normal_map(const Plane& height, float strength, bool wrap);

}  // namespace textures
