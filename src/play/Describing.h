// SPDX-License-Identifier: MIT
// Names and descriptions of the cells for screen readers, read from what each cell shows.
#pragma once

#include "play/Grid.h"

#include <cstdint>

// Brings a cell's description, and whether a screen reader finds it selected,
// up to date with its picture: its four disc colours, or empty, and its mark.
// Changes no pixel.
void DescribeCell(const Grid& grid, std::int32_t k);

// Gives the 18 cells their names; they never change.
void NameCells();
