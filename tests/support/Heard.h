// SPDX-License-Identifier: MIT
// What a player reads and a screen reader hears, written down by hand apart
// from the game's own code: the help box's text, the cells' names and descriptions.
#pragma once

#include "Rules.h"

#include <string>

// The help box's text, word for word as the player must read it.
extern const char* const ExpectedHelp;

// A cell's name: "Ταμπλό k" on the board, "Θήκη k" in the tray.
std::string CellLabel(Side side, int k);

// What a cell of the scene says: its tile's colours top, left, right and
// bottom as it is turned, and whether it is selected; or that it is empty.
std::string CellDescription(const Scene& scene, Side side, int k);
