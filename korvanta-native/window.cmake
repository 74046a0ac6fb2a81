# The windowed run on SDL2: the window shell, the runner and the event loop.
find_package(SDL2 REQUIRED)
# Xlib directly, for its error handler and the X server's event times (the input extension's
# header comes with SDL's): the same library that SDL loads.
find_package(X11 REQUIRED)

# The hand cursors' pictures: the desktop's cursor theme's, read by libXcursor without a display,
# or the program's own.
pkg_check_modules(korvanta_hand_cursor_deps REQUIRED IMPORTED_TARGET xcursor)
add_library(korvanta_hand_cursor STATIC src/window/hand_cursor.cpp)
target_include_directories(korvanta_hand_cursor PUBLIC include)
target_link_libraries(korvanta_hand_cursor PRIVATE PkgConfig::korvanta_hand_cursor_deps)

add_library(korvanta_runner STATIC
    src/runner.cpp
    src/window/sdl_window.cpp
    src/window/window_runner.cpp
)
target_include_directories(korvanta_runner PUBLIC include)
target_link_libraries(korvanta_runner PUBLIC korvanta_gpu korvanta_services korvanta_audio
    korvanta_overlay korvanta_stats SDL2::SDL2 X11::X11 korvanta_hand_cursor)

target_link_libraries(korvanta_native PUBLIC korvanta_runner)
