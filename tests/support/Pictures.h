// SPDX-License-Identifier: MIT
// Cell pictures as plain pixel words, with the mark and the turn worked out
// here, so that checks never go through the code under test.
#pragma once

#include "platform/Graphics.h"

#include <cstdint>
#include <vector>

// A cell picture, 103 x 103 pixels row after row, as 0xFFRRGGBB words.
using Pixels = std::vector<std::uint32_t>;
constexpr int CellSide = 103;

Pixels PixelsOf(const TBitmap& picture);
// The white background, 4-connected to the centre through non-black pixels, painted silver.
Pixels Marked(const Pixels& tile);
// A quarter turn clockwise: pixel (x, y) moves to (102 - y, x).
Pixels Turned(const Pixels& tile, int quarterTurns);
