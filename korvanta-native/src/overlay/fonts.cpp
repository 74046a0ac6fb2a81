/*
 * Wraps a HarfBuzz face and font around borrowed font bytes and answers glyph, advance,
 * substitution, kerning and outline queries in font units. FontFace::load first runs
 * font_header_error, then builds the face and font, reads the metrics, keeps the GSUB, GPOS and
 * GDEF blobs, computes the variation scalars and collects the kern lookups. The other methods only
 * read that state. Substitutions and kerning read the raw tables through layout_tables and memoize
 * each answer, empty ones included, so the non-const methods change only their caches. Outlines go
 * through one shared set of draw callbacks into a glyphs::OutlineCollector.
 */
#include <korvanta/overlay/fonts.h>

#include <algorithm>

#include <hb-ot.h>
#include <hb.h>

#include <glyphs/outline.h>

#include "layout_tables.h"

namespace korvanta {

// The deleters of the unique_ptr handles; each drops the one reference its handle owns.
void HbRelease::operator()(hb_blob_t* blob) const noexcept {
    hb_blob_destroy(blob);
}
void HbRelease::operator()(hb_face_t* face) const noexcept {
    hb_face_destroy(face);
}
void HbRelease::operator()(hb_font_t* font) const noexcept {
    hb_font_destroy(font);
}

namespace {

Bytes blob_bytes(hb_blob_t* blob) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    // HarfBuzz gives nullptr for an empty blob, which becomes an empty span here.
    if (data == nullptr) {
        return {};
    }
    return {reinterpret_cast<const std::uint8_t*>(data), length};
}

// The lookups of every feature tagged `feature` in `table` (GSUB or GPOS), sorted and unique.
std::vector<std::uint16_t> feature_lookups(hb_face_t* face, hb_tag_t table, hb_tag_t feature) {
    std::vector<std::uint16_t> lookups;
    // A first call with no buffer gives the feature count; the second fills at most that many tags
    // and sets count to how many it wrote.
    const unsigned feature_count =
        hb_ot_layout_table_get_feature_tags(face, table, 0, nullptr, nullptr);
    std::vector<hb_tag_t> tags(feature_count);
    unsigned count = feature_count;
    hb_ot_layout_table_get_feature_tags(face, table, 0, &count, tags.data());
    for (unsigned f = 0; f < count; ++f) {
        if (tags[f] != feature) {
            continue;
        }
        // Lookup indices come in pages of 64, and a page shorter than 64 is the last. A feature
        // with exactly 64 lookups costs one more call, which returns 0.
        unsigned start = 0;
        while (true) {
            unsigned indexes[64];
            unsigned n = 64;
            hb_ot_layout_feature_get_lookups(face, table, f, start, &n, indexes);
            for (unsigned i = 0; i < n; ++i) {
                // Indices that don't fit the 16-bit lookup numbers used by layout_tables are
                // dropped.
                if (indexes[i] <= 0xFFFF) {
                    lookups.push_back(static_cast<std::uint16_t>(indexes[i]));
                }
            }
            if (n < 64) {
                break;
            }
            start += n;
        }
    }
    // Several features can share one tag, for example one per script, and can name the same
    // lookup, so duplicates are removed.
    std::sort(lookups.begin(), lookups.end());
    lookups.erase(std::unique(lookups.begin(), lookups.end()), lookups.end());
    return lookups;
}

// The outline callbacks of the font reader, forwarding to an `OutlineCollector`.
void move_to(hb_draw_funcs_t*, void* out, hb_draw_state_t*, float x, float y, void*) {
    static_cast<glyphs::OutlineCollector*>(out)->move_to(x, y);
}
void line_to(hb_draw_funcs_t*, void* out, hb_draw_state_t*, float x, float y, void*) {
    static_cast<glyphs::OutlineCollector*>(out)->line_to(x, y);
}
void quadratic_to(hb_draw_funcs_t*, void* out, hb_draw_state_t*, float cx, float cy, float x,
                  float y, void*) {
    static_cast<glyphs::OutlineCollector*>(out)->quad_to(cx, cy, x, y);
}
void cubic_to(hb_draw_funcs_t*, void* out, hb_draw_state_t*, float c1x, float c1y, float c2x,
              float c2y, float x, float y, void*) {
    static_cast<glyphs::OutlineCollector*>(out)->curve_to(c1x, c1y, c2x, c2y, x, y);
}
void close_path(hb_draw_funcs_t*, void* out, hb_draw_state_t*, void*) {
    static_cast<glyphs::OutlineCollector*>(out)->close();
}

hb_draw_funcs_t* collector_funcs() {
    // Built once on first use and made immutable, so every outline call shares the same callbacks.
    static hb_draw_funcs_t* const funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, quadratic_to, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace

FontFace::FontFace(FontFace&&) noexcept = default;
FontFace& FontFace::operator=(FontFace&&) noexcept = default;
FontFace::~FontFace() = default;

Result<FontFace> FontFace::load(Bytes data, std::uint32_t face_index, std::optional<float> weight) {
    // The font reader would accept damaged data and give an empty face, so the face is refused
    // here, with its reason.
    if (const auto reason = font_header_error(data, face_index)) {
        return Error{format("the font doesn't parse: {}", *reason)};
    }
    FontFace face;
    // The bytes are borrowed for the face's life.
    std::unique_ptr<hb_blob_t, HbRelease> blob(hb_blob_create(
        reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
        HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    // hb_face_create takes its own reference to the blob, so the local handle can drop its
    // reference at the end of scope.
    face.face_.reset(hb_face_create(blob.get(), face_index));
    face.font_.reset(hb_font_create(face.face_.get()));
    const unsigned upem = hb_face_get_upem(face.face_.get());
    // A zero unitsPerEm becomes 1, so neither the font scale nor the 1/units_per_em outline scale
    // used in glyph encoding divides by zero.
    face.units_per_em_ = upem == 0 ? 1 : upem;
    // Positions come back in font units.
    hb_font_set_scale(face.font_.get(), static_cast<int>(face.units_per_em_),
                      static_cast<int>(face.units_per_em_));
    // Only the wght axis is set; every other axis stays at its default.
    if (weight) {
        const hb_variation_t wght{.tag = HB_TAG('w', 'g', 'h', 't'), .value = *weight};
        hb_font_set_variations(face.font_.get(), &wght, 1);
    }

    hb_position_t ascender = 0, descender = 0;
    hb_ot_metrics_get_position(face.font_.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascender);
    hb_ot_metrics_get_position(face.font_.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER,
                               &descender);
    face.ascender_ = ascender;
    face.descender_ = descender;

    // An absent table comes back as an empty blob, which blob_bytes turns into an empty span, so
    // the table readers find nothing in it.
    face.gsub_.reset(hb_face_reference_table(face.face_.get(), HB_OT_TAG_GSUB));
    face.gpos_.reset(hb_face_reference_table(face.face_.get(), HB_OT_TAG_GPOS));
    face.gdef_.reset(hb_face_reference_table(face.face_.get(), HB_OT_TAG_GDEF));
    unsigned axes = 0;
    // The region scalars are computed from these normalized coordinates once, here, after the
    // weight has been applied.
    const int* coords = hb_font_get_var_coords_normalized(face.font_.get(), &axes);
    face.variations_ = std::make_unique<const layout_tables::Variations>(
        layout_tables::variation_store(blob_bytes(face.gdef_.get())),
        std::span<const int>(coords, axes));
    // Only lookups under a GPOS 'kern' feature feed kerning.
    face.kern_lookups_ = feature_lookups(face.face_.get(), HB_OT_TAG_GPOS, font_tag("kern"));
    return face;
}

std::uint16_t FontFace::glyph_of(char32_t c) const {
    hb_codepoint_t glyph = 0;
    // A missing character and a glyph id above 16 bits both give glyph 0.
    if (!hb_font_get_nominal_glyph(font_.get(), c, &glyph) || glyph > 0xFFFF) {
        return 0;
    }
    return static_cast<std::uint16_t>(glyph);
}

std::int32_t FontFace::advance(std::uint16_t glyph) const {
    return hb_font_get_glyph_h_advance(font_.get(), glyph);
}

std::optional<std::uint16_t> FontFace::substitute(std::uint16_t glyph, std::uint32_t feature) {
    // The 32-bit feature tag sits above the 16-bit glyph in 64 bits, so no two feature and glyph
    // pairs share a key.
    const std::uint64_t key = (std::uint64_t{feature} << 16) | glyph;
    if (const auto hit = substitution_cache_.find(key); hit != substitution_cache_.end()) {
        return hit->second;
    }
    // A feature's lookup list is built on its first use and then kept.
    auto lookups = gsub_lookups_.find(feature);
    if (lookups == gsub_lookups_.end()) {
        lookups =
            gsub_lookups_.emplace(feature, feature_lookups(face_.get(), HB_OT_TAG_GSUB, feature))
                .first;
    }
    std::optional<std::uint16_t> found;
    const Bytes gsub = blob_bytes(gsub_.get());
    for (const std::uint16_t lookup : lookups->second) {
        // The first lookup that substitutes the glyph decides. A miss is cached as well.
        if ((found = layout_tables::single_substitution(gsub, lookup, glyph))) {
            break;
        }
    }
    substitution_cache_.emplace(key, found);
    return found;
}

std::int32_t FontFace::kerning(std::uint16_t left, std::uint16_t right) {
    // The left glyph goes in the high half and the right glyph in the low half; for example,
    // 0x0012 and 0x0034 give 0x00120034.
    const std::uint32_t key = (std::uint32_t{left} << 16) | right;
    if (const auto hit = kerning_cache_.find(key); hit != kerning_cache_.end()) {
        return hit->second;
    }
    // Lookups add up, as in shaping; within one lookup the first subtable that applies decides.
    std::int32_t adjustment = 0;
    // An absent GPOS gives an empty span, so every lookup adds 0.
    const Bytes gpos = blob_bytes(gpos_.get());
    for (const std::uint16_t lookup : kern_lookups_) {
        adjustment +=
            layout_tables::pair_adjustment(gpos, lookup, left, right, *variations_).value_or(0);
    }
    kerning_cache_.emplace(key, adjustment);
    return adjustment;
}

bool FontFace::outline(std::uint16_t glyph, glyphs::OutlineCollector& out) const {
    // An id past the face's glyph count draws nothing and reports false, which encode_font_glyph
    // turns into an empty entry.
    if (glyph >= hb_face_get_glyph_count(face_.get())) {
        return false;
    }
    hb_font_get_glyph_shape(font_.get(), glyph, collector_funcs(), &out);
    return true;
}

}  // namespace korvanta
