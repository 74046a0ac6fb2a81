// The embedded WGSL modules, by name, with their preludes already in front. Any thread.
#pragma once

#include <span>
#include <string_view>

namespace korvanta::shaders {

struct Source {
    std::string_view name;
    std::string_view text;
};

std::span<const Source> all();

// The text of module `name`; a missing module is fatal.
std::string_view get(std::string_view name);

}  // namespace korvanta::shaders
