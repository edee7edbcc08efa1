// SPDX-License-Identifier: MIT
// One body for each twin: the grid clicked on is "own", the other grid "other".
#include "play/Selecting.h"

#include "artwork/TilePictures.h"
#include "platform/Controls.h"
#include "play/Cursors.h"
#include "play/Describing.h"
#include "play/GameState.h"

namespace {

// Turns a left click into a selection or a move. CellClick chooses between SelectCell and
// MoveSelected, and both finish with UpdateCursors, which reads the state they changed. At most
// one of the two selections is nonzero after either. MarkCell only paints and describes; it leaves
// Selection to its caller.
void MarkCell(const Grid& grid, std::int32_t k, bool marked)
{
    if (!IsCellIndex(k))
        return;
    // Paints the cell's own copy: the tile's picture never carries the mark.
    TCanvas* canvas = grid.Cell(k)->Canvas();
    canvas->Brush.Color = marked ? clSilver : clWhite;
    canvas->FloodFill(CellMiddle, CellMiddle, clBlack, fsBorder);
    DescribeCell(grid, k);
}

void SelectCell(const Grid& own, std::int32_t k)
{
    if (!IsCellIndex(k))
        return;
    const Grid& other = Other(own);
    if (k == own.Selection) {
        own.Selection = 0;
        MarkCell(own, k, false);
    } else {
        // The old mark goes before own.Selection is overwritten, as that is the only record of
        // where it is. Going from cell 2 to 5 unmarks 2, then marks 5.
        if (own.Selection > 0)
            MarkCell(own, own.Selection, false);
        if (other.Selection > 0) {
            MarkCell(other, other.Selection, false);
            other.Selection = 0;
        }
        own.Selection = k;
        MarkCell(own, k, true);
    }
    UpdateCursors();
}

void MoveSelected(const Grid& from, const Grid& to, std::int32_t k)
{
    // Needs a selected tile in `from` and an empty, valid k. Both grids may be the same one; k and
    // s still differ, since s holds a tile.
    const std::int32_t s = from.Selection;
    const std::uint8_t t = from.Slots[static_cast<std::size_t>(s)];
    DrawCell(to, k, t);
    to.Slots[static_cast<std::size_t>(k)] = t;
    DrawCell(from, s, 0);
    from.Slots[static_cast<std::size_t>(s)] = 0;
    from.Selection = 0;
    UpdateCursors();
}

void CellClick(const Grid& own, std::int32_t k)
{
    if (!IsCellIndex(k))
        return;
    const Grid& other = Other(own);
    // An occupied cell is always selected or deselected, so a move can never overwrite a tile.
    if (own.Slots[static_cast<std::size_t>(k)] != 0)
        SelectCell(own, k);
    else if (other.Selection != 0)
        MoveSelected(other, own, k);
    else if (own.Selection != 0)
        MoveSelected(own, own, k);
}

} // namespace

void MarkBoardCell(std::int32_t k, bool marked) { MarkCell(Board(), k, marked); }
void MarkTrayCell(std::int32_t k, bool marked) { MarkCell(Tray(), k, marked); }
void SelectBoardCell(std::int32_t k) { SelectCell(Board(), k); }
void SelectTrayCell(std::int32_t k) { SelectCell(Tray(), k); }
void BoardCellClick(std::int32_t k) { CellClick(Board(), k); }
void TrayCellClick(std::int32_t k) { CellClick(Tray(), k); }
