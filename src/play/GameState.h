// SPDX-License-Identifier: MIT
// Which tile lies in which cell, which cell is selected, and drawing a tile into a cell.
#pragma once

#include <array>
#include <cstdint>

// Indexed by cell index 1..9; element 0 is unused. 0 means an empty cell.
extern std::array<std::uint8_t, 10> BoardSlots;
extern std::array<std::uint8_t, 10> TraySlots;
// The selected cell index of that grid, or 0 for none.
extern std::int32_t BoardSelection;
extern std::int32_t TraySelection;

void SetOpeningPosition();
void DrawBoardCell(std::int32_t k, std::int32_t t);
void DrawTrayCell(std::int32_t k, std::int32_t t);
