# The runner's services that need no GPU and no window: the input state and cursor decision,
# links and the reduced-motion watcher, and the render-scale quality controller.
add_library(korvanta_services STATIC
    src/input.cpp
    src/input_cursor.cpp
    src/links.cpp
    src/links_watch.cpp
    src/quality.cpp
)
target_include_directories(korvanta_services PUBLIC include)
find_package(Threads REQUIRED)
target_link_libraries(korvanta_services PUBLIC korvanta_base PRIVATE Threads::Threads)
