// SPDX-License-Identifier: MIT
// A program as installed or unpacked from the package starts in the opening position.
#include "GameScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace e2e {
namespace {

TEST(Installed, ProgramStartsInTheOpeningPosition)
{
    const char* program = std::getenv("VORLO_INSTALLED_PROGRAM");
    ASSERT_NE(program, nullptr) << "VORLO_INSTALLED_PROGRAM names the program to start";
    GameScreen::Options options;
    options.program = program;
    GameScreen game(options);
    EXPECT_EQ(game.X().Title(game.MainWindow()), "Vorlo");
    EXPECT_TRUE(game.WaitForScene(Scene::Opening())) << SaveArtifact(game.GrabClient(), "opening");
    game.X().RequestClose(game.MainWindow());
    EXPECT_EQ(game.Process().WaitForExit(), 0);
}

} // namespace
} // namespace e2e
