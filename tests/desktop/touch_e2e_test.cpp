// SPDX-License-Identifier: MIT
// Played by touch on a Wayland compositor with a touch screen: taps click,
// held fingers turn, and stray, extra, cancelled and lost fingers change nothing.
// The whole solve by touch is solve_e2e_test's.
#include "TouchScreen.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(Touch, AHeldFingerTurnsNothingWithATileSelectedNorOnAnEmptyCellAndItsLiftDoesNotClick)
{
    TouchGame game;
    game.Tap(Side::Tray, 1);
    ASSERT_TRUE(game.Shown());
    // A selected tile, another tile, and an empty cell where a tap would put the tile down.
    for (const auto& [side, k] : {std::pair{Side::Tray, 1}, std::pair{Side::Tray, 2}, std::pair{Side::Board, 5}})
        EXPECT_TRUE(game.Hold(side, k));
    game.Tap(Side::Tray, 1);
    ASSERT_TRUE(game.Shown()) << "deselected";
    // With nothing selected: an empty cell, then a tile, which turns.
    EXPECT_TRUE(game.Hold(Side::Board, 5));
    EXPECT_TRUE(game.Hold(Side::Tray, 2));
    game.Tap(Side::Tray, 2);
    EXPECT_TRUE(game.Shown()) << "the lift after the turn clicked";
}

TEST(Touch, TapsOnOneCellEachClickOnceHoweverFarApart)
{
    TouchGame game;
    for (const Ms gap : {Ms(0), Ms(1000), Ms(1000), Ms(0), Ms(1000)}) {
        game.screen.For(gap);
        game.Tap(Side::Tray, 5);
        ASSERT_TRUE(game.Shown()) << "a tap " << gap.count() << " ms after the last";
    }
}

TEST(Touch, AFingerThatSlidesOffItsCellOrTooFarDoesNothing)
{
    TouchGame game;
    struct Slide {
        const char* what;
        Point by;
        bool back; // returns to where it came down before it lifts
    };
    const Slide slides[] = {
        {"onto the next cell and back", {112, 0}, true},
        {"off the cell and lifted there", {0, 80}, false},
        {"within the cell, past the drag distance", {0, 30}, false},
        {"within the cell, past the drag distance and back", {30, 0}, true},
    };
    const Point c1 = game.screen.Centre(Side::Tray, 1);
    for (const Slide& slide : slides) {
        SCOPED_TRACE(slide.what);
        game.screen.Down(0, c1);
        for (int step = 1; step <= 4; ++step)
            game.screen.MoveTo(0, c1 + Point{slide.by.x * step / 4, slide.by.y * step / 4});
        if (slide.back)
            game.screen.MoveTo(0, c1);
        game.screen.For(PastHold);
        game.screen.Up(0, slide.back ? c1 : c1 + slide.by);
        ASSERT_TRUE(game.Shown()) << "neither turned nor selected";
    }
    // A finger that trembles less than the drag distance still taps.
    game.screen.Down(0, c1);
    game.screen.MoveTo(0, c1 + Point{2, 1});
    game.screen.Up(0, c1 + Point{2, 1});
    game.model.LeftClick(Side::Tray, 1);
    EXPECT_TRUE(game.Shown()) << "the trembling tap";
}

TEST(Touch, WhileOneFingerIsDownOthersChangeNothing)
{
    TouchGame game;
    TouchScreen& s = game.screen;
    // The second finger lifts first, then the first: only the first taps.
    s.Down(0, s.Centre(Side::Tray, 1));
    s.Down(1, s.Centre(Side::Tray, 2));
    s.Up(1, s.Centre(Side::Tray, 2));
    s.Up(0, s.Centre(Side::Tray, 1));
    game.model.LeftClick(Side::Tray, 1);
    ASSERT_TRUE(game.Shown()) << "c1 alone selected";
    // The first lifts first; a third comes down while the second is still down.
    s.Down(0, s.Centre(Side::Tray, 1));
    s.Down(1, s.Centre(Side::Board, 1));
    s.Up(0, s.Centre(Side::Tray, 1));
    game.model.LeftClick(Side::Tray, 1);
    s.Down(2, s.Centre(Side::Tray, 3));
    s.Up(2, s.Centre(Side::Tray, 3));
    s.Up(1, s.Centre(Side::Board, 1));
    ASSERT_TRUE(game.Shown()) << "c1 deselected, nothing put down, c3 not selected";
    // Held together: only the first finger's tile turns.
    s.Down(0, s.Centre(Side::Tray, 4));
    s.Down(1, s.Centre(Side::Tray, 6));
    game.model.RightPress(Side::Tray, 4);
    ASSERT_TRUE(game.Shown()) << "c4 turned while both were down";
    s.For(PastHold);
    s.Up(0, s.Centre(Side::Tray, 4));
    s.Up(1, s.Centre(Side::Tray, 6));
    game.Tap(Side::Tray, 6);
    EXPECT_TRUE(game.Shown()) << "c6 unturned and selected by the next tap";
}

TEST(Touch, ACancelledTouchChangesNothing)
{
    TouchGame game;
    TouchScreen& s = game.screen;
    // Cancelled before it could be a tap, and before the hold time ends.
    for (const int k : {1, 2}) {
        s.Down(0, s.Centre(Side::Tray, k));
        s.MoveTo(0, s.Centre(Side::Tray, k) + Point{1, 1});
        s.Cancel();
        s.For(PastHold);
        ASSERT_TRUE(game.Shown()) << "c" << k << " turned";
    }
    game.Tap(Side::Tray, 2);
    EXPECT_TRUE(game.Shown()) << "the next tap selects";
}

TEST(Touch, TheHelpBoxOpensAndClosesByTaps)
{
    TouchGame game;
    TouchScreen& s = game.screen;
    s.Tap(s.MenuCommand());
    ASSERT_TRUE(WaitUntil([&] { return s.OkButton().has_value(); }, Ms(10000), s.Serving())) << "no help box";
    s.Tap(*s.OkButton(), true);
    ASSERT_TRUE(WaitUntil([&] { return !s.HelpBox(); }, Ms(10000), s.Serving())) << "the box stayed open";
    game.Tap(Side::Tray, 1);
    EXPECT_TRUE(game.Shown()) << "the game goes on";
}

TEST(TouchBadInput, TenFingersAtOnce)
{
    TouchGame game;
    TouchScreen& s = game.screen;
    std::vector<Point> at;
    for (int k = 1; k <= 9; ++k)
        at.push_back(s.Centre(Side::Tray, k));
    at.push_back(s.Centre(Side::Board, 5));
    for (int id = 0; id < 10; ++id)
        s.Down(id, at[static_cast<std::size_t>(id)]);
    game.model.RightPress(Side::Tray, 1);
    ASSERT_TRUE(game.Shown()) << "the first finger's tile alone turned";
    s.For(PastHold);
    for (int id = 9; id >= 0; --id)
        s.Up(id, at[static_cast<std::size_t>(id)]);
    // All ten again, tapping and lifting in the order they came down.
    for (int id = 0; id < 10; ++id)
        s.Down(id, at[static_cast<std::size_t>(id)]);
    for (int id = 0; id < 10; ++id)
        s.Up(id, at[static_cast<std::size_t>(id)]);
    game.model.LeftClick(Side::Tray, 1);
    ASSERT_TRUE(game.Shown()) << "the first finger's tap alone";
    game.Tap(Side::Board, 5);
    EXPECT_TRUE(game.Shown()) << "the next tap puts the tile down";
}

TEST(TouchBadInput, ATouchThatLiftsOutsideTheWindowDoesNothing)
{
    TouchGame game;
    TouchScreen& s = game.screen;
    const Point c9 = s.Centre(Side::Tray, 9);
    const Point outside{s.Window().Width() + 200, c9.y};
    s.Down(0, c9);
    s.MoveTo(0, {c9.x + 60, c9.y});
    s.MoveTo(0, outside);
    s.For(PastHold);
    s.Up(0, outside);
    game.Tap(Side::Tray, 9);
    EXPECT_TRUE(game.Shown()) << "untouched, then selected by the next tap";
}

TEST(TouchBadInput, AFingerStillDownWhenTheHelpBoxOpens)
{
    TouchGame game;
    TouchScreen& s = game.screen;
    // Evdev's codes. A second finger on the menu or the box's button does
    // nothing, as the toolkit has it, so keys open and close the box here.
    constexpr unsigned F1 = 59, Escape = 1;
    auto openOver = [&](int k) {
        s.Down(0, s.Centre(Side::Tray, k));
        s.Key(F1);
        return WaitUntil([&] { return s.OkButton().has_value(); }, Ms(10000), s.Serving());
    };
    // Down before the hold time ends: the time passes under the box, and the finger lifts after it.
    ASSERT_TRUE(openOver(1)) << "no help box";
    s.For(PastHold);
    s.Key(Escape, true);
    ASSERT_TRUE(WaitUntil([&] { return !s.HelpBox(); }, Ms(10000), s.Serving())) << "the box stayed open";
    s.Up(0, s.Centre(Side::Tray, 1));
    ASSERT_TRUE(game.Shown()) << "c1 neither turned nor selected";
    // Lifted while the box is open, which a tap on OK then closes.
    ASSERT_TRUE(openOver(2)) << "no help box";
    s.Up(0, s.Centre(Side::Tray, 2));
    s.Tap(*s.OkButton(), true);
    ASSERT_TRUE(WaitUntil([&] { return !s.HelpBox(); }, Ms(10000), s.Serving())) << "the box stayed open";
    game.Tap(Side::Tray, 3);
    EXPECT_TRUE(game.Shown()) << "the next tap selects c3";
}

TEST(TouchBadInput, ATouchStreamThatEndsWithoutALiftWhenTheCompositorGoes)
{
    TouchGame game;
    TouchScreen& s = game.screen;
    s.Down(0, s.Centre(Side::Tray, 1));
    s.Down(1, s.Centre(Side::Tray, 2));
    game.model.RightPress(Side::Tray, 1);
    ASSERT_TRUE(game.Shown()) << "held";
    const std::optional<int> status = s.Vanish();
    ASSERT_TRUE(status) << "the game went on without its compositor\n" << s.GameErrors();
    // Qt's Wayland plugin ends the program itself: with status 1 in Qt 6.4, 255 in Qt 6.8.
    EXPECT_EQ(s.GameSignal(), 0) << "killed by signal " << s.GameSignal() << "\n" << s.GameErrors();
    EXPECT_EQ(s.GameErrors().find("Sanitizer"), std::string::npos) << s.GameErrors();
    EXPECT_EQ(s.GameErrors().find("runtime error"), std::string::npos) << s.GameErrors();
}

} // namespace
} // namespace e2e
