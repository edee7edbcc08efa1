// SPDX-License-Identifier: MIT
// Playing with real input: picking up, putting down, turning, overlaps, modality.
// The whole solve by mouse is solve_e2e_test's.
#include "GameScreen.h"

#include <gtest/gtest.h>

#include <string_view>

namespace e2e {
namespace {

// "h" for the hand, "a" for the arrow, cells 1..9 in order.
std::array<bool, 10> Hands(std::string_view cells)
{
    std::array<bool, 10> out{};
    for (std::size_t k = 1; k <= 9; ++k)
        out[k] = cells.at(k - 1) == 'h';
    return out;
}

TEST(Play, CursorsAndPicturesFollowAPickUpAndPutDown)
{
    GameScreen game;
    const Scene opening = Scene::Opening();
    Scene inTray = opening, onBoard = opening, onBoardSelected;
    inTray.Select(Side::Tray, 1);
    onBoard.Move(Side::Tray, 1, Side::Board, 5);
    onBoardSelected = onBoard;
    onBoardSelected.Select(Side::Board, 5);
    struct Step {
        Side side;
        int k;
        const Scene& scene;
        const char* board;
        const char* tray;
    };
    const Step steps[] = {
        {Side::Tray, 1, inTray, "hhhhhhhhh", "hhhhhhhhh"},
        {Side::Board, 5, onBoard, "aaaahaaaa", "ahhhhhhhh"},
        {Side::Board, 5, onBoardSelected, "hhhhhhhhh", "haaaaaaaa"},
        {Side::Tray, 1, opening, "aaaaaaaaa", "hhhhhhhhh"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("click on " + CellName(step.side, step.k));
        game.Click(step.side, step.k);
        ASSERT_TRUE(game.WaitForScene(step.scene));
        ASSERT_TRUE(game.CursorsAre(Hands(step.board), Hands(step.tray)));
    }
}

TEST(Play, DoubleClickOnATraysTileSelectsItOnce)
{
    GameScreen game;
    Scene scene = Scene::Opening();
    game.X().DoubleClick(game.Centre(Side::Tray, 3));
    scene.Select(Side::Tray, 3);
    EXPECT_TRUE(game.WaitForScene(scene));
    // Only a tile still selected moves to the empty cell.
    game.Click(Side::Board, 5);
    scene.Move(Side::Tray, 3, Side::Board, 5);
    EXPECT_TRUE(game.WaitForScene(scene));
}

TEST(Play, ReleaseOutsideThePressedCellIsNoClick)
{
    GameScreen game;
    Scene scene = Scene::Opening();
    // Two different tiles, so that two wrong clicks could not cancel out.
    const std::pair<int, Point> drags[] = {{2, game.Centre(Side::Tray, 3)}, {4, game.Background()}};
    for (const auto& [k, release] : drags) {
        game.X().MoveTo(game.Centre(Side::Tray, k));
        game.X().Press(Left);
        game.X().MoveTo(release);
        game.X().Release(Left);
    }
    // A right press turns a tile only while nothing is selected.
    game.RightPress(Side::Tray, 5);
    scene.turns[5] = 1;
    EXPECT_TRUE(game.WaitForScene(scene));
}

TEST(Play, EveryRightPressTurnsWhateverModifiersAreHeld)
{
    GameScreen game;
    Scene scene = Scene::Opening();
    game.X().DoubleClick(game.Centre(Side::Tray, 4), Right);
    scene.turns[4] = 2;
    EXPECT_TRUE(game.WaitForScene(scene)) << "double press";
    const std::pair<int, unsigned> presses[] = {{6, Shift}, {7, Control}, {8, Alt}, {9, Shift | Control | Alt}};
    for (const auto& [t, modifiers] : presses) {
        game.X().Click(game.Centre(Side::Tray, t), Right, modifiers);
        scene.turns[static_cast<std::size_t>(t)] = 1;
        ASSERT_TRUE(game.WaitForScene(scene)) << "modifiers " << modifiers;
    }
    EXPECT_TRUE(game.CursorsFollow(scene));
}

TEST(Play, PressOnSharedPixelsReachesTheHigherCell)
{
    GameScreen game;
    Scene scene = Scene::Opening();
    for (int k = 1; k <= 9; ++k) {
        game.Click(Side::Tray, k);
        game.Click(Side::Board, k);
        scene.Move(Side::Tray, k, Side::Board, k);
    }
    ASSERT_TRUE(game.WaitForScene(scene));

    struct Shared {
        const char* cells;
        Point at; // client coordinates
        int winner;
    };
    // Ordered so that no cell is clicked twice running, which would deselect it.
    const Shared shared[] = {
        {"p1|p2", {118, 67}, 2},       {"p1/p4", {67, 118}, 4},       {"p1+p2+p4+p5", {118, 118}, 5},
        {"p2|p3", {220, 67}, 3},       {"p2/p5", {169, 118}, 5},      {"p2+p3+p5+p6", {220, 118}, 6},
        {"p4|p5", {118, 169}, 5},      {"p4/p7", {67, 220}, 7},       {"p4+p5+p7+p8", {118, 220}, 8},
        {"p5|p6", {220, 169}, 6},      {"p5/p8", {169, 220}, 8},      {"p5+p6+p8+p9", {220, 220}, 9},
        {"p3/p6", {271, 118}, 6},      {"p6/p9", {271, 220}, 9},      {"p7|p8", {118, 271}, 8},
        {"p8|p9", {220, 271}, 9},
    };
    for (const Shared& s : shared) {
        game.X().Click(game.ToRoot(s.at));
        scene.Select(Side::Board, s.winner);
        ASSERT_TRUE(game.WaitForScene(scene)) << "click on " << s.cells;
    }
    game.Click(Side::Board, 9);
    scene.Deselect();
    game.X().Click(game.ToRoot({118, 118}), Right);
    scene.turns[5] = 1;
    EXPECT_TRUE(game.WaitForScene(scene)) << "right press on p1+p2+p4+p5";
}

TEST(Play, NoContextMenuOpensAnywhere)
{
    GameScreen game;
    Scene scene = Scene::Opening();
    const std::vector<Window> before = game.X().MappedTopLevels();
    const Box outer = game.X().OuterGeometry(game.MainWindow());
    const Point places[] = {
        game.Centre(Side::Tray, 5),           // a tile, which turns
        game.Centre(Side::Board, 5),          // an empty cell
        game.Background(),                    // the window's background
        game.ToRoot({348, 60}),               // the tray's margin
        game.MenuCommand(),                   // the menu command
        {outer.x + outer.width - 20, outer.y + 5}, // the menu bar beyond it
    };
    for (const Point at : places)
        game.X().Click(at, Right);
    scene.turns[5] = 1;
    // The last press is seen only after every earlier one has been handled.
    game.RightPress(Side::Tray, 6);
    scene.turns[6] = 1;
    EXPECT_TRUE(game.WaitForScene(scene));
    EXPECT_EQ(game.X().MappedTopLevels(), before);
}

TEST(Play, BoardIgnoresInputWhileHelpIsOpen)
{
    GameScreen game;
    Scene scene = Scene::Opening();
    const Window box = game.OpenHelp();
    ASSERT_NE(box, 0u);
    game.Click(Side::Tray, 1);
    game.RightPress(Side::Tray, 2);
    game.Click(Side::Board, 1);
    game.X().DoubleClick(game.Centre(Side::Tray, 3), Right);
    // A click on a blocked window can pull the keyboard focus away for a
    // moment, so the box is closed the way a window manager would close it.
    game.X().RequestClose(box);
    ASSERT_TRUE(game.X().WaitForUnmap(box));

    EXPECT_TRUE(game.WaitForScene(scene));
    EXPECT_TRUE(game.CursorsFollow(scene));
    // Had c1 been selected, the turn would be refused and the click would deselect.
    game.RightPress(Side::Tray, 2);
    scene.turns[2] = 1;
    game.Click(Side::Tray, 1);
    scene.Select(Side::Tray, 1);
    EXPECT_TRUE(game.WaitForScene(scene));
}

} // namespace
} // namespace e2e
