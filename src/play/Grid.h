// SPDX-License-Identifier: MIT
// The board and the tray as data, so that each twin routine has one body.
#pragma once

#include "play/GameState.h"

#include <cstdint>

class TImage;

struct Grid {
    std::array<std::uint8_t, 10>& Slots;
    std::int32_t& Selection;
    TImage* (*Cell)(std::int32_t k);
};

const Grid& Board();
const Grid& Tray();
// The grid across from the given one.
const Grid& Other(const Grid& grid);

// Treated as unsigned, so 0, every negative value and everything above 9 fail.
inline bool IsCellIndex(std::int32_t k) { return static_cast<std::uint32_t>(k) - 1u < 9u; }

void DrawCell(const Grid& grid, std::int32_t k, std::int32_t t);
