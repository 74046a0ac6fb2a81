// Frames as the encoder takes them: 8-bit 4:2:0 planes converted from the drawn RGB with one of
// the clips' colour descriptions.
#pragma once

#include <cstdint>
#include <vector>

namespace clips {

// How a clip's samples are coded and described in its SPS.
enum class ClipColour : std::uint8_t {
    Bt709Limited,  // described: BT.709 primaries, transfer and matrix, limited range
    Bt601Limited,  // described: SMPTE 170M, limited range
    Bt709Full,     // described: BT.709, full range
    Undescribed,   // no video signal description; coded as BT.709 limited, the readers' default
};

struct Yuv420 {
    int width = 0;  // even
    int height = 0;  // even
    std::vector<std::uint8_t> y;  // width x height
    std::vector<std::uint8_t> u;  // width/2 x height/2
    std::vector<std::uint8_t> v;
};

// `argb` is a cairo ARGB32 image (opaque, rows of `stride` bytes) in gamma-encoded sRGB values.
// Chroma is taken from the average colour of each 2 x 2 block.
Yuv420 rgb_to_yuv(const std::uint8_t* argb, int stride, int width, int height, ClipColour colour);

}  // namespace clips
