/*
 * Builds every output picture in memory across worker threads and returns them as path-and-bytes
 * pairs in one fixed order. make_all lists one job per disc plus the shared jobs (clamp, cloud,
 * smudges, concrete). Workers take job indexes from an atomic counter, each with its own opened
 * fonts, and store each job's result in its own slot. Disc jobs run make_disc_files and the others
 * run make_shared; both encode through encode_all, which stops at the first failed encoding. The
 * results are then put into the order of output_paths, so the list is the same whatever the thread
 * count or finishing order.
 */
#include <textures/catalogue.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include <korvanta/format.h>

#include <textures/encode.h>
#include <textures/shared_maps.h>

namespace textures {

namespace {

// Inter's weight axis for the three voices of the labels.
constexpr float HEAVY_WEIGHT = 860.0f, BOLD_WEIGHT = 680.0f, REGULAR_WEIGHT = 440.0f;

// JPEG quality of the floor maps: the normals keep full chroma and finer steps (a unit
// vector in three channels), the others need little.
constexpr int CONCRETE_QUALITY = 88, CONCRETE_NORMAL_QUALITY = 95;

using Files = std::vector<OutputFile>;

// Turns (path, encoding result) pairs into output files in the given order; the first failed
// encoding ends it with an error prefixed by that path, and any earlier successes are dropped.
korvanta::Result<Files> encode_all(
    std::vector<std::pair<std::string, korvanta::Result<std::vector<std::uint8_t>>>> items) {
    Files out;
    for (auto& [path, bytes] : items) {
        if (!bytes) {
            return korvanta::Error{path + ": " + bytes.error()};
        }
        out.push_back({path, std::move(*bytes)});
    }
    return out;
}

std::string disc_path(std::string_view kind, int disc, std::string_view map) {
    return korvanta::format("scene/textures/{}-{}-{}.png", kind, disc, map);
}

// Job numbers here are offsets past the disc jobs: 0 is the clamp, 1 the cloud, 2 the smudges, and
// any other value the three concrete maps, so make_all's job DISC_COUNT + 3 reaches the default
// case.
korvanta::Result<Files> make_shared(int job, const Fonts& fonts) {
    using Item = std::pair<std::string, korvanta::Result<std::vector<std::uint8_t>>>;
    std::vector<Item> items;
    switch (job) {
        case 0:
            items.emplace_back("scene/textures/clamp.png",
                               encode_png(make_clamp(fonts, CLAMP_SIZE), ColourSpace::Srgb));
            break;
        case 1:
            items.emplace_back("scene/textures/cloud.png",
                               encode_png(make_cloud(CLOUD_SIZE), ColourSpace::Linear));
            break;
        case 2:
            items.emplace_back("scene/textures/smudges.png",
                               encode_png(make_smudges(SMUDGES_SIZE), ColourSpace::Linear));
            break;
        default: {
            // One generation feeds all three concrete JPEGs, so the diffuse, normal and roughness
            // maps line up pixel for pixel.
            const ConcreteMaps maps = make_concrete(CONCRETE_SIZE);
            items.emplace_back("textures/concrete-diffuse.jpg",
                               encode_jpeg(maps.diffuse, CONCRETE_QUALITY, false));
            items.emplace_back("textures/concrete-normal.jpg",
                               encode_jpeg(maps.normal, CONCRETE_NORMAL_QUALITY, true));
            items.emplace_back("textures/concrete-roughness.jpg",
                               encode_jpeg(maps.roughness, CONCRETE_QUALITY, false));
            break;
        }
    }
    return encode_all(std::move(items));
}

// Clamp, cloud, smudges and concrete, matching the cases of make_shared.
constexpr int SHARED_JOBS = 4;

}  // namespace

// Opens the same font file at three weights; when more than one fails, the heavy error is reported
// before the bold one, and the bold before the regular.
korvanta::Result<FontSet> FontSet::open(std::span<const std::uint8_t> file) {
    auto heavy = typeset::Font::open(file, HEAVY_WEIGHT);
    auto bold = typeset::Font::open(file, BOLD_WEIGHT);
    auto regular = typeset::Font::open(file, REGULAR_WEIGHT);
    if (!heavy || !bold || !regular) {
        return korvanta::Error{!heavy ? heavy.error() : !bold ? bold.error() : regular.error()};
    }
    return FontSet{std::move(*heavy), std::move(*bold), std::move(*regular)};
}

// Sets the order of make_all's result: six files per disc (print, then shutter), then the six
// shared files. make_all looks up each produced file by path in this list, so every path a job
// makes must appear here exactly as written.
std::vector<std::string> output_paths() {
    std::vector<std::string> out;
    for (int disc = 0; disc < DISC_COUNT; ++disc) {
        for (std::string_view map : {"color", "normal", "surface"}) {
            out.push_back(disc_path("print", disc, map));
        }
        for (std::string_view map : {"ink", "normal", "surface"}) {
            out.push_back(disc_path("shutter", disc, map));
        }
    }
    for (const char* path : {"scene/textures/clamp.png", "scene/textures/cloud.png",
                             "scene/textures/smudges.png", "textures/concrete-diffuse.jpg",
                             "textures/concrete-normal.jpg", "textures/concrete-roughness.jpg"}) {
        out.emplace_back(path);
    }
    return out;
}

// print and shutter are the pixel sizes handed to make_print and make_shutter.
korvanta::Result<Files> make_disc_files(int disc, const Fonts& fonts, Size print, Size shutter) {
    const ArtMaps label = make_print(disc, fonts, print);
    const ArtMaps sheet = make_shutter(disc, fonts, shutter);
    using Item = std::pair<std::string, korvanta::Result<std::vector<std::uint8_t>>>;
    std::vector<Item> items;
    items.emplace_back(disc_path("print", disc, "color"),
                       encode_png(label.color, ColourSpace::Srgb));
    items.emplace_back(disc_path("print", disc, "normal"),
                       encode_png(label.normal, ColourSpace::Linear));
    items.emplace_back(disc_path("print", disc, "surface"),
                       encode_png(label.surface, ColourSpace::Linear));
    items.emplace_back(disc_path("shutter", disc, "ink"),
                       encode_png(sheet.color, ColourSpace::Srgb));
    items.emplace_back(disc_path("shutter", disc, "normal"),
                       encode_png(sheet.normal, ColourSpace::Linear));
    items.emplace_back(disc_path("shutter", disc, "surface"),
                       encode_png(sheet.surface, ColourSpace::Linear));
    return encode_all(std::move(items));
}

korvanta::Result<Files> make_all(std::span<const std::uint8_t> font, int threads) {
    // The concrete is the longest job: it goes first so it overlaps with the discs.
    std::vector<int> jobs = {DISC_COUNT + 3};
    // With a DISC_COUNT of 2, for example, the job list becomes 5, 0, 1, 2, 3, 4: concrete, the
    // two discs, then clamp, cloud and smudges.
    for (int disc = 0; disc < DISC_COUNT; ++disc) {
        jobs.push_back(disc);
    }
    for (int k = 0; k < SHARED_JOBS - 1; ++k) {
        jobs.push_back(DISC_COUNT + k);
    }
    // One slot per job, written only by the worker that took that index, so the slots need no
    // lock; optional lets a slot exist empty before its job runs.
    std::vector<std::optional<korvanta::Result<Files>>> results(jobs.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // Each worker opens its own fonts, so no font object is shared between threads; a failed
        // open marks each job this worker takes as failed, and the other workers carry on.
        auto fonts = FontSet::open(font);
        // next++ is atomic, so each index is handed out once; a worker stops as soon as the
        // counter has passed the last job.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            if (!fonts) {
                results[i].emplace(korvanta::Error{"the font doesn't open: " + fonts.error()});
                continue;
            }
            const int job = jobs[i];
            results[i].emplace(
                job < DISC_COUNT
                    ? make_disc_files(job, fonts->view(), PRINT_COLOR_SIZE, SHUTTER_INK_SIZE)
                    : make_shared(job - DISC_COUNT, fonts->view()));
        }
    };
    std::vector<std::thread> pool;
    // No more threads than jobs and at least one; for example, 64 requested with 10 jobs starts
    // 10.
    const int count = std::clamp(threads, 1, static_cast<int>(jobs.size()));
    for (int t = 0; t < count; ++t) {
        pool.emplace_back(worker);
    }
    for (std::thread& t : pool) {
        t.join();
    }
    // Back into the order of output_paths.
    std::vector<OutputFile> all;
    // Slots are made first in output_paths order and then filled by matching paths, so the order
    // of files does not depend on which job finished first.
    for (const std::string& path : output_paths()) {
        all.push_back({path, {}});
    }
    for (auto& result : results) {
        // Runs only after every thread has joined; the failure reported is the first one in job
        // order.
        if (!result->ok()) {
            return korvanta::Error{result->error()};
        }
        for (OutputFile& f : result->value()) {
            auto at = std::find_if(all.begin(), all.end(),
                                   [&](const OutputFile& o) { return o.path == f.path; });
            at->bytes = std::move(f.bytes);
        }
    }
    return all;
}

}  // namespace textures
