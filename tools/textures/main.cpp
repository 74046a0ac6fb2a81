// make-textures [--threads N] [--font FILE] ASSETS_DIR
// Writes the scene's pictures under ASSETS_DIR (scene/textures/ and textures/); the committed
// place is assets/. The bytes are the same for every thread count.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <textures/catalogue.h>

namespace {

int usage() {
    std::fprintf(stderr, "usage: make-textures [--threads N] [--font FILE] ASSETS_DIR\n");
    return 2;
}

// Reads the whole file in binary mode into out, replacing its contents; false means only that the
// file could not be opened.
bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string font_path = KORVANTA_FONT_PATH;
    std::string out_dir;
    // hardware_concurrency may return 0, so max keeps the default at one thread or more.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option with no value after it falls through to the last branch: a trailing
        // "--threads" fails this test, starts with "-", and prints usage.
        if (arg == "--font" && i + 1 < argc) {
            font_path = argv[++i];
        } else if (arg == "--threads" && i + 1 < argc) {
            // atoi gives 0 for non-numeric text, so "--threads abc" is rejected by the check
            // below.
            threads = std::atoi(argv[++i]);
            if (threads < 1) {
                return usage();
            }
        } else if (!arg.starts_with("-") && out_dir.empty()) {
            out_dir = arg;
        } else {
            return usage();
        }
    }
    if (out_dir.empty()) {
        return usage();
    }
    std::vector<std::uint8_t> font;
    if (!read_file(font_path, font)) {
        std::fprintf(stderr, "make-textures: can't read the font %s\n", font_path.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    // Every picture is made in memory first, so nothing is written unless all of them succeeded.
    auto files = textures::make_all(font, threads);
    if (!files) {
        std::fprintf(stderr, "make-textures: %s\n", files.error().c_str());
        return 1;
    }
    std::size_t total = 0;
    for (const textures::OutputFile& f : *files) {
        const std::filesystem::path path = std::filesystem::path(out_dir) / f.path;
        std::error_code ec;
        // Any error is left in ec; if a directory can't be made, the open below fails, and the
        // stream check reports it.
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(f.bytes.data()),
                  static_cast<std::streamsize>(f.bytes.size()));
        // Covers both a failed open and a failed write, since writing to a stream that didn't open
        // leaves it in the failed state.
        if (!out) {
            std::fprintf(stderr, "make-textures: can't write %s\n", path.c_str());
            return 1;
        }
        total += f.bytes.size();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "make-textures: %zu files, %zu bytes, %.1f s on %d threads\n",
                 files->size(), total, seconds, threads);
    return 0;
}
