// SPDX-License-Identifier: MIT
// The cursor rule over every state and kind of cell, and the walk from the opening position.
#include "Game.h"

#include "play/Cursors.h"
#include "play/Selecting.h"

#include <string>

namespace {

// Cursors shown over p1..p9 then c1..c9 as a string: 'h' hand, '.' arrow, '?' anything else.
std::string Cursors()
{
    auto letter = [](TImage* cell) {
        const std::string shown = CursorShown(cell);
        return shown == "hand" ? 'h' : shown == "arrow" ? '.' : '?';
    };
    std::string s;
    for (int k = 1; k <= 9; ++k)
        s += letter(Board().Cell(k));
    s += ' ';
    for (int k = 1; k <= 9; ++k)
        s += letter(Tray().Cell(k));
    return s;
}

} // namespace

using CursorRule = GameTest;

TEST_F(CursorRule, EveryStateAndEveryKindOfCell)
{
    // Tiles 1 and 2 on p1 and p2: each grid has occupied and empty cells.
    TrayCellClick(1);
    BoardCellClick(1);
    TrayCellClick(2);
    BoardCellClick(2);
    // Nothing selected: hand over tiles, arrow over empty cells.
    EXPECT_EQ(Cursors(), "hh....... ..hhhhhhh");
    // A board tile selected: hand over the whole board and the tray's empty cells.
    BoardCellClick(2);
    EXPECT_EQ(Cursors(), "hhhhhhhhh hh.......");
    // A tray tile selected: hand over the whole tray and the board's empty cells.
    TrayCellClick(5);
    EXPECT_EQ(Cursors(), "..hhhhhhh hhhhhhhhh");
    // Each call sets all eighteen, whatever they held.
    for (int k = 1; k <= 9; ++k)
        Board().Cell(k)->SetCursor(crHandPoint), Tray().Cell(k)->SetCursor(crDefault);
    UpdateCursors();
    EXPECT_EQ(Cursors(), "..hhhhhhh hhhhhhhhh");
}

TEST_F(CursorRule, TheWalkFromTheOpeningPosition)
{
    const std::string opening = "......... hhhhhhhhh";
    EXPECT_EQ(Cursors(), opening);
    TrayCellClick(1);
    EXPECT_EQ(Cursors(), "hhhhhhhhh hhhhhhhhh");
    BoardCellClick(5);
    EXPECT_EQ(Cursors(), "....h.... .hhhhhhhh");
    BoardCellClick(5);
    EXPECT_EQ(Cursors(), "hhhhhhhhh h........");
    TrayCellClick(1);
    EXPECT_EQ(Cursors(), opening);
}
