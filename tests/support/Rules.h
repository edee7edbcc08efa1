// SPDX-License-Identifier: MIT
// The rules as a player reads them, kept apart from the game's own code.
#pragma once

#include <array>

enum class Side { Board, Tray };

// Where the tiles lie, how far each is turned and which cell is selected.
struct Scene {
    std::array<int, 10> board{}; // [k]: tile in board cell k, 0 for empty; [0] unused
    std::array<int, 10> tray{};
    std::array<int, 10> turns{}; // [t]: quarter turns clockwise of tile t
    Side markedSide = Side::Tray;
    int marked = 0; // selected cell, 0 for none

    static Scene Opening();
    int& Slot(Side side, int k);
    int Slot(Side side, int k) const;
    bool Selected() const { return marked != 0; }
    bool IsMarked(Side side, int k) const { return marked == k && markedSide == side; }

    // Moves the tile from one cell to an empty one and clears the selection.
    void Move(Side fromSide, int from, Side toSide, int to);
    void Select(Side side, int k);
    void Deselect() { marked = 0; }

    // A left click on a cell: selects or deselects its tile, or moves the selected tile there.
    void LeftClick(Side side, int k);
    // A right press on a cell: turns its tile while nothing is selected.
    void RightPress(Side side, int k);
    // Whether the pointer shows the hand over the cell: wherever a left click does something.
    bool Hand(Side side, int k) const;

    // The same position: the tiles, their turns and the selected cell.
    friend bool operator==(const Scene& a, const Scene& b)
    {
        return a.board == b.board && a.tray == b.tray && a.turns == b.turns && a.marked == b.marked &&
               (!a.marked || a.markedSide == b.markedSide);
    }
};
