# The windowed run on SDL2: the window shell, the runner and the event loop.
find_package(SDL2 REQUIRED)

add_library(korvanta_runner STATIC
    src/runner.cpp
    src/window/sdl_window.cpp
    src/window/window_runner.cpp
)
target_include_directories(korvanta_runner PUBLIC include)
target_link_libraries(korvanta_runner PUBLIC korvanta_gpu korvanta_services korvanta_audio
    korvanta_overlay SDL2::SDL2)

target_link_libraries(korvanta_native PUBLIC korvanta_runner)

# The frame statistics and the pass timer that the runner keeps.
target_link_libraries(korvanta_runner PUBLIC korvanta_stats)
