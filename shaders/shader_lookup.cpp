/*
 * Looks up an embedded shader module by scanning all() in order, returning the first name match's
 * text and ending the program when none matches.
 */
#include <korvanta/shader_sources.h>

#include <korvanta/diag.h>

namespace korvanta::shaders {

std::string_view get(std::string_view name) {
    for (const Source& s : all()) {
        if (s.name == name) {
            return s.text;
        }
    }
    fatal(format("the shader module {} isn't embedded", name));
}

}  // namespace korvanta::shaders
