/*
 * Works out which cursor change to apply. The requested code is mapped to a shape, but hovering
 * the overlay forces the pointer shape unless the request hides the cursor. The result carries
 * only the fields that differ from what is already applied, so an unchanged cursor gives an empty
 * update.
 */
#include <korvanta/input.h>

namespace korvanta {
namespace {

CursorShape shape_of(CursorCode code) {
    switch (code) {
        case CursorCode::Crosshair: return CursorShape::Crosshair;
        case CursorCode::Default: return CursorShape::Default;
        case CursorCode::Grab: return CursorShape::Grab;
        case CursorCode::Grabbing: return CursorShape::Grabbing;
        case CursorCode::Move: return CursorShape::Move;
        // Hidden has no shape of its own; hiding travels separately in the update's hidden field.
        case CursorCode::Hidden: return CursorShape::Default;
        case CursorCode::NotAllowed: return CursorShape::NotAllowed;
        case CursorCode::Pointer: return CursorShape::Pointer;
        case CursorCode::Text: return CursorShape::Text;
    }
    return CursorShape::Default;
}

}  // namespace

CursorUpdate decide_cursor(CursorCode request, bool overlay_hovered, CursorShape applied,
                           bool applied_hidden) {
    const bool hidden = request == CursorCode::Hidden;
    const CursorShape shape = overlay_hovered && !hidden ? CursorShape::Pointer : shape_of(request);
    CursorUpdate update;
    // Example: a Text request while the overlay is hovered, with Pointer already applied and the
    // cursor not hidden, leaves both fields of the update empty.
    if (shape != applied) {
        update.shape = shape;
    }
    if (hidden != applied_hidden) {
        update.hidden = hidden;
    }
    return update;
}

}  // namespace korvanta
