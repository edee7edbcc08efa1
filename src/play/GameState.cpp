// SPDX-License-Identifier: MIT
// The game state, the opening position and the cell drawing routines.
#include "play/GameState.h"

#include "app/MainForm.h"
#include "artwork/TilePictures.h"
#include "play/Describing.h"
#include "play/Grid.h"

std::array<std::uint8_t, 10> BoardSlots{};
std::array<std::uint8_t, 10> TraySlots{};
std::int32_t BoardSelection = 0;
std::int32_t TraySelection = 0;

namespace {

TImage* BoardCell(std::int32_t k)
{
    TImage* TForm1::* const cells[] = {&TForm1::p1, &TForm1::p2, &TForm1::p3, &TForm1::p4, &TForm1::p5,
                                       &TForm1::p6, &TForm1::p7, &TForm1::p8, &TForm1::p9};
    return Form1->*cells[k - 1];
}

TImage* TrayCell(std::int32_t k)
{
    TImage* TForm1::* const cells[] = {&TForm1::c1, &TForm1::c2, &TForm1::c3, &TForm1::c4, &TForm1::c5,
                                       &TForm1::c6, &TForm1::c7, &TForm1::c8, &TForm1::c9};
    return Form1->*cells[k - 1];
}

const Grid board{BoardSlots, BoardSelection, BoardCell};
const Grid tray{TraySlots, TraySelection, TrayCell};

} // namespace

const Grid& Board() { return board; }
const Grid& Tray() { return tray; }
const Grid& Other(const Grid& grid) { return &grid == &board ? tray : board; }

void DrawCell(const Grid& grid, std::int32_t k, std::int32_t t)
{
    if (!IsCellIndex(k))
        return;
    grid.Cell(k)->Canvas()->Draw(0, 0, *TilePictures[static_cast<std::size_t>(t)]);
    DescribeCell(grid, k);
}

void DrawBoardCell(std::int32_t k, std::int32_t t) { DrawCell(board, k, t); }
void DrawTrayCell(std::int32_t k, std::int32_t t) { DrawCell(tray, k, t); }

void SetOpeningPosition()
{
    for (std::int32_t k = 1; k <= 9; ++k) {
        BoardSlots[k] = 0;
        TraySlots[k] = static_cast<std::uint8_t>(k);
    }
    for (std::int32_t k = 1; k <= 9; ++k)
        DrawBoardCell(k, 0);
    TCanvas* backdrop = Form1->cim->Canvas();
    backdrop->Brush.Color = clSilver;
    backdrop->FillRect(Rect(0, 0, 344, 344));
    for (std::int32_t k = 1; k <= 9; ++k)
        DrawTrayCell(k, k);
    BoardSelection = 0;
    TraySelection = 0;
}
