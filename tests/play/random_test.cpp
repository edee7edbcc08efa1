// SPDX-License-Identifier: MIT
// Thousands of random clicks and presses through the window's handlers.
#include "Game.h"

#include <random>

using RandomPlay = GameTest;

TEST_F(RandomPlay, EveryStepKeepsTheInvariantsAndThePictures)
{
    const unsigned seed = 20261218;
    std::mt19937 random(seed);
    using Click = void (TForm1::*)(TObject*);
    using Down = void (TForm1::*)(TObject*, TMouseButton, TShiftState, int, int);
    const Click clicks[] = {&TForm1::p1Click, &TForm1::p2Click, &TForm1::p3Click, &TForm1::p4Click,
                            &TForm1::p5Click, &TForm1::p6Click, &TForm1::p7Click, &TForm1::p8Click,
                            &TForm1::p9Click, &TForm1::c1Click, &TForm1::c2Click, &TForm1::c3Click,
                            &TForm1::c4Click, &TForm1::c5Click, &TForm1::c6Click, &TForm1::c7Click,
                            &TForm1::c8Click, &TForm1::c9Click};
    const Down downs[] = {&TForm1::p1MouseDown, &TForm1::p2MouseDown, &TForm1::p3MouseDown,
                          &TForm1::p4MouseDown, &TForm1::p5MouseDown, &TForm1::p6MouseDown,
                          &TForm1::p7MouseDown, &TForm1::p8MouseDown, &TForm1::p9MouseDown,
                          &TForm1::c1MouseDown, &TForm1::c2MouseDown, &TForm1::c3MouseDown,
                          &TForm1::c4MouseDown, &TForm1::c5MouseDown, &TForm1::c6MouseDown,
                          &TForm1::c7MouseDown, &TForm1::c8MouseDown, &TForm1::c9MouseDown};
    for (int step = 1; step <= 3000; ++step) {
        const int cell = static_cast<int>(random() % 18);
        // A left click arrives as a press and then the click, as the window delivers it.
        switch (random() % 3) {
        case 0:
            (Form1->*downs[cell])(nullptr, mbLeft, ssLeft, 51, 51);
            (Form1->*clicks[cell])(nullptr);
            break;
        case 1:
            (Form1->*downs[cell])(nullptr, mbRight, ssRight, 51, 51);
            break;
        default:
            (Form1->*downs[cell])(nullptr, mbMiddle, ssMiddle, 51, 51);
            break;
        }
        ASSERT_EQ(CheckInvariants(), "") << "seed " << seed << " step " << step;
        ASSERT_EQ(CheckCellsShowTheState(), "") << "seed " << seed << " step " << step;
    }
}
