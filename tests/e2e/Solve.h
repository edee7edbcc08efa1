// SPDX-License-Identifier: MIT
// The whole puzzle solved, one tile after another, by whichever way of playing drives it.
#pragma once

#include "Rules.h"

#include <gtest/gtest.h>

#include <array>

namespace e2e {

// Where each tile goes and how often it turns: board cell k takes tile
// SolutionTiles[k], turned SolutionTurns[k] quarter turns.
inline constexpr std::array<int, 10> SolutionTiles{0, 9, 4, 5, 3, 1, 7, 6, 8, 2};
inline constexpr std::array<int, 10> SolutionTurns{0, 0, 1, 3, 2, 0, 3, 0, 1, 3};

// One way of playing: the mouse, the keys, touch, a screen reader's actions.
// Each act is told the scene that the rules say follows it and checks what
// this way can see of it: the screen, the cursors, the accessible objects.
class InputDriver {
public:
    virtual ~InputDriver() = default;
    // A quarter turn of the tile in tray cell t.
    virtual ::testing::AssertionResult Turn(int t, const Scene& after) = 0;
    // What a left click on the cell does: a pick-up in the tray, a put-down on the board.
    virtual ::testing::AssertionResult Click(Side side, int k, const Scene& after) = 0;
    // The checks once the puzzle is solved.
    virtual void Solved(const Scene& solved) = 0;
};

// Turns each tile in the tray, picks it up and puts it down in its place.
void SolveThePuzzle(InputDriver& driver);

} // namespace e2e
