/*
 * Turns a collected outline into one glyph's shader data: it checks the contours, builds texels in
 * which each curve's end point is the next curve's start, sorts the curves into horizontal and
 * vertical bands with build_bands, and appends headers, curve lists and texels. Every rejection
 * returns a default entry before anything is appended, so the shared lists grow only by whole
 * glyphs.
 */
#include <glyphs/encode.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <glyphs/bands.h>

namespace glyphs {

namespace {

struct Extent {
    float low;
    float high;
};

Extent extent(float a, float b, float c) {
    return {std::min({a, b, c}), std::max({a, b, c})};
}

bool in_range(Vec2 p) {
    return std::abs(p[0]) <= MAX_GLYPH_EXTENT && std::abs(p[1]) <= MAX_GLYPH_EXTENT;
}

// Writes a (count, offset) word pair per band, with offset counted in words from the glyph's first
// header. Example: h = 2 and v = 3 give 10 header words, so the first list starts at word 10, and
// if it holds 5 curves the second starts at 15.
void append_bands(const std::vector<std::vector<std::uint32_t>>& bands,
                  std::vector<std::uint32_t>& headers, std::uint32_t& offset) {
    for (const auto& band : bands) {
        headers.push_back(static_cast<std::uint32_t>(band.size()));
        headers.push_back(offset);
        offset += static_cast<std::uint32_t>(band.size());
    }
}

}  // namespace

GlyphEntry encode_glyph(OutlineCollector& outline, std::vector<std::uint32_t>& band_words,
                        std::vector<Texel>& curve_texels) {
    GlyphEntry entry;
    if (outline.overflowed()) {
        return entry;
    }
    if (!outline.contours.empty()) {
        outline.close();
    }
    // A contour needs a start, a control and an end point to hold a curve.
    std::erase_if(outline.contours, [](const Contour& c) { return c.size() < 3; });

    std::size_t curves = 0;
    Vec2 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    Vec2 hi{-lo[0], -lo[1]};
    for (const Contour& contour : outline.contours) {
        curves += contour.size() / 2;
        for (const Vec2 p : contour) {
            // Also refuses NaN, which compares false.
            if (!in_range(p)) {
                return entry;
            }
            lo = {std::min(lo[0], p[0]), std::min(lo[1], p[1])};
            hi = {std::max(hi[0], p[0]), std::max(hi[1], p[1])};
        }
    }
    // Zero width or height leaves no area to split into bands.
    if (curves == 0 || curves > MAX_GLYPH_CURVES || !(hi[0] > lo[0]) || !(hi[1] > lo[1])) {
        return entry;
    }

    std::vector<Texel> texels;
    // Each contour needs one texel per curve plus one for its last end point.
    texels.reserve(curves + outline.contours.size());
    std::vector<BandItem> across_y;  // items of the horizontal bands
    std::vector<BandItem> across_x;  // items of the vertical bands
    across_y.reserve(curves);
    across_x.reserve(curves);
    for (const Contour& contour : outline.contours) {
        const std::size_t m = contour.size() / 2;
        const auto first = static_cast<std::uint32_t>(texels.size());
        for (std::size_t k = 0; k < m; ++k) {
            // Texel k holds curve k's start and control points; its end point is the first pair of
            // the next texel, which is why a closing texel follows each contour.
            texels.push_back({contour[2 * k][0], contour[2 * k][1], contour[2 * k + 1][0],
                              contour[2 * k + 1][1]});
        }
        // The contour's last end point, padded with zeros; no curve starts here.
        texels.push_back({contour[2 * m][0], contour[2 * m][1], 0, 0});
        for (std::size_t k = 0; k < m; ++k) {
            const Vec2 p0 = contour[2 * k], p1 = contour[2 * k + 1], p2 = contour[2 * k + 2];
            const Extent x = extent(p0[0], p1[0], p2[0]);
            const Extent y = extent(p0[1], p1[1], p2[1]);
            const auto texel = first + static_cast<std::uint32_t>(k);
            // Horizontal bands split y and sort by the far end in x; a curve whose three y values
            // are equal is skipped, because no horizontal ray crosses it.
            across_y.push_back(
                {.low = y.low,
                 .high = y.high,
                 .other_low = x.low,
                 .other_high = x.high,
                 .texel = texel,
                 .skip = static_cast<std::uint8_t>(p0[1] == p1[1] && p1[1] == p2[1])});
            across_x.push_back(
                {.low = x.low,
                 .high = x.high,
                 .other_low = y.low,
                 .other_high = y.high,
                 .texel = texel,
                 .skip = static_cast<std::uint8_t>(p0[0] == p1[0] && p1[0] == p2[0])});
        }
    }

    const auto horizontal = build_bands(across_y, lo[1], hi[1]);
    const auto vertical = build_bands(across_x, lo[0], hi[0]);
    const auto h = static_cast<std::uint32_t>(horizontal.size());
    const auto v = static_cast<std::uint32_t>(vertical.size());

    std::vector<std::uint32_t> headers;
    headers.reserve(2 * (h + v));
    // Headers come first, two words per band, so the first curve list starts right after them.
    std::uint32_t offset = 2 * (h + v);
    append_bands(horizontal, headers, offset);
    append_bands(vertical, headers, offset);

    // Global texel numbers must stay within the 32-bit words the shader reads.
    constexpr std::size_t LIMIT = std::numeric_limits<std::uint32_t>::max();
    // At this point offset is the glyph's whole word count, headers plus lists.
    if (band_words.size() + offset > LIMIT || curve_texels.size() + texels.size() > LIMIT) {
        return entry;
    }

    entry.location = static_cast<std::uint32_t>(band_words.size());
    const auto base = static_cast<std::uint32_t>(curve_texels.size());
    band_words.insert(band_words.end(), headers.begin(), headers.end());
    for (const auto* bands : {&horizontal, &vertical}) {
        for (const auto& band : *bands) {
            for (const std::uint32_t t : band) {
                // The lists hold texel numbers local to this glyph; adding base makes them index
                // the shared curve_texels.
                band_words.push_back(t + base);
            }
        }
    }
    curve_texels.insert(curve_texels.end(), texels.begin(), texels.end());

    const float width = hi[0] - lo[0];
    const float height = hi[1] - lo[1];
    entry.has_bands = true;
    // Maps the box onto band numbers: band = (p − lo) · count / size. Example: width 0.5 with v =
    // 4 gives scale 8, so x = lo + 0.3 maps to 2.4, which is band 2, while x = hi maps to 4, one
    // past the last vertical band.
    entry.band_scale = {static_cast<float>(v) / width, static_cast<float>(h) / height};
    entry.band_offset = {-lo[0] * entry.band_scale[0], -lo[1] * entry.band_scale[1]};
    entry.last_vertical_band = v - 1;
    entry.last_horizontal_band = h - 1;
    entry.min = lo;
    entry.max = hi;
    return entry;
}

}  // namespace glyphs
