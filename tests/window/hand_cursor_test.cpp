// The choice of the hand cursors' pictures among small cursor themes written for the test; no
// display needed.
#include <korvanta/window/hand_cursor.h>

#include <gtest/gtest.h>

#include <X11/Xcursor/Xcursor.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace korvanta {
namespace {

namespace fs = std::filesystem;

// A picture of the fixture's own: each has a size, hot spot and colour no other has.
CursorPicture fixture_picture(int id, int size) {
    CursorPicture p{.width = size, .height = size, .hot_x = id, .hot_y = size - 1 - id, .argb = {}};
    p.argb.assign(static_cast<std::size_t>(size) * size, 0xFF000000u | static_cast<unsigned>(id));
    return p;
}

// One cursor file with a picture for each nominal size.
void write_cursor(const fs::path& file, const std::vector<CursorPicture>& pictures) {
    fs::create_directories(file.parent_path());
    XcursorImages* images = XcursorImagesCreate(static_cast<int>(pictures.size()));
    for (const CursorPicture& p : pictures) {
        XcursorImage* image = XcursorImageCreate(p.width, p.height);
        image->size = static_cast<XcursorDim>(p.width);
        image->xhot = static_cast<XcursorDim>(p.hot_x);
        image->yhot = static_cast<XcursorDim>(p.hot_y);
        std::copy(p.argb.begin(), p.argb.end(), image->pixels);
        images->images[images->nimage++] = image;
    }
    ASSERT_TRUE(XcursorFilenameSaveImages(file.c_str(), images));
    XcursorImagesDestroy(images);
}

class HandCursorTheme : public ::testing::Test {
protected:
    // libXcursor reads its search path once per process: one folder of themes for all cases.
    static void SetUpTestSuite() {
        char name[] = "/tmp/hand-cursor-themes-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
        // The names of the web and of Qt, one theme each, at two sizes for one of them.
        write_cursor(root_ / "web/cursors/grab", {fixture_picture(1, 24), fixture_picture(2, 48)});
        write_cursor(root_ / "web/cursors/grabbing", {fixture_picture(3, 24)});
        write_cursor(root_ / "qt/cursors/openhand", {fixture_picture(4, 24)});
        write_cursor(root_ / "qt/cursors/closedhand", {fixture_picture(5, 24)});
        // A theme of the X core shapes alone, whose "hand1" points and whose "fleur" is the
        // move arrows.
        write_cursor(root_ / "x-shapes/cursors/hand1", {fixture_picture(6, 24)});
        write_cursor(root_ / "x-shapes/cursors/hand2", {fixture_picture(7, 24)});
        write_cursor(root_ / "x-shapes/cursors/fleur", {fixture_picture(8, 24)});
        // A theme that draws nothing itself.
        fs::create_directories(root_ / "plain");
        std::ofstream(root_ / "plain/index.theme") << "[Icon Theme]\nInherits=qt\n";
        setenv("XCURSOR_PATH", root_.c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    static fs::path root_;
};

fs::path HandCursorTheme::root_;

void expect_same(const CursorPicture& got, const CursorPicture& want) {
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.hot_x, want.hot_x);
    EXPECT_EQ(got.hot_y, want.hot_y);
    EXPECT_TRUE(got.argb == want.argb);
}

TEST_F(HandCursorTheme, EachThemeGivesItsOwnHandsAndOtherwiseTheProgramsOwn) {
    const CursorPicture drawn_open = drawn_hand(Hand::Open);
    const CursorPicture drawn_closed = drawn_hand(Hand::Closed);
    ASSERT_FALSE(drawn_open.argb == drawn_closed.argb);
    struct Case {
        const char* theme;
        int size;
        Hand hand;
        CursorPicture want;
    };
    const Case cases[] = {
        {"web", 24, Hand::Open, fixture_picture(1, 24)},
        {"web", 48, Hand::Open, fixture_picture(2, 48)},
        {"web", 24, Hand::Closed, fixture_picture(3, 24)},
        {"qt", 24, Hand::Open, fixture_picture(4, 24)},
        {"qt", 24, Hand::Closed, fixture_picture(5, 24)},
        {"plain", 24, Hand::Closed, fixture_picture(5, 24)},
        {"x-shapes", 24, Hand::Open, drawn_open},
        {"x-shapes", 24, Hand::Closed, drawn_closed},
        {"no-such-theme", 24, Hand::Open, drawn_open},
        {nullptr, 24, Hand::Closed, drawn_closed},  // and no "default" theme either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theme ? c.theme : "no theme") + " at " + std::to_string(c.size) +
                     (c.hand == Hand::Open ? ", open" : ", closed"));
        expect_same(hand_picture(c.hand, c.theme, c.size), c.want);
    }
}

}  // namespace
}  // namespace korvanta
