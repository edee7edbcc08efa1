// SPDX-License-Identifier: MIT
// A polite close request ends the game with status 0 whatever it is doing; so does
// another client destroying the main window, while one destroying the help box
// leaves the game running as if the box had been dismissed.
#include "GameScreen.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// Brings the game to some state, then asks one of its windows to close or destroys it from the
// test's own X connection. Where the main window goes, the process must end with status 0. Where
// only the help box goes, the process must live on and still react to clicks, which is checked by
// comparing the picture with a Scene kept in step with the input.
TEST(PoliteClose, AsSoonAsTheWindowAppears)
{
    XSession x;
    Program game(x, VORLO_BINARY);
    const std::optional<Window> window = x.WaitForWindow("Vorlo", Ms(20000));
    ASSERT_TRUE(window);
    x.RequestClose(*window);
    EXPECT_EQ(game.WaitForExit(), 0);
}

TEST(PoliteClose, WithATileSelectedOnEitherSide)
{
    // A board selection needs a tile there first, so tile 4 goes to cell 5 and a second click on
    // that cell selects it; in the tray, tile 2 is selected directly.
    for (Side side : {Side::Tray, Side::Board}) {
        GameScreen game;
        Scene scene = Scene::Opening();
        if (side == Side::Board) {
            game.Click(Side::Tray, 4);
            game.Click(Side::Board, 5);
            scene.Move(Side::Tray, 4, Side::Board, 5);
        }
        game.Click(side, side == Side::Board ? 5 : 2);
        scene.Select(side, side == Side::Board ? 5 : 2);
        // Waiting for the picture makes sure that the selection is in effect before the close
        // request is sent.
        ASSERT_TRUE(game.WaitForScene(scene));
        game.X().RequestClose(game.MainWindow());
        EXPECT_EQ(game.Process().WaitForExit(), 0) << (side == Side::Board ? "board" : "tray");
    }
}

TEST(PoliteClose, WhileTheHelpBoxIsOpen)
{
    for (bool selected : {false, true}) {
        GameScreen game;
        if (selected)
            game.Click(Side::Tray, 7);
        const Window box = game.OpenHelp();
        ASSERT_NE(box, 0u);
        game.X().RequestClose(game.MainWindow());
        EXPECT_EQ(game.Process().WaitForExit(), 0) << (selected ? "with c7 selected" : "nothing selected");
        EXPECT_TRUE(game.X().WaitForUnmap(box, Ms(1000)));
    }
}

TEST(PoliteClose, HelpBoxClosedFirstLeavesTheGameRunning)
{
    GameScreen game;
    const Window box = game.OpenHelp();
    ASSERT_NE(box, 0u);
    game.X().RequestClose(box);
    ASSERT_TRUE(game.X().WaitForUnmap(box));
    // Half a second gives a wrongly triggered exit time to happen; the click below then shows that
    // the game still reacts.
    EXPECT_FALSE(game.Process().WaitForExit(Ms(500)));
    game.Click(Side::Tray, 1);
    Scene scene = Scene::Opening();
    scene.Select(Side::Tray, 1);
    EXPECT_TRUE(game.WaitForScene(scene));
    game.X().RequestClose(game.MainWindow());
    EXPECT_EQ(game.Process().WaitForExit(), 0);
}

TEST(DestroyedWindow, HelpBoxGoneLeavesTheGameRunningAsIfDismissed)
{
    GameScreen game;
    // Leaves one tile moved and another selected, so that losing either along with the box would
    // show in the picture.
    game.Click(Side::Tray, 4);
    game.Click(Side::Board, 5);
    game.Click(Side::Tray, 7);
    Scene scene = Scene::Opening();
    scene.Move(Side::Tray, 4, Side::Board, 5);
    scene.Select(Side::Tray, 7);
    ASSERT_TRUE(game.WaitForScene(scene));
    const Window box = game.OpenHelp();
    ASSERT_NE(box, 0u);

    game.X().DestroyWindow(box);
    ASSERT_TRUE(game.X().WaitForUnmap(box));
    EXPECT_FALSE(game.Process().WaitForExit(Ms(300)));
    EXPECT_TRUE(game.WaitForScene(scene));
    // With a tray tile selected the hand shows over the tray and over empty board cells.
    std::array<bool, 10> board{}, tray{};
    board.fill(true);
    tray.fill(true);
    board[5] = false;
    EXPECT_TRUE(game.CursorsAre(board, tray));

    // Clicks and the menu work again.
    game.Click(Side::Board, 1);
    // One click on the board moves tile 7 only because its selection outlived the box.
    scene.Move(Side::Tray, 7, Side::Board, 1);
    EXPECT_TRUE(game.WaitForScene(scene));
    const Window again = game.OpenHelp();
    ASSERT_NE(again, 0u);
    game.X().RequestClose(again);
    ASSERT_TRUE(game.X().WaitForUnmap(again));
    game.X().RequestClose(game.MainWindow());
    EXPECT_EQ(game.Process().WaitForExit(), 0);
}

TEST(DestroyedWindow, MainWindowGoneEndsTheGameWithStatusZero)
{
    for (bool helpOpen : {false, true}) {
        GameScreen game;
        game.Click(Side::Tray, 2);
        // The 0 stands for no box; it is not used further when help stays closed.
        const Window box = helpOpen ? game.OpenHelp() : 0;
        if (helpOpen) {
            ASSERT_NE(box, 0u);
        }
        // No close request is sent here: the window vanishes on the server, and the game has to
        // end by itself.
        game.X().DestroyWindow(game.MainWindow());
        EXPECT_EQ(game.Process().WaitForExit(), 0) << (helpOpen ? "help box open" : "playing");
        if (helpOpen) {
            EXPECT_TRUE(game.X().WaitForUnmap(box, Ms(1000)));
        }
    }
}

} // namespace
} // namespace e2e
