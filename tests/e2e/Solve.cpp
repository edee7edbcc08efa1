// SPDX-License-Identifier: MIT
// The solve's one body, the rules model beside the driver.
#include "Solve.h"

#include <string>

namespace e2e {

// Plays the stored solution tile by tile: each move is made on the scene first, then the driver
// performs it and checks the outcome. For k = 2, tile 4 turns once and goes to cell 2. A failed
// move ends the function at once, before Solved.
void SolveThePuzzle(InputDriver& driver)
{
    Scene scene = Scene::Opening();
    for (int k = 1; k <= 9; ++k) {
        const int t = SolutionTiles[static_cast<std::size_t>(k)];
        SCOPED_TRACE("tile " + std::to_string(t) + " to p" + std::to_string(k));
        for (int n = 1; n <= SolutionTurns[static_cast<std::size_t>(k)]; ++n) {
            scene.RightPress(Side::Tray, t);
            ASSERT_TRUE(driver.Turn(t, scene)) << "after turn " << n;
        }
        scene.LeftClick(Side::Tray, t);
        ASSERT_TRUE(driver.Click(Side::Tray, t, scene)) << "after picking up";
        scene.LeftClick(Side::Board, k);
        ASSERT_TRUE(driver.Click(Side::Board, k, scene)) << "after putting down";
    }
    EXPECT_EQ(scene.board, SolutionTiles);
    driver.Solved(scene);
}

} // namespace e2e
