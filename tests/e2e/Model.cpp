// SPDX-License-Identifier: MIT
// Picking up, putting down and turning, as the help text and the rules tell them.
#include "Model.h"

namespace e2e {

void Model::LeftClick(CellAt at)
{
    if (Slot(at.side, at.k) != 0) {
        if (Selected() && scene.markedSide == at.side && scene.marked == at.k)
            scene.Deselect();
        else
            scene.Select(at.side, at.k);
    } else if (Selected()) {
        scene.Move(scene.markedSide, scene.marked, at.side, at.k);
    }
}

void Model::RightPress(CellAt at)
{
    const int t = Slot(at.side, at.k);
    if (!Selected() && t != 0)
        scene.turns[static_cast<std::size_t>(t)] = (scene.turns[static_cast<std::size_t>(t)] + 1) % 4;
}

std::array<bool, 10> Model::Hands(Side side)
{
    std::array<bool, 10> hand{};
    for (int k = 1; k <= 9; ++k) {
        const bool occupied = Slot(side, k) != 0;
        hand[static_cast<std::size_t>(k)] = !Selected() ? occupied : side == scene.markedSide || !occupied;
    }
    return hand;
}

} // namespace e2e
