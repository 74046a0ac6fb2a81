# Frame statistics, the GPU pass timer, the bench report and the capture with its comparison.
pkg_check_modules(korvanta_stats_deps REQUIRED IMPORTED_TARGET libpng)
find_package(nlohmann_json 3.11 REQUIRED)

add_library(korvanta_stats STATIC
    src/bench_report.cpp
    src/capture.cpp
    src/capture_png.cpp
    src/stats.cpp
    src/timer.cpp
)
target_include_directories(korvanta_stats PUBLIC include)
target_link_libraries(korvanta_stats
    PUBLIC korvanta_base korvanta_gpu korvanta_images
    PRIVATE PkgConfig::korvanta_stats_deps nlohmann_json::nlohmann_json)
