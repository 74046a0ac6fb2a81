// embed-assets MANIFEST OUT.S OUT.cpp
// Builds the program's asset table from a manifest of "path<TAB>file" lines.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "embed.h"

namespace {

// Always rewritten: the assembly must be reassembled whenever an embedded file changes, even when
// the generated text stays the same.
bool write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: embed-assets MANIFEST OUT.S OUT.cpp\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "embed-assets: can't read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto sources = embed::read_manifest(text.str());
    if (!sources) {
        std::fprintf(stderr, "embed-assets: %s\n", sources.error().c_str());
        return 1;
    }
    for (embed::Source& s : *sources) {
        std::error_code ec;
        s.size = std::filesystem::file_size(s.file, ec);
        if (ec) {
            std::fprintf(stderr, "embed-assets: can't read %s: %s\n", s.file.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    auto planned = embed::plan(std::move(*sources));
    if (!planned) {
        std::fprintf(stderr, "embed-assets: %s\n", planned.error().c_str());
        return 1;
    }
    if (!write(argv[2], embed::assembly(*planned)) ||
        !write(argv[3], embed::table(*planned))) {
        std::fprintf(stderr, "embed-assets: can't write the outputs\n");
        return 1;
    }
    return 0;
}
