// SPDX-License-Identifier: MIT
// Turns live in the tile's own picture, so a tile keeps its turn wherever it goes.
#include "play/Rotating.h"

#include "artwork/TilePictures.h"
#include "play/GameState.h"

#include <algorithm>

namespace {

bool MayRotate(const Grid& grid, std::int32_t k, TMouseButton button)
{
    return button == mbRight && IsCellIndex(k) && grid.Slots[static_cast<std::size_t>(k)] != 0 &&
           BoardSelection == 0 && TraySelection == 0;
}

void RotateTile(const Grid& grid, std::int32_t k)
{
    if (!IsCellIndex(k))
        return;
    const std::uint8_t t = grid.Slots[static_cast<std::size_t>(k)];
    TBitmap& tile = *TilePictures[t];
    TBitmap& buffer = *RotateBuffer;
    const int last = CellSize - 1;
    // Pixel words go straight from row to row: colours are stored exactly, so
    // this is the pixel-by-pixel turn without a conversion for every pixel.
    for (int y = 0; y <= last; ++y)
        for (int x = 0; x <= last; ++x)
            buffer.Scanline(x)[last - y] = tile.Scanline(y)[x];
    for (int y = 0; y <= last; ++y)
        std::copy_n(buffer.Scanline(y), CellSize, tile.Scanline(y));
    DrawCell(grid, k, t);
}

} // namespace

bool MayRotateBoardTile(std::int32_t k, TMouseButton button) { return MayRotate(Board(), k, button); }
bool MayRotateTrayTile(std::int32_t k, TMouseButton button) { return MayRotate(Tray(), k, button); }
void RotateBoardTile(std::int32_t k) { RotateTile(Board(), k); }
void RotateTrayTile(std::int32_t k) { RotateTile(Tray(), k); }
