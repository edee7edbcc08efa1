// SPDX-License-Identifier: MIT
// The expected look of a marked or turned tile, from its pixels alone.
#include "Pictures.h"

#include <queue>

namespace {

// Works out marked and turned tiles on plain copies of the pixels, leaving the input as it was.
// The mark is a flood fill from the centre that stops at black, and a turn moves each pixel to its
// new place.
constexpr std::uint32_t Black = 0xFF000000u, Silver = 0xFFC0C0C0u;

} // namespace

Pixels PixelsOf(const TBitmap& picture)
{
    Pixels out;
    for (int y = 0; y < picture.Height(); ++y)
        out.insert(out.end(), picture.Scanline(y), picture.Scanline(y) + picture.Width());
    return out;
}

Pixels Marked(const Pixels& tile)
{
    Pixels out = tile;
    std::vector<std::uint8_t> seen(out.size(), 0);
    std::queue<int> todo;
    const int centre = 51 * CellSide + 51;
    todo.push(centre);
    // Pixels are flagged when queued, not when painted, so none enters the queue twice.
    seen[centre] = 1;
    while (!todo.empty()) {
        const int i = todo.front();
        todo.pop();
        out[i] = Silver;
        const int x = i % CellSide, y = i / CellSide;
        // The -1 stops the fill at the edges; without it, x = 102 would run on into the next row.
        const int next[] = {x > 0 ? i - 1 : -1, x < CellSide - 1 ? i + 1 : -1, y > 0 ? i - CellSide : -1,
                            y < CellSide - 1 ? i + CellSide : -1};
        for (int n : next)
            if (n >= 0 && !seen[n] && tile[n] != Black) {
                seen[n] = 1;
                todo.push(n);
            }
    }
    return out;
}

Pixels Turned(const Pixels& tile, int quarterTurns)
{
    Pixels out = tile;
    // Brings any count into 0 to 3: -1 becomes 3 and 5 becomes 1.
    for (int r = 0; r < (quarterTurns % 4 + 4) % 4; ++r) {
        Pixels next(out.size());
        for (int y = 0; y < CellSide; ++y)
            for (int x = 0; x < CellSide; ++x)
                next[x * CellSide + (CellSide - 1 - y)] = out[y * CellSide + x];
        out = next;
    }
    return out;
}
