// SPDX-License-Identifier: MIT
// The opening position, and drawing a tile into a cell.
#pragma once

#include "play/Grid.h"

#include <cstdint>

void SetOpeningPosition();
void DrawBoardCell(std::int32_t k, std::int32_t t);
void DrawTrayCell(std::int32_t k, std::int32_t t);
void DrawCell(const Grid& grid, std::int32_t k, std::int32_t t);
