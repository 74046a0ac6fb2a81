// Turns a list of files into the program's asset table: a GNU assembler file that pulls each file
// in with .incbin, and a C++ table of (path, data) sorted in byte order.
#pragma once

#include <string>
#include <vector>

#include <korvanta/result.h>

namespace embed {

struct Source {
    std::string path;  // the asset path, relative to assets/
    std::string file;  // where the bytes are on disk
    std::size_t size = 0;
};

// Sorts by path in byte order; two sources with one path are an error naming both files.
korvanta::Result<std::vector<Source>> plan(std::vector<Source> sources);

std::string assembly(const std::vector<Source>& planned);
std::string table(const std::vector<Source>& planned);

// Reads "path<TAB>file" lines.
korvanta::Result<std::vector<Source>> read_manifest(const std::string& text);

}  // namespace embed
