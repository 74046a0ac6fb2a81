/*
 * Tests decide_cursor, which compares the requested cursor code and whether the window chrome is
 * hovered with the shape and hidden state last applied. It returns a CursorUpdate that holds only
 * the fields that must change; an empty update means nothing changes. The first test maps each
 * code to its shape. The second shows that hovering shows the pointing hand unless the cursor is
 * to be hidden.
 */
#include <korvanta/input.h>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using C = CursorCode;
using S = CursorShape;

TEST(CursorDecision, EachCodeSelectsItsShape) {
    struct Case {
        CursorCode code;
        CursorShape shape;
        bool hidden;
    };
    const Case cases[] = {
        {C::Crosshair, S::Crosshair, false}, {C::Default, S::Default, false},
        {C::Grab, S::Grab, false},           {C::Grabbing, S::Grabbing, false},
        {C::Move, S::Move, false},           {C::Hidden, S::Default, true},
        {C::NotAllowed, S::NotAllowed, false}, {C::Pointer, S::Pointer, false},
        {C::Text, S::Text, false},
    };
    for (const auto& [code, shape, hidden] : cases) {
        // From a window showing something else, everything that differs is set.
        const CursorUpdate u = decide_cursor(code, false, S::Move == shape ? S::Text : S::Move,
                                             !hidden);
        EXPECT_EQ(u.shape, shape) << static_cast<int>(code);
        EXPECT_EQ(u.hidden, hidden) << static_cast<int>(code);
        // Once applied, nothing changes.
        EXPECT_EQ(decide_cursor(code, false, shape, hidden), CursorUpdate{})
            << static_cast<int>(code);
    }
    // The numeric values of two codes are checked, so a reordering of the enumeration fails here.
    EXPECT_EQ(static_cast<int>(C::Hidden), 5);
    EXPECT_EQ(static_cast<int>(C::Text), 8);
}

TEST(CursorDecision, ChromeHoverShowsThePointingHandUnlessHidden) {
    struct Case {
        CursorCode request;
        bool hovered;
        CursorShape applied;
        bool applied_hidden;
        CursorUpdate update;
    };
    // An update of {shape, nullopt} changes the shape and leaves the hidden flag alone. Hidden
    // while hovering asks for the Default shape and hides it. Leaving the hover restores the
    // requested shape and shows the cursor.
    const Case cases[] = {
        {C::Grab, true, S::Grab, false, {S::Pointer, std::nullopt}},
        {C::Grab, true, S::Pointer, false, {}},
        {C::Default, true, S::Default, false, {S::Pointer, std::nullopt}},
        {C::Hidden, true, S::Pointer, false, {S::Default, true}},
        {C::Hidden, true, S::Default, true, {}},
        {C::Grab, false, S::Pointer, true, {S::Grab, false}},
        {C::Pointer, true, S::Default, true, {S::Pointer, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decide_cursor(c.request, c.hovered, c.applied, c.applied_hidden), c.update)
            << static_cast<int>(c.request) << " hovered " << c.hovered;
    }
}

}  // namespace
}  // namespace korvanta
