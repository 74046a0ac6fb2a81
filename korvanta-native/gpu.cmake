# The GPU layer: Dawn's webgpu.h library, the context, frame targets and the headless run.

if(NOT KORVANTA_WEBGPU_LIB OR NOT EXISTS "${KORVANTA_WEBGPU_LIB}")
    message(FATAL_ERROR "KORVANTA_WEBGPU_LIB must point at Dawn's webgpu.h library "
        "(./setup.sh fetches it); it is '${KORVANTA_WEBGPU_LIB}'")
endif()
add_library(korvanta_webgpu SHARED IMPORTED GLOBAL)
set_target_properties(korvanta_webgpu PROPERTIES
    IMPORTED_LOCATION "${KORVANTA_WEBGPU_LIB}"
    IMPORTED_NO_SONAME TRUE)
get_filename_component(korvanta_webgpu_dir "${KORVANTA_WEBGPU_LIB}" DIRECTORY)
# Programs find the library where set-up put it.
set(CMAKE_BUILD_RPATH "${korvanta_webgpu_dir}" PARENT_SCOPE)
target_link_options(korvanta_webgpu INTERFACE "LINKER:-rpath,${korvanta_webgpu_dir}")

add_library(korvanta_gpu STATIC
    src/gpu/context.cpp
    src/gpu/frame_target.cpp
    src/gpu/names.cpp
    src/gpu/pipeline.cpp
)
target_include_directories(korvanta_gpu PUBLIC include)
target_link_libraries(korvanta_gpu PUBLIC korvanta_base korvanta_webgpu korvanta_shaders)

target_sources(korvanta_native PRIVATE src/headless.cpp)
target_link_libraries(korvanta_native PUBLIC korvanta_gpu)
