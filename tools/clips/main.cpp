// make-clips [--small] [--font FILE] [--only SLUG] OUT_DIR
// Writes OUT_DIR/{slug}.mp4 for the twelve projects (assets/videos/ is the committed place).
// --small writes 6 frames at 128 x 72 instead, for quick checks.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clips.h"

namespace {

constexpr float TITLE_WEIGHT = 650.0f;  // Inter's weight axis: between semi-bold and bold

int usage() {
    std::fprintf(stderr, "usage: make-clips [--small] [--font FILE] [--only SLUG] OUT_DIR\n");
    return 2;
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

// Exits 2 on bad arguments or an unknown slug, 1 on a font or clip failure; clips that succeed are
// written even when others fail.
int main(int argc, char** argv) {
    bool small = false;
    std::string font_path = KORVANTA_FONT_PATH;
    std::string only;
    std::string out_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--small") {
            small = true;
        } else if (arg == "--font" && i + 1 < argc) {
            font_path = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (!arg.starts_with("-") && out_dir.empty()) {
            out_dir = arg;
        } else {
            return usage();
        }
    }
    if (out_dir.empty()) {
        return usage();
    }
    std::vector<std::uint8_t> font_bytes;
    if (!read_file(font_path, font_bytes)) {
        std::fprintf(stderr, "make-clips: can't read the font %s\n", font_path.c_str());
        return 1;
    }
    // Opened once before any thread starts, so an unusable font gives a single message; the
    // workers open their own from the same bytes.
    auto font = typeset::Font::open(font_bytes, TITLE_WEIGHT);
    if (!font) {
        std::fprintf(stderr, "make-clips: %s: %s\n", font_path.c_str(), font.error().c_str());
        return 1;
    }
    const clips::ClipSize size = small ? clips::ClipSize{.width = 128, .height = 72, .frames = 6}
                                       : clips::ClipSize{};

    std::vector<const clips::ClipSpec*> wanted;
    for (const clips::ClipSpec& spec : clips::clip_specs()) {
        // An empty only selects every spec; otherwise the slug must match exactly.
        if (only.empty() || spec.slug == only) {
            wanted.push_back(&spec);
        }
    }
    if (wanted.empty()) {
        std::fprintf(stderr, "make-clips: no clip is called %s\n", only.c_str());
        return 2;
    }
    // Each clip is independent and encoded on one thread, so running them side by side leaves
    // every output unchanged. Each thread shapes text with its own font object.
    std::vector<std::string> errors(wanted.size());
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // i is captured by value because the loop variable keeps changing; everything else shared
        // is only read, apart from errors[i].
        workers.emplace_back([&, i] {
            const std::string path = out_dir + "/" + std::string(wanted[i]->slug) + ".mp4";
            auto own_font = typeset::Font::open(font_bytes, TITLE_WEIGHT);
            if (!own_font) {
                errors[i] = path + ": " + own_font.error();
                return;
            }
            auto mp4 = clips::make_clip(*wanted[i], *own_font, size);
            if (!mp4) {
                errors[i] = path + ": " + mp4.error();
                return;
            }
            // Truncates any earlier file; a failure to open or to write shows up as !out.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(mp4->data()),
                      static_cast<std::streamsize>(mp4->size()));
            if (!out) {
                errors[i] = "can't write " + path;
            }
        });
    }
    // Every thread must finish before errors is read.
    for (std::thread& t : workers) {
        t.join();
    }
    int status = 0;
    for (const std::string& e : errors) {
        if (!e.empty()) {
            std::fprintf(stderr, "make-clips: %s\n", e.c_str());
            status = 1;
        }
    }
    return status;
}
