// SPDX-License-Identifier: MIT
// The game state as data, and the board and the tray each as one grid of it,
// so that each twin routine has one body.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class TImage;

// Indexed by cell index 1..9; element 0 is unused. 0 means an empty cell.
extern std::array<std::uint8_t, 10> BoardSlots;
extern std::array<std::uint8_t, 10> TraySlots;
// The selected cell index of that grid, or 0 for none.
extern std::int32_t BoardSelection;
extern std::int32_t TraySelection;

// Every routine that takes a cell index asks this first, so that any other index
// changes nothing. Treated as unsigned, so 0, every negative value and everything above 9 fail.
inline bool IsCellIndex(std::int32_t k) { return static_cast<std::uint32_t>(k) - 1u < 9u; }

struct Grid {
    std::array<std::uint8_t, 10>& Slots;
    std::int32_t& Selection;
    // The grid's cells by cell index 1..9, as the main window hands them over.
    std::array<TImage*, 10>& Cells;
    // The cell that shows index k, or null for an index outside 1..9.
    TImage* Cell(std::int32_t k) const { return IsCellIndex(k) ? Cells[static_cast<std::size_t>(k)] : nullptr; }
};

const Grid& Board();
const Grid& Tray();
// The grid across from the given one.
const Grid& Other(const Grid& grid);

// The silver backdrop behind the tray's cells.
TImage* TrayBackdrop();

// The main window hands over its 18 cells, p1..p9 and c1..c9, and the tray's
// backdrop before anything reaches them; the routines reach them through these.
void UseCells(const std::array<TImage*, 9>& board, const std::array<TImage*, 9>& tray, TImage* trayBackdrop);
