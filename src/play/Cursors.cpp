// SPDX-License-Identifier: MIT
// Recomputes the cursor of all 18 cells from the game state.
#include "play/Cursors.h"

#include "platform/Controls.h"
#include "play/Grid.h"

namespace {

// Derives each cell's cursor from the two selections and the cell's slot, keeping nothing between
// calls. UpdateCursors therefore has to run after both the slots and the selections have their new
// values.
enum class Selected { Nothing, Board, Tray };

TCursor CursorFor(Selected selected, bool boardCell, bool occupied)
{
    switch (selected) {
    case Selected::Nothing:
        return occupied ? crHandPoint : crDefault;
    // With a board tile selected, all nine board cells show the hand, but a tray cell only when
    // empty. The tray case mirrors this.
    case Selected::Board:
        return boardCell || !occupied ? crHandPoint : crDefault;
    case Selected::Tray:
        return !boardCell || !occupied ? crHandPoint : crDefault;
    }
    return crDefault;
}

} // namespace

void UpdateCursors()
{
    const Selected selected = TraySelection != 0    ? Selected::Tray
                              : BoardSelection != 0 ? Selected::Board
                                                    : Selected::Nothing;
    for (const Grid* grid : {&Board(), &Tray()})
        for (std::int32_t k = 1; k <= 9; ++k)
            grid->Cell(k)->SetCursor(
                CursorFor(selected, grid == &Board(), grid->Slots[static_cast<std::size_t>(k)] != 0));
}
