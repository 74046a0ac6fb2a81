// The authoring run: builds the cartridge, bakes it, writes the scene description beside it and
// checks both with the program's own readers.
#pragma once

#include <string>

#include "bake.h"

namespace author {

struct Assets {
    Baked geometry;
    std::string scene;  // the JSON text
};

Assets make_assets(const Detail& detail = {});

// Writes geometry.bin and scene.json into `dir` and prints a report per mesh to standard
// output. False (with a message on standard error) when a file cannot be written.
bool write_assets(const std::string& dir);

}  // namespace author
