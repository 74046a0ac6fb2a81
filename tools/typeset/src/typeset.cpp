/*
 * Shapes UTF-8 text with HarfBuzz and turns the glyph outlines into cairo paths. open builds an
 * unscaled font, so positions and outlines arrive in font units, and advance and add_path scale
 * them by size / upem. add_path shapes the text, then walks the glyphs, giving each a PathSink
 * placed at the running pen position. One shared table of outline callbacks feeds that sink, which
 * emits cairo path calls flipped to y-down.
 */
#include <typeset/typeset.h>

#include <hb.h>

#include <vector>

namespace typeset {
namespace {

struct HbBlobRelease {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct HbFaceRelease {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct HbBufferRelease {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using HbBuffer = std::unique_ptr<hb_buffer_t, HbBufferRelease>;

// Font units (y up) to user space (y down) for one glyph at its pen position.
struct PathSink {
    cairo_t* cr;
    double scale;  // user units per font unit
    double x;      // glyph origin in user space
    double y;
    // Cairo curves start from its own current point in user space, but the quadratic conversion
    // needs the start in font units, so the sink keeps it here.
    double last_x = 0.0;  // current point in font units, for quadratic to cubic
    double last_y = 0.0;

    double ux(double fx) const { return x + fx * scale; }
    // Subtracts because font outlines grow upward and cairo's user space grows downward.
    double uy(double fy) const { return y - fy * scale; }
};

void move_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float tx, float ty, void*) {
    auto* s = static_cast<PathSink*>(data);
    cairo_move_to(s->cr, s->ux(tx), s->uy(ty));
    s->last_x = tx;
    s->last_y = ty;
}

void line_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float tx, float ty, void*) {
    auto* s = static_cast<PathSink*>(data);
    cairo_line_to(s->cr, s->ux(tx), s->uy(ty));
    s->last_x = tx;
    s->last_y = ty;
}

// Example: start (0,0), control (3,3), end (6,0) gives cubic controls (2,2) and (4,2).
void quadratic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float tx,
                  float ty, void*) {
    auto* s = static_cast<PathSink*>(data);
    // The cubic with the same curve: control points 2/3 of the way to the quadratic's.
    const double c1x = s->last_x + 2.0 / 3.0 * (cx - s->last_x);
    const double c1y = s->last_y + 2.0 / 3.0 * (cy - s->last_y);
    const double c2x = tx + 2.0 / 3.0 * (cx - tx);
    const double c2y = ty + 2.0 / 3.0 * (cy - ty);
    cairo_curve_to(s->cr, s->ux(c1x), s->uy(c1y), s->ux(c2x), s->uy(c2y), s->ux(tx), s->uy(ty));
    s->last_x = tx;
    s->last_y = ty;
}

void cubic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
              float c2y, float tx, float ty, void*) {
    auto* s = static_cast<PathSink*>(data);
    cairo_curve_to(s->cr, s->ux(c1x), s->uy(c1y), s->ux(c2x), s->uy(c2y), s->ux(tx), s->uy(ty));
    s->last_x = tx;
    s->last_y = ty;
}

// Leaves last_x and last_y unchanged; the next contour's move_to resets them.
void close_path(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
    cairo_close_path(static_cast<PathSink*>(data)->cr);
}

// Made once, immutable afterwards, so fonts on several threads may share it.
hb_draw_funcs_t* draw_funcs() {
    // A function-local static is initialised once even under concurrent first calls, and the table
    // is never destroyed.
    static hb_draw_funcs_t* funcs = [] {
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

HbBuffer shape(hb_font_t* font, std::string_view text) {
    HbBuffer buffer(hb_buffer_create());
    hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    // Infers the script, direction and language from the text itself. Empty text shapes to zero
    // glyphs, giving an advance of 0 and no path.
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(font, buffer.get(), nullptr, 0);
    return buffer;
}

}  // namespace

void Font::Release::operator()(hb_font_t* font) const { hb_font_destroy(font); }

korvanta::Result<Font> Font::open(std::span<const std::uint8_t> file, float weight) {
    // In read-only mode with no destroy callback, the blob borrows the caller's bytes, which is
    // why the file must outlive the font.
    std::unique_ptr<hb_blob_t, HbBlobRelease> blob(
        hb_blob_create(reinterpret_cast<const char*>(file.data()),
                       static_cast<unsigned>(file.size()), HB_MEMORY_MODE_READONLY, nullptr,
                       nullptr));
    std::unique_ptr<hb_face_t, HbFaceRelease> face(hb_face_create(blob.get(), 0));
    // This is the only failure open reports.
    if (hb_face_get_glyph_count(face.get()) == 0) {
        return korvanta::Error{"the font file has no glyphs"};
    }
    const unsigned upem = hb_face_get_upem(face.get());
    // The font takes its own reference to the face, so releasing the face and blob at return
    // leaves it usable.
    hb_font_t* font = hb_font_create(face.get());
    // Unscaled: positions and outlines come in font units.
    hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
    const hb_variation_t wght{HB_TAG('w', 'g', 'h', 't'), weight};
    // Applied to every font; a font without a "wght" axis has no axis for this setting to act on.
    hb_font_set_variations(font, &wght, 1);
    return Font(font, upem);
}

double Font::advance(std::string_view text, double size) const {
    HbBuffer buffer = shape(font_.get(), text);
    unsigned count = 0;
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    double total = 0.0;
    for (unsigned i = 0; i < count; ++i) {
        total += pos[i].x_advance;
    }
    // Example: advances of 500 and 600 at upem 1000 and size 20 give 22.
    return total * size / upem_;
}

void Font::add_path(cairo_t* cr, std::string_view text, double size, double x,
                    double baseline) const {
    HbBuffer buffer = shape(font_.get(), text);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    // The glyph-info and glyph-position calls both report the glyph count of the same buffer.
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    const double scale = size / upem_;
    double pen_x = 0.0;
    double pen_y = 0.0;
    for (unsigned i = 0; i < count; ++i) {
        // Offsets shift only this glyph; advances move the pen for the glyphs that follow.
        PathSink sink{.cr = cr,
                      .scale = scale,
                      .x = x + (pen_x + pos[i].x_offset) * scale,
                      .y = baseline - (pen_y + pos[i].y_offset) * scale};
        hb_font_get_glyph_shape(font_.get(), info[i].codepoint, draw_funcs(), &sink);
        pen_x += pos[i].x_advance;
        pen_y += pos[i].y_advance;
    }
}

void Font::fill(cairo_t* cr, std::string_view text, double size, double x,
                double baseline) const {
    // Discards any earlier path so the fill covers only this text.
    cairo_new_path(cr);
    add_path(cr, text, size, x, baseline);
    cairo_fill(cr);
}

}  // namespace typeset
