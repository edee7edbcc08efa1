// SPDX-License-Identifier: MIT
// The opening position and the cell drawing routines.
#include "play/GameState.h"

#include "artwork/TilePictures.h"
#include "platform/Controls.h"
#include "play/Describing.h"

// Draws tile pictures into cells and sets up the starting state. DrawCell leaves Slots alone, so
// callers keep them in step, and it describes the cell last because the description is read from
// the drawn pixels. It checks k but not t, which must be a valid index into TilePictures.
void DrawCell(const Grid& grid, std::int32_t k, std::int32_t t)
{
    if (!IsCellIndex(k))
        return;
    grid.Cell(k)->Canvas()->Draw(0, 0, *TilePictures[static_cast<std::size_t>(t)]);
    DescribeCell(grid, k);
}

void DrawBoardCell(std::int32_t k, std::int32_t t) { DrawCell(Board(), k, t); }
void DrawTrayCell(std::int32_t k, std::int32_t t) { DrawCell(Tray(), k, t); }

void SetOpeningPosition()
{
    for (std::int32_t k = 1; k <= 9; ++k) {
        BoardSlots[k] = 0;
        TraySlots[k] = static_cast<std::uint8_t>(k);
    }
    for (std::int32_t k = 1; k <= 9; ++k)
        DrawBoardCell(k, 0);
    TImage* backdrop = TrayBackdrop();
    TCanvas* canvas = backdrop->Canvas();
    canvas->Brush.Color = clSilver;
    canvas->FillRect(Rect(0, 0, backdrop->Width(), backdrop->Height()));
    for (std::int32_t k = 1; k <= 9; ++k)
        DrawTrayCell(k, k);
    // No cell needs unmarking: the redraws above have already replaced every picture.
    BoardSelection = 0;
    TraySelection = 0;
}
