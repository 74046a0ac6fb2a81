/*
 * Builds the pixels of an open or closed hand cursor. It first looks for the hand in the desktop's
 * Xcursor theme, and if that fails it draws the hand from the ASCII art below. desktop_hand takes
 * the theme and size from the X display when there is one, and otherwise from the XCURSOR_THEME
 * and XCURSOR_SIZE environment variables. hand_picture tries theme_hand first and falls back to
 * drawn_hand. Compile-time checks keep both pictures rectangular and the same width, with the hot
 * spot on a fill pixel.
 */
#include <korvanta/window/hand_cursor.h>

#include <X11/Xcursor/Xcursor.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace korvanta {
namespace {

// Names are tried in order, and the first one the theme provides wins.
constexpr std::array<const char*, 2> OPEN_NAMES = {"grab", "openhand"};
constexpr std::array<const char*, 2> CLOSED_NAMES = {"grabbing", "closedhand"};

// '#' outline, '.' fill, ' ' clear. Both hands share one canvas and hot spot, in the palm, so that
// the palm stays put when a press closes the hand.
constexpr int HOT_X = 9;
constexpr int HOT_Y = 12;
// clang-format off
constexpr std::array<std::string_view, 21> OPEN_ART = {
    "       ####      ",
    "    ####..####   ",
    "    #..#..#..#   ",
    "    #..#..#..####",
    "    #..#..#..#..#",
    "    #..#..#..#..#",
    "    #..#..#..#..#",
    "#####..#..#..#..#",
    "#...#..#..#..#..#",
    "#...#..#..#..#..#",
    "#...#...........#",
    "##...##.........#",
    " ##...#.........#",
    "  #....#........#",
    "  ##...#........#",
    "   ##.#.........#",
    "    ##..........#",
    "    #...........#",
    "    #...........#",
    "    ####.....####",
    "       #######   ",
};
constexpr std::array<std::string_view, 21> CLOSED_ART = {
    "                 ",
    "                 ",
    "                 ",
    "                 ",
    "                 ",
    "       ####      ",
    "    ####..####   ",
    "    #..#..#..####",
    "    #..#..#..#..#",
    " ####..#..#..#..#",
    " #..#...........#",
    " #...#..........#",
    " #....#.........#",
    " ##....#........#",
    "  ##...#........#",
    "   #...#........#",
    "   ####.........#",
    "    #...........#",
    "    #...........#",
    "    ####.....####",
    "       #######   ",
};
// clang-format on

constexpr bool rows_agree(const std::array<std::string_view, 21>& art) {
    // Every row is compared against row 0's width; because this runs inside a static_assert,
    // ragged art fails to compile.
    for (std::string_view row : art) {
        if (row.size() != art[0].size()) {
            return false;
        }
    }
    return true;
}
static_assert(rows_agree(OPEN_ART) && rows_agree(CLOSED_ART) &&
              OPEN_ART[0].size() == CLOSED_ART[0].size());
// The index is row first, so this checks row 12, column 9 of each picture.
static_assert(OPEN_ART[HOT_Y][HOT_X] == '.' && CLOSED_ART[HOT_Y][HOT_X] == '.');

// Pixels are row-major, top row first: '#' becomes opaque black, '.' opaque white, and anything
// else fully transparent. For example, 17-character rows by 21 rows gives 357 pixels.
CursorPicture picture_of(const std::array<std::string_view, 21>& art) {
    CursorPicture p{.width = static_cast<int>(art[0].size()),
                    .height = static_cast<int>(art.size()),
                    .hot_x = HOT_X,
                    .hot_y = HOT_Y,
                    .argb = {}};
    p.argb.reserve(static_cast<std::size_t>(p.width) * p.height);
    for (std::string_view row : art) {
        for (char c : row) {
            p.argb.push_back(c == '#' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0u);
        }
    }
    return p;
}

}  // namespace

std::span<const char* const> hand_names(Hand hand) {
    return hand == Hand::Open ? std::span<const char* const>(OPEN_NAMES)
                              : std::span<const char* const>(CLOSED_NAMES);
}

std::optional<CursorPicture> theme_hand(Hand hand, const char* theme, int size) {
    // A null image means the theme lacks that name, so the next name is tried.
    for (const char* name : hand_names(hand)) {
        XcursorImage* image = XcursorLibraryLoadImage(name, theme, size);
        if (image == nullptr) {
            continue;
        }
        CursorPicture p{.width = static_cast<int>(image->width),
                        .height = static_cast<int>(image->height),
                        .hot_x = static_cast<int>(image->xhot),
                        .hot_y = static_cast<int>(image->yhot),
                        .argb = {}};
        // The width*height pixels are copied before the Xcursor image is freed, so the returned
        // picture owns its data.
        p.argb.assign(image->pixels, image->pixels + static_cast<std::size_t>(p.width) * p.height);
        XcursorImageDestroy(image);
        return p;
    }
    // No name was found in the theme.
    return std::nullopt;
}

CursorPicture drawn_hand(Hand hand) {
    return picture_of(hand == Hand::Open ? OPEN_ART : CLOSED_ART);
}

CursorPicture hand_picture(Hand hand, const char* theme, int size) {
    if (auto themed = theme_hand(hand, theme, size)) {
        return *std::move(themed);
    }
    return drawn_hand(hand);
}

CursorPicture desktop_hand(Hand hand, _XDisplay* x11) {
    // With a display, the theme and size come from Xcursor's settings for it.
    if (x11 != nullptr) {
        return hand_picture(hand, XcursorGetTheme(x11), XcursorGetDefaultSize(x11));
    }
    const char* size = std::getenv("XCURSOR_SIZE");
    // An unset, non-numeric, zero or negative value falls back to 24; for example "32" gives 32
    // and "abc" gives 0, which becomes 24.
    const long n = size != nullptr ? std::strtol(size, nullptr, 10) : 0;
    return hand_picture(hand, std::getenv("XCURSOR_THEME"), n > 0 ? static_cast<int>(n) : 24);
}

}  // namespace korvanta
