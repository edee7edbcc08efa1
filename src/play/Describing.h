// SPDX-License-Identifier: MIT
// Names and descriptions of the cells for screen readers, read from what each cell shows.
#pragma once

#include "play/Grid.h"

#include <cstdint>
#include <string>

class TBitmap;

// What a cell's picture shows, in Greek: empty, or its four disc colours and its mark.
std::string CellDescription(const TBitmap* picture);

// Brings a cell's description up to date with its picture; changes no pixel.
void DescribeCell(const Grid& grid, std::int32_t k);

// Gives the 18 cells their names; they never change.
void NameCells();
