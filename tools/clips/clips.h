// The twelve project clips: one looping motion piece per project, the project's name typeset over
// generative motion, drawn with cairo, encoded with OpenH264 and written as MP4.
#pragma once

#include <span>
#include <string_view>

#include <korvanta/result.h>
#include <typeset/typeset.h>

#include "encoder.h"
#include "picture.h"

namespace clips {

struct ClipSpec {
    int index;              // the project's index, which also picks its design
    std::string_view slug;  // the file is videos/{slug}.mp4
    std::string_view name;  // the title in the clip
    int seconds;            // loop length, 6 to 8
    ClipColour colour;
};

// The twelve clips in project order.
std::span<const ClipSpec> clip_specs();

constexpr int FRAME_RATE = 30;
constexpr int CLIP_WIDTH = 768;  // the screen texture's size
constexpr int CLIP_HEIGHT = 432;

struct ClipSize {
    int width = CLIP_WIDTH;    // even
    int height = CLIP_HEIGHT;  // even
    int frames = 0;            // 0: the clip's whole loop
};

// Bits per second for a clip of `width` x `height`: about 1.2 MB for a 7 s clip at full size.
int clip_bitrate(int width, int height);

// Draws frame `frame` of a loop of `frames` frames at `width` x `height` into `cr` (the design is
// authored at 768 x 432 and scaled).
void draw_clip_frame(cairo_t* cr, const ClipSpec& spec, const typeset::Font& font, int frame,
                     int frames, int width, int height);

// The whole MP4 file of one clip.
korvanta::Result<ByteString> make_clip(const ClipSpec& spec, const typeset::Font& font,
                                       ClipSize size);

}  // namespace clips
