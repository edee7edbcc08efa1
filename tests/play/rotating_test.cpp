// SPDX-License-Identifier: MIT
// Turning tiles with the right button.
#include "Game.h"

#include "play/Selecting.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace {

// Sends presses straight to a cell's mouse handler and compares both the tile's own picture and
// the cell's copy with Turned(tile, n), where n counts quarter turns from the pixels saved at the
// start. A right press turns the tile's picture and then redraws the pressed cell, so the turn
// belongs to the tile and travels with it. The guard table lists the presses that must change
// nothing.
void Press(TImage* cell, TMouseButton button, TShiftState shift = 0, int x = 51, int y = 51)
{
    cell->MouseDown(button, shift, x, y);
}

} // namespace

using Rotating = GameTest;

TEST_F(Rotating, ARightPressTurnsTheTileAQuarterClockwiseWhateverTheModifiersAndPlace)
{
    const Pixels tile = PixelsOf(*TilePictures[3]);
    // ssRight is added to each of these below, as the pressed button is part of the shift state.
    // The place moves as well, from (0, 102) on the first press to (80, 22) on the fifth.
    const TShiftState shifts[] = {0, ssShift, ssCtrl, ssAlt, ssShift | ssCtrl | ssAlt};
    for (int i = 0; i < 5; ++i) {
        Press(Form1->c3, mbRight, shifts[i] | ssRight, i * 20, 102 - i * 20);
        EXPECT_EQ(PixelsOf(*TilePictures[3]), Turned(tile, i + 1)) << "press " << i + 1;
        EXPECT_EQ(PixelsOf(*Form1->c3->Picture()), Turned(tile, i + 1));
    }
    // Back at the start after eight presses; one more brings the top disc to the right edge.
    for (int i = 0; i < 4; ++i)
        Press(Form1->c3, mbRight);
    EXPECT_EQ(Form1->c3->Canvas()->Pixel(100, 51), clRed);
    // Nine quarters are two full circles and one quarter, so the disc from the left edge is now at
    // the top.
    EXPECT_EQ(Form1->c3->Canvas()->Pixel(51, 2), clFuchsia);
}

TEST_F(Rotating, FourTurnsGiveTheFirstPictureBack)
{
    const Pixels tile = PixelsOf(*TilePictures[7]);
    for (int i = 0; i < 4; ++i)
        Press(Form1->c7, mbRight);
    // An exact match of all pixels means that a turn only moves pixels and loses none at the
    // edges.
    EXPECT_EQ(PixelsOf(*TilePictures[7]), tile);
    EXPECT_EQ(PixelsOf(*Form1->c7->Picture()), tile);
}

namespace {

struct GuardCase {
    const char* name;
    int selectTray, selectBoard; // cells selected before the press
    // A function rather than a pointer, because the table is filled at program start and Form1
    // must be read only when the test runs.
    TImage* (*cell)();
    TMouseButton button;
    friend void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }
};

// The first two rows vary only the button, the next two press empty cells, and the rest show that
// a selection in either grid blocks turning in both, even on the selected tile itself.
const GuardCase guardCases[] = {
    {"LeftButton", 0, 0, [] { return Form1->c5; }, mbLeft},
    {"MiddleButton", 0, 0, [] { return Form1->c5; }, mbMiddle},
    {"EmptyBoardCell", 0, 0, [] { return Form1->p5; }, mbRight},
    {"EmptyTrayCell", 0, 0, [] { return Form1->c1; }, mbRight},
    {"TrayTileSelectedPressOnIt", 5, 0, [] { return Form1->c5; }, mbRight},
    {"TrayTileSelectedPressOnAnother", 5, 0, [] { return Form1->c6; }, mbRight},
    {"TrayTileSelectedPressOnTheBoard", 5, 0, [] { return Form1->p1; }, mbRight},
    {"BoardTileSelectedPressOnIt", 0, 1, [] { return Form1->p1; }, mbRight},
    {"BoardTileSelectedPressOnTheTray", 0, 1, [] { return Form1->c6; }, mbRight},
};

class RotatingGuard : public GameTest, public ::testing::WithParamInterface<GuardCase> {};

} // namespace

TEST_P(RotatingGuard, LetsNothingElseThrough)
{
    const GuardCase& c = GetParam();
    // Tile 1 on p1 and c1 empty, so that both grids have tiles and gaps.
    TrayCellClick(1);
    BoardCellClick(1);
    // A row sets at most one of the two selections. It is made before the snapshot, so that only
    // the press can cause a difference.
    if (c.selectTray)
        TrayCellClick(c.selectTray);
    if (c.selectBoard)
        BoardCellClick(c.selectBoard);
    const Snapshot before = TakeSnapshot();
    Press(c.cell(), c.button);
    EXPECT_TRUE(TakeSnapshot() == before);
}

INSTANTIATE_TEST_SUITE_P(EveryCase, RotatingGuard, ::testing::ValuesIn(guardCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rotating, ATurnedTileStaysTurnedWhereverItGoesAndCursorsStayPut)
{
    const Pixels tile = PixelsOf(*TilePictures[2]);
    const Snapshot before = TakeSnapshot();
    Press(Form1->c2, mbRight);
    // A turn leaves every cell as full or empty as it was, so there is nothing for the cursor rule
    // to recompute.
    EXPECT_EQ(TakeSnapshot().cursors, before.cursors);
    EXPECT_EQ(TakeSnapshot().board, before.board);
    EXPECT_EQ(TakeSnapshot().tray, before.tray);

    TrayCellClick(2);
    BoardCellClick(9);
    EXPECT_EQ(PixelsOf(*Form1->p9->Picture()), Turned(tile, 1));
    // The move has cleared the selection, so this press gets past the guard. It adds to the turn
    // made in the tray: two quarters in all from the saved pixels.
    Press(Form1->p9, mbRight);
    EXPECT_EQ(PixelsOf(*Form1->p9->Picture()), Turned(tile, 2));
    BoardCellClick(9);
    TrayCellClick(2);
    // Moving back draws from the tile's picture, which still holds both turns.
    EXPECT_EQ(PixelsOf(*Form1->c2->Picture()), Turned(tile, 2));
    EXPECT_EQ(CheckCellsShowTheState(), "");
}

TEST_F(Rotating, WritesIntoATilePictureReachNoCellUntilItIsDrawnAgain)
{
    // The opening position: c9 shows tile 9, every board cell the empty-cell picture.
    const Pixels tile = PixelsOf(*TilePictures[9]), empty = PixelsOf(*TilePictures[0]);
    const Pixels turned = Turned(tile, 1);
    // Row by row through the picture's own rows, as a turn writes.
    for (int y = 0; y < CellSize; ++y)
        std::copy_n(turned.begin() + y * CellSize, CellSize, TilePictures[9]->Scanline(y));
    // The cell keeps its own copy of the pixels, so the rows written above show only after
    // DrawTrayCell copies them again.
    EXPECT_EQ(PixelsOf(*Form1->c9->Picture()), tile);
    DrawTrayCell(9, 9);
    EXPECT_EQ(PixelsOf(*Form1->c9->Picture()), turned);

    // A press turns the picture and draws only its own cell again.
    const Pixels c8 = PixelsOf(*Form1->c8->Picture());
    Press(Form1->c9, mbRight);
    // Two turns, because the press starts from the picture already turned once by hand.
    EXPECT_EQ(PixelsOf(*Form1->c9->Picture()), Turned(tile, 2));
    EXPECT_EQ(PixelsOf(*Form1->c8->Picture()), c8);
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(PixelsOf(*Board().Cell(k)->Picture()), empty) << "p" << k;
    // The empty picture is the source for every empty cell, so a turn that wrote into it would
    // spread to later draws.
    EXPECT_EQ(PixelsOf(*TilePictures[0]), empty);
}
