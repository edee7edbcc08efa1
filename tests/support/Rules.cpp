// SPDX-License-Identifier: MIT
// The rules model: what a player's click or press does to the scene.
#include "Rules.h"

#include <cstddef>

// Applies clicks and presses to a Scene as plain data, without a window. A left click ends in
// Select, Deselect, Move or nothing, while a right press can only change a turn count.
Scene Scene::Opening()
{
    Scene s;
    for (int k = 1; k <= 9; ++k)
        s.tray[static_cast<std::size_t>(k)] = k;
    return s;
}

int& Scene::Slot(Side side, int k) { return (side == Side::Board ? board : tray)[static_cast<std::size_t>(k)]; }

int Scene::Slot(Side side, int k) const { return (side == Side::Board ? board : tray)[static_cast<std::size_t>(k)]; }

void Scene::Move(Side fromSide, int from, Side toSide, int to)
{
    Slot(toSide, to) = Slot(fromSide, from);
    Slot(fromSide, from) = 0;
    marked = 0;
}

void Scene::Select(Side side, int k)
{
    markedSide = side;
    marked = k;
}

void Scene::LeftClick(Side side, int k)
{
    if (Slot(side, k) != 0) {
        if (IsMarked(side, k))
            Deselect();
        else
            Select(side, k);
    } else if (Selected()) {
        // Only an empty target gets here, so Move overwrites no tile.
        Move(markedSide, marked, side, k);
    }
}

void Scene::RightPress(Side side, int k)
{
    const int t = Slot(side, k);
    // A fourth turn takes the count from 3 back to 0.
    if (!Selected() && t != 0)
        turns[static_cast<std::size_t>(t)] = (turns[static_cast<std::size_t>(t)] + 1) % 4;
}

bool Scene::Hand(Side side, int k) const
{
    const bool occupied = Slot(side, k) != 0;
    // With board cell 4 selected, all board cells give the hand, but only the empty tray cells do.
    return !Selected() ? occupied : side == markedSide || !occupied;
}
