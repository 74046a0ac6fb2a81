// make-environment [--width W] OUT
// Renders the studio environment as an equirectangular W × W/2 Radiance picture (default 2048).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <environment/rgbe_writer.h>
#include <environment/studio.h>

namespace {

int usage() {
    std::fprintf(stderr, "usage: make-environment [--width W] OUT   (W even, 8 ... 16384)\n");
    return 2;
}

// Edges of the softboxes and strips stay clean with 3 × 3 samples per pixel.
constexpr int SAMPLES = 3;

}  // namespace

// Parses the arguments, renders, encodes to RGBE bytes, prints statistics, then writes the file.
int main(int argc, char** argv) {
    int width = 2048;
    std::string out_path;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg == "--width" && k + 1 < argc) {
            const std::string value = argv[++k];
            // Only up to five plain digits reach std::stoi, so it can neither throw nor overflow;
            // 99999 passes here and fails the range check below.
            if (value.empty() || value.size() > 5 ||
                value.find_first_not_of("0123456789") != std::string::npos) {
                return usage();
            }
            width = std::stoi(value);
            // The width must be even because the height is width / 2 and render_studio checks for
            // an even width.
            if (width < 8 || width > 16384 || width % 2 != 0) {
                return usage();
            }
        } else if (!arg.starts_with("-") && out_path.empty()) {
            out_path = arg;
        } else {
            return usage();
        }
    }
    if (out_path.empty()) {
        return usage();
    }
    const int height = width / 2;
    const std::vector<float> rgb = environment::render_studio(width, SAMPLES);
    const std::vector<std::uint8_t> bytes = environment::write_radiance(width, height, rgb);

    // Both figures run over every channel value, so the mean divides by width × height × 3.
    float brightest = 0.0f;
    double sum = 0.0;
    for (const float v : rgb) {
        brightest = std::max(brightest, v);
        sum += v;
    }
    std::printf("make-environment: %dx%d, %zu bytes, mean %.4f, brightest %.2f\n", width, height,
                bytes.size(), sum / rgb.size(), brightest);

    // Rendering comes first, so an unwritable path shows up only after all the work is done.
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make-environment: can't write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
