# The overlay's text: font faces on HarfBuzz with the layout tables' lookups, and the text
# layout with its cache key. GPU-free; the overlay renderer draws what it produces.
pkg_check_modules(korvanta_text_deps REQUIRED IMPORTED_TARGET harfbuzz)

add_library(korvanta_text STATIC
    src/overlay/font_header.cpp
    src/overlay/fonts.cpp
    src/overlay/glyph_cache.cpp
    src/overlay/layout_tables.cpp
    src/overlay/siphash.cpp
    src/overlay/text.cpp
)
target_include_directories(korvanta_text PUBLIC include)
target_link_libraries(korvanta_text
    PUBLIC korvanta_base korvanta_glyphs
    PRIVATE PkgConfig::korvanta_text_deps)
