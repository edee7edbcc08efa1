// SPDX-License-Identifier: MIT
// Fixture and independent checks shared by the game's in-process tests.
#include "Game.h"

#include "platform/Image.h"

#include <QCursor>
#include <QWidget>

#include <cstring>
#include <sstream>

// Builds and destroys the form around each test, and compares the game's global state with what
// the cells show. The two checks return an empty string on success and otherwise describe the
// first mismatch, so a test compares them with "" and the failure explains itself. TakeSnapshot
// copies state and appearance together, for comparing one moment with another.
void GameTest::SetUp()
{
    Form1 = nullptr;
    // Form1 is handed to the constructor, which has to set it, since the next line already works
    // through it.
    new TForm1(Application, Form1);
    Form1->DoCreate();
}

void GameTest::TearDown()
{
    delete Form1;
    Form1 = nullptr;
}

std::string CursorShown(TImage* cell)
{
    // A widget without a cursor of its own shows its window's, the arrow.
    const Qt::CursorShape shape = ImageView::Of(*cell)->cursor().shape();
    if (shape == Qt::PointingHandCursor)
        return "hand";
    if (shape == Qt::ArrowCursor)
        return "arrow";
    return "shape " + std::to_string(static_cast<int>(shape));
}

std::string CheckCellsShowTheState()
{
    for (const Grid* grid : {&Board(), &Tray()})
        for (int k = 1; k <= 9; ++k) {
            // An empty slot holds 0, so its cell is compared with TilePictures[0].
            const int t = grid->Slots[k];
            const bool selected = grid->Selection == k;
            const TBitmap& tile = *TilePictures[t];
            const TBitmap* shown = grid->Cell(k)->Picture();
            // A missing picture or a different size is already a mismatch, and the pixels are then
            // not read.
            bool same = shown && shown->Width() == tile.Width() && shown->Height() == tile.Height();
            // An unselected cell is compared in one block of 103 * 103 * 4 = 42436 bytes, which
            // relies on the rows lying one after another.
            if (same && selected)
                same = PixelsOf(*shown) == Marked(PixelsOf(tile));
            else if (same)
                same = std::memcmp(shown->Scanline(0), tile.Scanline(0),
                                   sizeof(std::uint32_t) * CellSide * CellSide) == 0;
            if (!same) {
                std::ostringstream out;
                out << grid->Cell(k)->Name << " does not show tile " << t << (selected ? " marked" : "");
                return out.str();
            }
        }
    return {};
}

std::string CheckInvariants()
{
    // Entry 0 counts the empty slots and is not checked: nine tiles seen once each leave nine of
    // the eighteen slots empty.
    int seen[10] = {};
    for (int k = 1; k <= 9; ++k) {
        ++seen[BoardSlots[k]];
        ++seen[TraySlots[k]];
    }
    for (int t = 1; t <= 9; ++t)
        if (seen[t] != 1)
            return "tile " + std::to_string(t) + " stands in " + std::to_string(seen[t]) + " slots";
    if (BoardSelection != 0 && TraySelection != 0)
        return "both grids have a selection";
    // Must come before the checks below, which use the selections as indexes.
    if (BoardSelection < 0 || BoardSelection > 9 || TraySelection < 0 || TraySelection > 9)
        return "selection out of range";
    if (BoardSelection != 0 && BoardSlots[BoardSelection] == 0)
        return "the selected board cell is empty";
    if (TraySelection != 0 && TraySlots[TraySelection] == 0)
        return "the selected tray cell is empty";
    return {};
}

Snapshot TakeSnapshot()
{
    Snapshot s{{}, {}, {}, BoardSlots, TraySlots, BoardSelection, TraySelection};
    for (int k = 1; k <= 9; ++k) {
        // The fixed order, board cell, tray cell, then tile, lets two snapshots compare entry by
        // entry: 27 pictures, 18 descriptions and 18 cursors.
        for (TImage* cell : {Board().Cell(k), Tray().Cell(k)}) {
            s.pictures.push_back(PixelsOf(*cell->Picture()));
            s.descriptions.push_back(cell->AccessibleDescription());
            s.cursors.push_back(CursorShown(cell));
        }
        s.pictures.push_back(PixelsOf(*TilePictures[k]));
    }
    return s;
}
