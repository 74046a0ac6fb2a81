// scene-author: writes the cartridge geometry and the scene description.
//   scene-author OUTPUT_DIR    writes OUTPUT_DIR/geometry.bin and OUTPUT_DIR/scene.json
#include <cstdio>
#include <string>

#include "author.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scene-author OUTPUT_DIR (normally assets/scene)\n");
        return 2;
    }
    return author::write_assets(argv[1]) ? 0 : 1;
}
