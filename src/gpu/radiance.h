// Reads a Radiance RGBE picture (the embedded studio environment) into half-float RGBA texels.
// Pure function over the file's bytes; any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <korvanta/assets.h>
#include <korvanta/result.h>

namespace quorvanel {

// The error of a file whose header has no usable resolution line.
inline constexpr std::string_view NOT_A_RADIANCE_PICTURE =
    "the environment isn't a Radiance picture";

struct RadiancePicture {
    std::size_t width = 0;
    std::size_t height = 0;
    // width·height texels of (r, g, b, 1) half floats, rows top to bottom as in the file; every
    // channel is finite and at most 65,504.
    std::vector<std::uint16_t> texels;
};

// The resolution line is the first header line of exactly four words "-Y H +X W"; the pixels
// follow its line feed. Data that ends early, or a run or literal passing the end of its scanline,
// is an error whose text begins with "index out of range"; no partial picture is returned.
korvanta::Result<RadiancePicture> read_radiance(korvanta::Bytes file);

}  // namespace quorvanel
