// The chrome's texts from a cold start: the face's lookup caches, the layouts and the glyph
// encoding all empty, as at start-up.
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include <korvanta/overlay/fonts.h>
#include <korvanta/overlay/glyph_cache.h>
#include <korvanta/overlay/text.h>

#include "layout_tables.h"
#include "wide_store.h"

namespace {

using namespace korvanta;

const std::vector<std::uint8_t>& font() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(KORVANTA_FONT_PATH, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// The contact label at both of its sizes, with the chrome's tracking and line height.
void lay_out_and_encode(std::vector<FontFace>& faces, TextLayouts& layouts, GlyphCache& cache,
                        std::vector<std::uint32_t>& words, std::vector<glyphs::Texel>& texels) {
    const TextSpec label{.link = TextLink{std::string("mailto:mail@korva.io")},
                         .text = "mail@korva.io"};
    for (const float size : {14.0f, 13.0f}) {
        const TextStyle style{.letter_spacing = -0.2f, .line_height = 22, .size = size};
        const auto index = layouts.layout(faces, label, style).index;
        for (const PositionedGlyph& g : layouts[index].glyphs) {
            benchmark::DoNotOptimize(cache.get(faces, g.face, g.glyph, words, texels));
        }
    }
}

void BM_ChromeTextsColdCache(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<FontFace> faces;
        faces.push_back(std::move(FontFace::load(font(), 0, 400.0f).value()));
        TextLayouts layouts;
        GlyphCache cache;
        std::vector<std::uint32_t> words;
        std::vector<glyphs::Texel> texels;
        state.ResumeTiming();
        lay_out_and_encode(faces, layouts, cache, words, texels);
        benchmark::DoNotOptimize(words.data());
        state.counters["band_words"] = static_cast<double>(words.size());
        state.counters["curve_texels"] = static_cast<double>(texels.size());
    }
}
BENCHMARK(BM_ChromeTextsColdCache)->Unit(benchmark::kMicrosecond);

// Start-up's share before any text: parsing the face and collecting its kerning lookups.
void BM_LoadFace(benchmark::State& state) {
    for (auto _ : state) {
        auto face = FontFace::load(font(), 0, 400.0f);
        benchmark::DoNotOptimize(face.ok());
    }
}
BENCHMARK(BM_LoadFace)->Unit(benchmark::kMicrosecond);

// The largest variation store: one region of 65,535 axes that an item refers to 65,535 times.
// Preparing it works out the region's scalar; a delta then costs one step per reference.
void BM_WideRegionStore(benchmark::State& state) {
    constexpr std::size_t n = 0xFFFF;
    const std::vector<std::uint8_t> store = testing::wide_region_store(n, n);
    std::vector<int> coords(n, 0);
    coords.front() = 8192;
    coords.back() = -4096;
    const bool prepare = state.range(0) != 0;
    const layout_tables::Variations prepared(store, coords);
    for (auto _ : state) {
        if (prepare) {
            const layout_tables::Variations v(store, coords);
            benchmark::DoNotOptimize(layout_tables::item_delta(v, 0, 0));
        } else {
            benchmark::DoNotOptimize(layout_tables::item_delta(prepared, 0, 0));
        }
    }
}
BENCHMARK(BM_WideRegionStore)->ArgName("prepare")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
