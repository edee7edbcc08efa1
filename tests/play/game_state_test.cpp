// SPDX-License-Identifier: MIT
// The opening position and the cell drawing routines.
#include "Game.h"

#include "play/Selecting.h"

using OpeningPosition = GameTest;

// Checks the opening position in the slots, the selection, the backdrops and the cursors, then the
// drawing routines by themselves. Drawing changes what a cell shows and leaves slots and selection
// alone, so a caller has to keep picture and state in step.
TEST_F(OpeningPosition, TrayFullBoardEmptyNothingSelected)
{
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(BoardSlots[k], 0);
        EXPECT_EQ(TraySlots[k], k);
    }
    EXPECT_EQ(BoardSelection, 0);
    EXPECT_EQ(TraySelection, 0);
    EXPECT_EQ(CheckCellsShowTheState(), "");
}

TEST_F(OpeningPosition, TheTrayBackdropIsSilverAndTheBoardBackdropIsNeverDrawn)
{
    const TBitmap* backdrop = Form1->cim->Picture();
    // The pointer and both sizes are asserted first, because the comparison dereferences the
    // picture and expects exactly 344 * 344 = 118336 pixels.
    ASSERT_NE(backdrop, nullptr);
    ASSERT_EQ(backdrop->Width(), 344);
    ASSERT_EQ(backdrop->Height(), 344);
    EXPECT_EQ(PixelsOf(*backdrop), Pixels(344 * 344, ColorToPixel(clSilver)));
    EXPECT_EQ(Form1->pim->Picture(), nullptr);
}

TEST_F(OpeningPosition, CursorsAreThoseOfTheLayout)
{
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(CursorShown(Board().Cell(k)), "arrow");
        EXPECT_EQ(CursorShown(Tray().Cell(k)), "hand");
    }
}

namespace {

// Within the namespace the suite's name hides the routine's.
using DrawCell = GameTest;

TEST_F(DrawCell, AnIndexOutsideOneToNineChangesNothing)
{
    TraySelection = 0;
    // With c2 selected, one of the saved pictures carries a mark, so a stray redraw of that cell
    // would show too.
    SelectTrayCell(2);
    std::vector<Pixels> before;
    for (int k = 1; k <= 9; ++k) {
        before.push_back(PixelsOf(*Board().Cell(k)->Picture()));
        before.push_back(PixelsOf(*Tray().Cell(k)->Picture()));
    }
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int. Both
    // the empty picture and a real tile are tried for each index.
    for (int k : {0, 10, -1, -2147483647 - 1, 2147483647})
        for (int t : {0, 5}) {
            DrawBoardCell(k, t);
            DrawTrayCell(k, t);
        }
    std::vector<Pixels> after;
    for (int k = 1; k <= 9; ++k) {
        after.push_back(PixelsOf(*Board().Cell(k)->Picture()));
        after.push_back(PixelsOf(*Tray().Cell(k)->Picture()));
    }
    // Compared as a bool so that a failure does not print whole pictures.
    EXPECT_TRUE(before == after);
    EXPECT_EQ(TraySelection, 2);
    EXPECT_EQ(CheckCellsShowTheState(), "");
}

TEST_F(DrawCell, DrawingTheEmptyPictureCoversAMarkButLeavesTheState)
{
    SelectTrayCell(4);
    // The slot and the selection still say 4 while the cell looks empty. CheckCellsShowTheState is
    // left out here because picture and state now differ on purpose.
    DrawTrayCell(4, 0);
    EXPECT_EQ(PixelsOf(*Form1->c4->Picture()), PixelsOf(*TilePictures[0]));
    EXPECT_EQ(TraySlots[4], 4);
    EXPECT_EQ(TraySelection, 4);
    DrawBoardCell(9, 7);
    EXPECT_EQ(PixelsOf(*Form1->p9->Picture()), PixelsOf(*TilePictures[7]));
    EXPECT_EQ(BoardSlots[9], 0);
}

} // namespace
