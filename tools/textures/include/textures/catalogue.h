// Every picture the tool writes, by path under assets/, and the jobs that make them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <korvanta/result.h>
#include <typeset/typeset.h>

#include <textures/cartridge_art.h>

namespace textures {

struct OutputFile {
    std::string path;  // relative to assets/
    std::vector<std::uint8_t> bytes;
};

// The three weights of the label type, opened from one font file's bytes (which must outlive
// the set). One set per thread.
struct FontSet {
    typeset::Font heavy;
    typeset::Font bold;
    typeset::Font regular;

    static korvanta::Result<FontSet> open(std::span<const std::uint8_t> file);
    Fonts view() const { return {heavy, bold, regular}; }
};

// The paths in the order make_all returns them: six per disc, then clamp, cloud, smudges and
// the three concrete maps.
std::vector<std::string> output_paths();

// The six encoded files of one disc at the given colour-map sizes (the assets use
// PRINT_COLOR_SIZE and SHUTTER_INK_SIZE).
korvanta::Result<std::vector<OutputFile>> make_disc_files(int disc, const Fonts& fonts, Size print,
                                                          Size shutter);

// Everything at full size on up to `threads` threads. Each job is independent and
// single-threaded, so the bytes do not depend on the thread count.
korvanta::Result<std::vector<OutputFile>> make_all(std::span<const std::uint8_t> font, int threads);

}  // namespace textures
