# Every file under assets/, plus the system's Inter font as fonts/Inter.ttf, becomes one constant
# table in the executable's read-only data (korvanta_asset_table).

if(NOT EXISTS "${KORVANTA_FONT}")
    message(FATAL_ERROR "The font ${KORVANTA_FONT} is missing: install Debian's "
        "fonts-inter-variable (./setup.sh does) or point KORVANTA_FONT at Inter-roman.var.ttf")
endif()

file(GLOB_RECURSE korvanta_asset_files CONFIGURE_DEPENDS LIST_DIRECTORIES false
    "${CMAKE_SOURCE_DIR}/assets/*")
list(SORT korvanta_asset_files)

set(korvanta_manifest "fonts/Inter.ttf\t${KORVANTA_FONT}\n")
foreach(file IN LISTS korvanta_asset_files)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/assets" "${file}")
    # Notes about the assets live beside them but are not embedded.
    if(rel MATCHES "(^|/)README\\.md$")
        continue()
    endif()
    string(APPEND korvanta_manifest "${rel}\t${file}\n")
endforeach()

set(korvanta_asset_dir "${CMAKE_BINARY_DIR}/generated/assets")
file(MAKE_DIRECTORY "${korvanta_asset_dir}")
file(CONFIGURE OUTPUT "${korvanta_asset_dir}/manifest.txt" CONTENT "${korvanta_manifest}")

add_custom_command(
    OUTPUT "${korvanta_asset_dir}/assets.S" "${korvanta_asset_dir}/asset_table.cpp"
    COMMAND embed-assets "${korvanta_asset_dir}/manifest.txt"
            "${korvanta_asset_dir}/assets.S" "${korvanta_asset_dir}/asset_table.cpp"
    DEPENDS embed-assets "${korvanta_asset_dir}/manifest.txt" "${KORVANTA_FONT}"
            ${korvanta_asset_files}
    COMMENT "Embedding the assets"
    VERBATIM)

# The lookups over the program's table live with it; korvanta_base holds the search itself, so the
# tool that generates the table doesn't depend on it.
add_library(korvanta_assets STATIC
    "${korvanta_asset_dir}/assets.S" "${korvanta_asset_dir}/asset_table.cpp"
    "${CMAKE_SOURCE_DIR}/korvanta-native/src/embedded_assets.cpp")
target_link_libraries(korvanta_assets PUBLIC korvanta_base)
