// The pictures of the open and the closed hand cursors: the desktop's cursor theme's where it has
// them, else the program's own. Plain data, no window needed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct _XDisplay;

namespace korvanta {

enum class Hand : std::uint8_t { Open, Closed };

struct CursorPicture {
    int width = 0;
    int height = 0;
    int hot_x = 0;
    int hot_y = 0;
    std::vector<std::uint32_t> argb;  // premultiplied, row after row from the top
};

// The names a cursor theme may give the hand, best first. Names that some themes give to another
// shape are left out: "hand1" is a pointing hand and "fleur" the move arrows in several themes.
std::span<const char* const> hand_names(Hand hand);

// The hand of the cursor theme `theme` (none: the "default" theme) at the size nearest `size`
// pixels, as libXcursor finds it on its search path; none when the theme has no such cursor.
std::optional<CursorPicture> theme_hand(Hand hand, const char* theme, int size);

// The program's own picture of the hand, for desktops whose theme has none.
CursorPicture drawn_hand(Hand hand);

// The theme's hand, else the drawn one.
CursorPicture hand_picture(Hand hand, const char* theme, int size);

// The hand for a window on `x11` (the X display's cursor theme and size), or, without an X
// display, for the theme and size that XCURSOR_THEME and XCURSOR_SIZE name.
CursorPicture desktop_hand(Hand hand, _XDisplay* x11);

}  // namespace korvanta
