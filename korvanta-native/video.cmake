# Video playback: the embedded clips' MP4 reader and colour description, the OpenH264 decoder and
# the decode thread that hands frames to the renderer.
# libavcodec only for the AVPacket calls that go with reading (no codec of it is used).
pkg_check_modules(korvanta_video_deps REQUIRED IMPORTED_TARGET
    libavformat libavcodec libavutil openh264)

add_library(korvanta_video STATIC
    src/video/bit_reader.cpp
    src/video/colour.cpp
    src/video/reader.cpp
    src/video/software.cpp
    src/video/shared.cpp
    src/video/decode_loop.cpp
    src/video/app_clock.cpp
)
target_include_directories(korvanta_video PUBLIC include)
target_link_libraries(korvanta_video
    PUBLIC korvanta_base
    PRIVATE PkgConfig::korvanta_video_deps)
