// SPDX-License-Identifier: MIT
// Selecting, deselecting and moving tiles with the left button.
#pragma once

#include <cstdint>

void MarkBoardCell(std::int32_t k, bool marked);
void MarkTrayCell(std::int32_t k, bool marked);
void SelectBoardCell(std::int32_t k);
void SelectTrayCell(std::int32_t k);
void BoardCellClick(std::int32_t k);
void TrayCellClick(std::int32_t k);
