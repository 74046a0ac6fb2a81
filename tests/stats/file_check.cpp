// Checks the files a headless run writes: "png FILE W H" (a W x H RGBA PNG that decodes) and
// "json FILE" (a bench report that parses and holds every field). Exit 0 when it holds.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <korvanta/images.h>

namespace {

// Prints the reason to stderr and returns 1, which main passes on as the exit status.
int fail(const std::string& why) {
    std::fprintf(stderr, "file_check: %s\n", why.c_str());
    return 1;
}

// True only for an object of exactly five keys, with average, maximum, p50, p95 and p99 each
// holding a number; an extra key fails it.
bool statistic(const nlohmann::json& v) {
    if (!v.is_object() || v.size() != 5) {
        return false;
    }
    for (const char* k : {"average", "maximum", "p50", "p95", "p99"}) {
        if (!v.contains(k) || !v[k].is_number()) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return fail("usage: file_check png FILE W H | json FILE");
    }
    // Binary mode keeps the bytes exactly as they are in the file.
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        return fail(std::string("no file ") + argv[2]);
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const std::string kind = argv[1];
    // A png check needs exactly W and H after the file. Any other count falls through, in the end
    // to the unknown check.
    if (kind == "png" && argc == 5) {
        auto img = korvanta::decode_png(bytes);
        if (!img) {
            return fail("not a PNG: " + img.error());
        }
        // A W or H that isn't a number reads as 0.
        if (img->width != std::strtoul(argv[3], nullptr, 10) ||
            img->height != std::strtoul(argv[4], nullptr, 10)) {
            return fail("size " + std::to_string(img->width) + "x" + std::to_string(img->height));
        }
        return 0;
    }
    if (kind == "json") {
        nlohmann::json doc;
        try {
            // parse throws on malformed input, and the catch turns that into a failing exit.
            doc = nlohmann::json::parse(bytes);
        } catch (const std::exception& e) {
            return fail(std::string("not JSON: ") + e.what());
        }
        for (const char* k : {"frames", "width", "height", "scale"}) {
            if (!doc.contains(k) || !doc[k].is_number()) {
                return fail(std::string("no number ") + k);
            }
        }
        for (const char* k :
             {"cpu", "gpu", "span", "allocations", "update_allocations", "render_allocations"}) {
            if (!doc.contains(k) || !statistic(doc[k])) {
                return fail(std::string("no statistic ") + k);
            }
        }
        // A bench of no frames has no time a frame: null.
        const bool no_frames = doc["frames"] == 0;
        if (!doc.contains("throughput") ||
            !(doc["throughput"].is_number() || (no_frames && doc["throughput"].is_null()))) {
            return fail("throughput");
        }
        if (!doc.contains("passes") || !doc["passes"].is_object()) {
            return fail("passes");
        }
        for (const auto& [name, v] : doc["passes"].items()) {
            if (!statistic(v)) {
                return fail("pass " + name);
            }
        }
        // Four numbers, six statistics, throughput and passes make twelve keys, so any further key
        // fails.
        if (doc.size() != 12) {
            return fail("unexpected keys");
        }
        // On success the report is echoed to stdout in compact form.
        std::printf("%s\n", doc.dump().c_str());
        return 0;
    }
    return fail("unknown check");
}
