# The windowed run on SDL2: the window shell, the runner and the event loop.
find_package(SDL2 REQUIRED)
# Xlib directly, for its error handler and the X server's event times (the input extension's
# header comes with SDL's): the same library that SDL loads.
find_package(X11 REQUIRED)

add_library(korvanta_runner STATIC
    src/runner.cpp
    src/window/sdl_window.cpp
    src/window/window_runner.cpp
)
target_include_directories(korvanta_runner PUBLIC include)
target_link_libraries(korvanta_runner PUBLIC korvanta_gpu korvanta_services korvanta_audio
    korvanta_overlay korvanta_stats SDL2::SDL2 X11::X11)

target_link_libraries(korvanta_native PUBLIC korvanta_runner)
