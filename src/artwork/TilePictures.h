// SPDX-License-Identifier: MIT
// The ten cell pictures and the scratch picture for turns, drawn once at start-up.
#pragma once

#include "platform/Graphics.h"

#include <array>
#include <memory>

constexpr int CellSize = 103;
// The middle of a cell, on the tile's own ground: the mark of a selected tile
// is filled from there and read back there.
constexpr int CellMiddle = CellSize / 2;

// Entry 0 is the empty-cell picture; entry t is tile t, in its current turn.
extern std::array<std::unique_ptr<TBitmap>, 10> TilePictures;
extern std::unique_ptr<TBitmap> RotateBuffer;

// Disc positions in the order the colour table lists them.
enum DiscPosition { dpTop, dpLeft, dpRight, dpBottom };

// A point deep inside each disc, clear of its arc, in the order of DiscPosition:
// the fill that colours a disc starts there, and its colour is read back there.
constexpr int DiscSeeds[4][2] = {{51, 2}, {2, 51}, {100, 51}, {51, 100}};

// The colour of each tile's discs as built, before any turn; row 0 is unused.
extern const TColor TileColors[10][4];

void BuildTilePictures();
