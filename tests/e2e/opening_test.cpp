// SPDX-License-Identifier: MIT
// The window as it first appears: caption, place, pictures, cursors, help box and closing.
#include "GameScreen.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace e2e {
namespace {

// Each of these tests constructs its own GameScreen, so it begins with a game nobody has played.
// Pictures and cursors are compared with Scene::Opening(), while placement, focus and unmapping
// are asked of the X session and the exit status of the process.
TEST(Opening, WindowShowsEmptyBoardAndFullTray)
{
    GameScreen game;
    EXPECT_EQ(game.X().Title(game.MainWindow()), "Vorlo");
    EXPECT_EQ(game.X().OuterGeometry(game.MainWindow()).Origin(), (Point{51, 75}));
    EXPECT_TRUE(game.WaitForScene(Scene::Opening()));
    EXPECT_TRUE(game.GrabWindow().SavePng(VORLO_E2E_OUTPUT_DIR "/screenshot.png"));
}

TEST(Opening, HandOverTraysTilesArrowOverBoard)
{
    GameScreen game;
    EXPECT_NE(game.Hand(), game.Arrow());
    EXPECT_TRUE(game.CursorsFollow(Scene::Opening()));
}

TEST(Opening, HelpBoxClosesWithEscapeAndWithEnter)
{
    GameScreen game;
    for (unsigned long key : {XK_Escape, XK_Return}) {
        const Window box = game.OpenHelp();
        ASSERT_NE(box, 0u) << "no help box";
        // The main window and the box; a box left over from the first key would make it three.
        EXPECT_EQ(game.X().MappedTopLevels().size(), 2u);
        const Box at = game.X().OuterGeometry(box);
        EXPECT_NEAR(at.x + at.width / 2, 640, 1);
        EXPECT_NEAR(at.y + at.height / 2, 512, 1);
        // A key sent before the box has the focus could go to another window and leave the box
        // open.
        ASSERT_TRUE(game.X().WaitForFocus(box));
        game.X().Key(key);
        EXPECT_TRUE(game.X().WaitForUnmap(box)) << "key " << key;
    }
    EXPECT_TRUE(game.WaitForScene(Scene::Opening()));
}

TEST(Opening, PoliteCloseEndsTheProgramWithStatusZero)
{
    GameScreen game;
    game.X().RequestClose(game.MainWindow());
    EXPECT_EQ(game.Process().WaitForExit(), 0);
}

} // namespace
} // namespace e2e
