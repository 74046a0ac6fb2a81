# Picture decoding for the embedded textures: PNG (libpng), JPEG (libturbojpeg), WebP (libwebp).
pkg_check_modules(korvanta_images_deps REQUIRED IMPORTED_TARGET libpng libturbojpeg libwebp)

add_library(korvanta_images STATIC
    src/images.cpp
    src/images_jpeg.cpp
    src/images_png.cpp
    src/images_webp.cpp
)
target_include_directories(korvanta_images PUBLIC include)
target_link_libraries(korvanta_images
    PUBLIC korvanta_base
    PRIVATE PkgConfig::korvanta_images_deps)
