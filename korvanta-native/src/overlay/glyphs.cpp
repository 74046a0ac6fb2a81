// Text in the overlay: layouts with their link targets, and the glyph instances, link regions
// and underlines of a drawn text.
#include <korvanta/overlay/overlay.h>

namespace korvanta {

std::uint32_t Overlay::layout(const TextSpec& spec, const TextStyle& style) {
    const auto found = layouts.layout(faces, spec, style);
    // Link targets are written only when the layout is newly inserted; a reused layout keeps the
    // targets it set before.
    if (found.inserted) {
        for (const LinkTarget& target : layouts[found.index].link_targets) {
            element(target.element).link_target = target.address;
        }
    }
    return found.index;
}

float Overlay::text_width(std::uint32_t index) const { return layouts[index].width; }

void Overlay::draw_text(std::uint32_t index, const Color& color, float x, float y) {
    const TextLayout& text = layouts[index];
    const float s = viewport.scale;
    // Quads are in device pixels, so the em size is scaled by the viewport.
    const float ppem = text.size * s;
    for (const PositionedGlyph& g : text.glyphs) {
        const glyphs::GlyphEntry& entry =
            glyph_cache.get(faces, g.face, g.glyph, band_words.items, curve_texels.items);
        // Glyphs without bands, such as empty outlines, add no instance.
        if (!entry.has_bands) {
            continue;
        }
        // A span without its own color falls back to the color passed in.
        const std::optional<Color>& override_color =
            g.span < text.spans.size() ? text.spans[g.span] : std::nullopt;
        const Color& c = override_color ? *override_color : color;
        float alpha = c[3];
        // With motion.mode 0, a link's alpha moves toward motion.second by its animation value;
        // for example, alpha 1, second 0.5 and value 0.5 give 0.75.
        if (motion.mode == 0 && g.span < text.span_links.size() &&
            text.span_links[g.span].is_link) {
            const float v = element(text.span_links[g.span].element).animation.value(now);
            alpha += (motion.second - alpha) * v;
        }
        alpha *= opacity;
        // The test is negated so that a NaN alpha is skipped as well.
        if (!(alpha > 0)) {
            continue;
        }
        const float px = (g.x + x) * s;
        // Only the baseline is rounded, so glyph rows sit on whole pixels while x stays
        // fractional.
        const float py = round_half_away((g.baseline + y) * s);
        const GlyphQuad q = glyph_quad(entry, px, py, ppem);
        extend_batch(std::nullopt);
        instances.push_back(ChromeInstance{.rect = q.rect,
                                           .uv = q.uv,
                                           .color = {c[0], c[1], c[2], alpha},
                                           .bands = q.bands,
                                           .data = {KIND_GLYPH, q.data[1], q.data[2], q.data[3]},
                                           .shape = {0, 0, 0, 0}});
    }
    for (const LinkRect& r : text.link_rects) {
        // Hit regions stay in layout units, not scaled by the viewport.
        hit_regions.push_back(HitRegion{.id = r.element,
                                        .x = r.x + x,
                                        .y = r.y + y,
                                        .width = r.width,
                                        .height = r.height,
                                        .enabled = true});
        ElementState& state = element(r.element);
        const float v = state.animation.value(now);
        // Otherwise an underline v times the link width wide and one unit high is drawn at the
        // bottom of the rect. Active links grow it from the left; the others keep it pinned to the
        // right edge.
        if (v > 0 && motion.mode != 0) {
            const std::optional<Color>& override_color =
                r.span < text.spans.size() ? text.spans[r.span] : std::nullopt;
            const Color& c = override_color ? *override_color : color;
            const float left = state.active ? r.x + x : r.x + x + r.width - v * r.width;
            rect(left, r.y + y + r.height - 1, v * r.width, 1, c);
        }
    }
}

}  // namespace korvanta
