// SPDX-License-Identifier: MIT
// The rules as a player reads them, kept apart from the game's code.
#pragma once

#include "GameScreen.h"

namespace e2e {

struct CellAt {
    Side side;
    int k;
    friend bool operator==(CellAt, CellAt) = default;
};

struct Model {
    Scene scene = Scene::Opening();

    int& Slot(Side side, int k) { return (side == Side::Board ? scene.board : scene.tray)[static_cast<std::size_t>(k)]; }
    bool Selected() const { return scene.marked != 0; }

    void LeftClick(CellAt at);
    void RightPress(CellAt at);
    // Where the cursor rule shows the hand, cells 1..9 of one grid.
    std::array<bool, 10> Hands(Side side);
};

} // namespace e2e
