# Audio output: the rings between the main thread and the audio thread, the mixer and its output
# callback, the engine with its SDL output layer, and the spectrum analysis.
find_package(SDL2 REQUIRED)

add_library(korvanta_audio STATIC
    src/audio/analysis.cpp
    src/audio/engine.cpp
    src/audio/messages.cpp
    src/audio/mixer.cpp
    src/audio/output.cpp
    src/audio/sdl_device.cpp
    src/audio/spectrum.cpp
)
target_include_directories(korvanta_audio PUBLIC include)
target_link_libraries(korvanta_audio
    PUBLIC korvanta_base korvanta_synth
    PRIVATE SDL2::SDL2)
