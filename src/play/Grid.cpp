// SPDX-License-Identifier: MIT
// The game state and the cells that show it, as the main window hands them over.
#include "play/Grid.h"

// Holds the slots and selections, and joins them to the form's cells in two Grid objects. A Grid
// refers to this state, so writing through a const Grid& changes these variables.
std::array<std::uint8_t, 10> BoardSlots{};
std::array<std::uint8_t, 10> TraySlots{};
std::int32_t BoardSelection = 0;
std::int32_t TraySelection = 0;

namespace {

std::array<TImage*, 10> boardCells{};
std::array<TImage*, 10> trayCells{};
TImage* trayBackdrop = nullptr;

const Grid board{BoardSlots, BoardSelection, boardCells};
const Grid tray{TraySlots, TraySelection, trayCells};

} // namespace

const Grid& Board() { return board; }
const Grid& Tray() { return tray; }
// Compares addresses, so grids must be passed by reference: a copy of the board would not be
// recognised.
const Grid& Other(const Grid& grid) { return &grid == &board ? tray : board; }

TImage* TrayBackdrop() { return trayBackdrop; }

void UseCells(const std::array<TImage*, 9>& board, const std::array<TImage*, 9>& tray, TImage* backdrop)
{
    for (std::size_t k = 1; k <= 9; ++k) {
        boardCells[k] = board[k - 1];
        trayCells[k] = tray[k - 1];
    }
    trayBackdrop = backdrop;
}
