# The overlay: the chrome's renderer, its text drawing and content, and the SVG images.
pkg_check_modules(korvanta_overlay_deps REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)

add_library(korvanta_overlay STATIC
    src/overlay/chrome.cpp
    src/overlay/glyphs.cpp
    src/overlay/mod.cpp
    src/overlay/svg.cpp
)
target_include_directories(korvanta_overlay PUBLIC include)
target_link_libraries(korvanta_overlay
    PUBLIC korvanta_gpu korvanta_services korvanta_text
    PRIVATE PkgConfig::korvanta_overlay_deps)
