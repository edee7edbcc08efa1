// SPDX-License-Identifier: MIT
// Selecting and moving with the left button: every row of the behaviour table.
#include "Game.h"

#include "Rules.h"
#include "play/Selecting.h"

#include <array>

namespace {

// Clicks cells through BoardCellClick and TrayCellClick and compares slots, selections, pictures
// and cursors with what each case expects. The table covers single clicks from a fixed position,
// the Marking tests cover the highlight of a selected cell, and the Moving test carries all nine
// tiles across. Cursors are first set to a value the rule never gives, so that a recomputation can
// be told from none.
void Click(Side side, int k) { side == Side::Board ? BoardCellClick(k) : TrayCellClick(k); }

constexpr TCursor Unset = 12345; // a value the cursor rule never gives

void ScrambleCursors()
{
    for (int k = 1; k <= 9; ++k) {
        Board().Cell(k)->SetCursor(Unset);
        Tray().Cell(k)->SetCursor(Unset);
    }
}

// Counts from 0 to 18 over both grids: 0 means that every cursor was set again and 18 that none
// was. A number in between fails either expectation.
int CellsWithUnsetCursor()
{
    int n = 0;
    for (int k = 1; k <= 9; ++k)
        n += (Board().Cell(k)->Cursor() == Unset) + (Tray().Cell(k)->Cursor() == Unset);
    return n;
}

struct Row {
    const char* name;
    int selectBefore; // 0 none, else a cell of selectSide
    Side selectSide;
    Side side;
    int j;
    // The whole state after the click.
    std::array<int, 10> board, tray;
    int boardSelection, traySelection;
    // False only where nothing is selected and an empty cell is clicked, since then neither a slot
    // nor a selection changes.
    bool cursorsRecomputed;
    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
};

// Every case starts from tiles 1 and 2 on p1 and p2, the tray holding 3..9 in c3..c9.
constexpr std::array<int, 10> B0 = {0, 1, 2, 0, 0, 0, 0, 0, 0, 0};
// Entry 0 is padding, so that the position in the array is the cell number: T0[3] = 3 is tile 3 in
// c3.
constexpr std::array<int, 10> T0 = {0, 0, 0, 3, 4, 5, 6, 7, 8, 9};

// A click on another tile passes the selection to it and swaps nothing, also across the grids:
// with c3 selected, a click on p2 leaves tile 3 in c3 and selects p2. A click on an empty cell
// moves the tile and clears the selection: from p1 to p5, board entry 1 becomes 0 and entry 5
// becomes 1.
const Row rows[] = {
    {"NothingSelectedBoardOccupied", 0, Side::Board, Side::Board, 1, B0, T0, 1, 0, true},
    {"NothingSelectedBoardEmpty", 0, Side::Board, Side::Board, 5, B0, T0, 0, 0, false},
    {"NothingSelectedTrayOccupied", 0, Side::Board, Side::Tray, 3, B0, T0, 0, 3, true},
    {"NothingSelectedTrayEmpty", 0, Side::Board, Side::Tray, 1, B0, T0, 0, 0, false},
    {"BoardSelectedSameCell", 1, Side::Board, Side::Board, 1, B0, T0, 0, 0, true},
    {"BoardSelectedOtherBoardTile", 1, Side::Board, Side::Board, 2, B0, T0, 2, 0, true},
    {"BoardSelectedEmptyBoardCell", 1, Side::Board, Side::Board, 5, {0, 0, 2, 0, 0, 1, 0, 0, 0, 0}, T0, 0, 0, true},
    {"BoardSelectedTrayTile", 1, Side::Board, Side::Tray, 3, B0, T0, 0, 3, true},
    {"BoardSelectedEmptyTrayCell", 1, Side::Board, Side::Tray, 2, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 1, 3, 4, 5, 6, 7, 8, 9}, 0, 0, true},
    {"TraySelectedSameCell", 3, Side::Tray, Side::Tray, 3, B0, T0, 0, 0, true},
    {"TraySelectedOtherTrayTile", 3, Side::Tray, Side::Tray, 4, B0, T0, 0, 4, true},
    {"TraySelectedEmptyTrayCell", 3, Side::Tray, Side::Tray, 1, B0, {0, 3, 0, 0, 4, 5, 6, 7, 8, 9}, 0, 0, true},
    {"TraySelectedBoardTile", 3, Side::Tray, Side::Board, 2, B0, T0, 2, 0, true},
    {"TraySelectedEmptyBoardCell", 3, Side::Tray, Side::Board, 9, {0, 1, 2, 0, 0, 0, 0, 0, 0, 3},
     {0, 0, 0, 0, 4, 5, 6, 7, 8, 9}, 0, 0, true},
};

class ClickTable : public GameTest, public ::testing::WithParamInterface<Row> {};

} // namespace

TEST_P(ClickTable, StateAfterPicturesAndCursors)
{
    const Row& row = GetParam();
    // Each tile takes two clicks, one to select it and one to place it, and the placing click
    // leaves nothing selected for the next pair.
    TrayCellClick(1);
    BoardCellClick(1);
    TrayCellClick(2);
    BoardCellClick(2);
    if (row.selectBefore)
        Click(row.selectSide, row.selectBefore);
    // Stops here if the starting position is already wrong, so that the click under test is not
    // blamed for it.
    ASSERT_EQ(CheckCellsShowTheState(), "");
    // Has to follow the preparing clicks, which set the cursors themselves. The picture check
    // further down still passes with these values in place, as it does not look at cursors.
    ScrambleCursors();

    Click(row.side, row.j);

    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(BoardSlots[k], row.board[k]) << "p" << k;
        EXPECT_EQ(TraySlots[k], row.tray[k]) << "c" << k;
    }
    EXPECT_EQ(BoardSelection, row.boardSelection);
    EXPECT_EQ(TraySelection, row.traySelection);
    // Marks, unmarked copies on targets and empty pictures on sources all follow from the state.
    EXPECT_EQ(CheckCellsShowTheState(), "");
    EXPECT_EQ(CellsWithUnsetCursor(), row.cursorsRecomputed ? 0 : 18);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, ClickTable, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

using Marking = GameTest;

TEST_F(Marking, OnlyTheBackgroundChangesWhateverTheDiscColours)
{
    // Tile 4 has a silver disc at the bottom, tile 1 a black disc on the right.
    for (int t : {4, 1}) {
        SCOPED_TRACE(testing::Message() << "tile " << t);
        const Pixels tile = PixelsOf(*TilePictures[t]);
        // Called directly, without a selection, so only the picture of the cell changes. In the
        // opening position tile t lies in cell t, which lets one number serve for both.
        MarkTrayCell(t, true);
        const Pixels marked = PixelsOf(*Tray().Cell(t)->Picture());
        EXPECT_EQ(marked, Marked(tile));
        const std::uint32_t white = ColorToPixel(clWhite), silver = ColorToPixel(clSilver);
        int changed = 0;
        for (std::size_t i = 0; i < tile.size(); ++i)
            if (marked[i] != tile[i]) {
                ++changed;
                // Together these two lines allow one kind of change only, white to silver. A black
                // or coloured pixel that changed would stop the test.
                ASSERT_EQ(tile[i], white);
                ASSERT_EQ(marked[i], silver);
            }
        // Without a lower bound, a mark that painted next to nothing would pass the loop above.
        EXPECT_GT(changed, 7000);
        EXPECT_EQ(PixelsOf(*TilePictures[t]), tile) << "the mark must not reach the tile's own picture";
        MarkTrayCell(t, false);
        EXPECT_EQ(PixelsOf(*Tray().Cell(t)->Picture()), tile);
    }
    // The silver disc stays silver inside its outline while the background turns silver round it.
    MarkTrayCell(4, true);
    EXPECT_EQ(Form1->c4->Canvas()->Pixel(51, 100), clSilver);
    // Row 81 is background just above the disc, turned from white to silver; row 82 is the black
    // outline that keeps it apart from the silver disc below.
    EXPECT_EQ(Form1->c4->Canvas()->Pixel(51, 81), clSilver);
    EXPECT_EQ(Form1->c4->Canvas()->Pixel(51, 82), clBlack);
}

TEST_F(Marking, TheMarkStaysInItsCellWhereCellsShowOnePicture)
{
    // All nine board cells show the empty-cell picture; one of them is marked.
    const Pixels empty = PixelsOf(*TilePictures[0]);
    MarkBoardCell(5, true);
    EXPECT_EQ(PixelsOf(*Board().Cell(5)->Picture()), Marked(empty));
    EXPECT_EQ(PixelsOf(*TilePictures[0]), empty) << "the mark must not reach the tile's own picture";
    // The other eight cells show the same empty picture, so a mark drawn into a shared bitmap
    // would turn up in them.
    for (int k = 1; k <= 9; ++k) {
        if (k != 5) {
            EXPECT_EQ(PixelsOf(*Board().Cell(k)->Picture()), empty) << "p" << k;
        }
    }
    MarkBoardCell(5, false);
    EXPECT_EQ(PixelsOf(*Board().Cell(5)->Picture()), empty);

    // A tile moved onto the marked cell's neighbours, then selected there.
    TrayCellClick(3);
    BoardCellClick(4);
    const Pixels tile = PixelsOf(*TilePictures[3]);
    // The move before this left nothing selected, so this click selects tile 3 on p4 and marks it.
    // Had the selection stayed, the same click would have cleared it.
    BoardCellClick(4);
    EXPECT_EQ(PixelsOf(*Board().Cell(4)->Picture()), Marked(tile));
    EXPECT_EQ(PixelsOf(*TilePictures[3]), tile);
    EXPECT_EQ(CheckCellsShowTheState(), "");
}

TEST_F(Marking, AnIndexOutsideOneToNineIsIgnored)
{
    const Pixels before = PixelsOf(*Form1->c1->Picture());
    for (int k : {0, 10, -1}) {
        MarkTrayCell(k, true);
        MarkBoardCell(k, true);
    }
    // c1 is compared directly because it is the nearest cell to the indexes 0 and -1; the state
    // check after it covers the rest.
    EXPECT_EQ(PixelsOf(*Form1->c1->Picture()), before);
    EXPECT_EQ(CheckCellsShowTheState(), "");
}

using Moving = GameTest;

TEST_F(Moving, AllNineTilesReachTheBoardAndTheEmptyTrayIgnoresClicks)
{
    for (int k = 1; k <= 9; ++k) {
        TrayCellClick(k);
        // Tiles go down in reverse, tile 1 to p9 and tile 9 to p1, so that mixing up tile and cell
        // numbers shows everywhere but at 5.
        BoardCellClick(10 - k);
        ASSERT_EQ(CheckInvariants(), "");
    }
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(BoardSlots[10 - k], k);
        EXPECT_EQ(TraySlots[k], 0);
    }
    // Scrambled only after the last move, which would have set the cursors again. All 18 must then
    // survive nine clicks on empty tray cells.
    ScrambleCursors();
    for (int k = 1; k <= 9; ++k)
        TrayCellClick(k);
    EXPECT_EQ(CellsWithUnsetCursor(), 18);
    EXPECT_EQ(CheckCellsShowTheState(), "");
}
