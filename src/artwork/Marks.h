// SPDX-License-Identifier: MIT
// Marks that tell the disc colours apart by shape alone, for eyes that take
// some of the colours for one another: shown over the cells, never drawn into them.
#pragma once

#include "artwork/TilePictures.h"

#include <cstddef>
#include <span>

constexpr int MarkSize = 9;

// The shape of a disc colour's mark, or null for a colour that no disc has.
const TShape* MarkShape(TColor disc);
// Black or white, whichever stands out more against the disc.
TColor MarkInk(TColor disc);
// The top-left corner of each edge's mark in a cell picture, in the order of
// DiscPosition: centred on the half-disc's middle line, the mark keeps three
// pixels from the edge and more from the arc.
constexpr int MarkPlaces[4][2] = {{47, 4}, {4, 47}, {90, 47}, {47, 90}};
// The colour that a cell picture shows on the disc at that edge.
TColor EdgeColor(const TBitmap& cell, DiscPosition edge);

// The marks of a cell picture, one on each disc, into `marks`; returns how
// many. A picture that is no tile, such as the empty cell, has none.
std::size_t CellMarks(const TBitmap& cell, std::span<TMark> marks);
