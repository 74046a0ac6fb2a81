// One frame of stereo audio as it passes between the stages of the master chain.
#pragma once

namespace sound {

struct StereoSample {
    float left = 0;
    float right = 0;
};

}  // namespace sound
