// SPDX-License-Identifier: MIT
// Thousands of random clicks and presses through the window's handlers.
#include "Game.h"

#include <random>

using RandomPlay = GameTest;

TEST_F(RandomPlay, EveryStepKeepsTheInvariantsAndThePictures)
{
    const unsigned seed = 20261218;
    std::mt19937 random(seed);
    for (int step = 1; step <= 3000; ++step) {
        const int cell = static_cast<int>(random() % 18);
        TImage* image = cell < 9 ? Board().Cell(cell + 1) : Tray().Cell(cell - 8);
        // A left click arrives as a press and then the click, as the window delivers it.
        switch (random() % 3) {
        case 0:
            image->MouseDown(mbLeft, ssLeft, 51, 51);
            image->Click();
            break;
        case 1:
            image->MouseDown(mbRight, ssRight, 51, 51);
            break;
        default:
            image->MouseDown(mbMiddle, ssMiddle, 51, 51);
            break;
        }
        ASSERT_EQ(CheckInvariants(), "") << "seed " << seed << " step " << step;
        ASSERT_EQ(CheckCellsShowTheState(), "") << "seed " << seed << " step " << step;
    }
}
