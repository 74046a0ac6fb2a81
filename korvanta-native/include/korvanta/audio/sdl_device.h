// The audio output layer on SDL2's audio: the default output device and its streams. Main thread.
#pragma once

#include <memory>

#include <korvanta/audio/device.h>

namespace korvanta::audio {

// SDL's audio subsystem starts on the first question (no device is opened until a stream is
// built); it reads SDL_AUDIODRIVER then: "dummy" or "disk" give a real callback thread without a
// sound card.
std::unique_ptr<AudioDevice> make_sdl_audio_device();

}  // namespace korvanta::audio
