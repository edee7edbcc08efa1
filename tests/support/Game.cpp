// SPDX-License-Identifier: MIT
// Fixture and independent picture checks shared by the game's tests.
#include "Game.h"

#include <cstring>
#include <queue>
#include <sstream>

void GameTest::SetUp()
{
    Form1 = nullptr;
    new TForm1(Application, Form1);
    Form1->DoCreate();
}

void GameTest::TearDown()
{
    delete Form1;
    Form1 = nullptr;
}

TImage* BoardCellOf(int k)
{
    TImage* cells[] = {Form1->p1, Form1->p2, Form1->p3, Form1->p4, Form1->p5,
                       Form1->p6, Form1->p7, Form1->p8, Form1->p9};
    return cells[k - 1];
}

TImage* TrayCellOf(int k)
{
    TImage* cells[] = {Form1->c1, Form1->c2, Form1->c3, Form1->c4, Form1->c5,
                       Form1->c6, Form1->c7, Form1->c8, Form1->c9};
    return cells[k - 1];
}

Pixels PixelsOf(const TBitmap& picture)
{
    Pixels out;
    for (int y = 0; y < picture.Height(); ++y)
        out.insert(out.end(), picture.Scanline(y), picture.Scanline(y) + picture.Width());
    return out;
}

Pixels Marked(const Pixels& tile)
{
    const std::uint32_t black = ColorToPixel(clBlack), silver = ColorToPixel(clSilver);
    Pixels out = tile;
    std::vector<std::uint8_t> seen(out.size(), 0);
    std::queue<int> todo;
    const int centre = 51 * CellSize + 51;
    todo.push(centre);
    seen[centre] = 1;
    while (!todo.empty()) {
        const int i = todo.front();
        todo.pop();
        out[i] = silver;
        const int x = i % CellSize, y = i / CellSize;
        const int next[] = {x > 0 ? i - 1 : -1, x < CellSize - 1 ? i + 1 : -1, y > 0 ? i - CellSize : -1,
                            y < CellSize - 1 ? i + CellSize : -1};
        for (int n : next)
            if (n >= 0 && !seen[n] && tile[n] != black) {
                seen[n] = 1;
                todo.push(n);
            }
    }
    return out;
}

Pixels Turned(const Pixels& tile, int quarterTurns)
{
    Pixels out = tile;
    for (int r = 0; r < (quarterTurns % 4 + 4) % 4; ++r) {
        Pixels next(out.size());
        for (int y = 0; y < CellSize; ++y)
            for (int x = 0; x < CellSize; ++x)
                next[x * CellSize + (CellSize - 1 - y)] = out[y * CellSize + x];
        out = next;
    }
    return out;
}

std::string CheckCellsShowTheState()
{
    for (int side = 0; side < 2; ++side)
        for (int k = 1; k <= 9; ++k) {
            const bool board = side == 0;
            TImage* cell = board ? BoardCellOf(k) : TrayCellOf(k);
            const int t = board ? BoardSlots[k] : TraySlots[k];
            const bool selected = (board ? BoardSelection : TraySelection) == k;
            const TBitmap& tile = *TilePictures[t];
            const TBitmap* shown = cell->Picture();
            bool same = shown && shown->Width() == tile.Width() && shown->Height() == tile.Height();
            if (same && selected)
                same = PixelsOf(*shown) == Marked(PixelsOf(tile));
            else if (same)
                same = std::memcmp(shown->Scanline(0), tile.Scanline(0), sizeof(std::uint32_t) * CellSize * CellSize) == 0;
            if (!same) {
                std::ostringstream out;
                out << (board ? "p" : "c") << k << " does not show tile " << t << (selected ? " marked" : "");
                return out.str();
            }
        }
    return {};
}

std::string CheckInvariants()
{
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
        for (TImage* cell : {BoardCellOf(k), TrayCellOf(k)}) {
            s.pictures.push_back(PixelsOf(*cell->Picture()));
            s.descriptions.push_back(cell->AccessibleDescription());
            s.cursors.push_back(cell->Cursor());
        }
        s.pictures.push_back(PixelsOf(*TilePictures[k]));
    }
    return s;
}
