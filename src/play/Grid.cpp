// SPDX-License-Identifier: MIT
// The game state and where it meets the main window: the one file of play that knows its cells.
#include "play/Grid.h"

#include "app/MainForm.h"

// Holds the slots and selections, and joins them to the form's cells in two Grid objects. A Grid
// refers to this state, so writing through a const Grid& changes these variables.
std::array<std::uint8_t, 10> BoardSlots{};
std::array<std::uint8_t, 10> TraySlots{};
std::int32_t BoardSelection = 0;
std::int32_t TraySelection = 0;

namespace {

TImage* BoardCell(std::int32_t k)
{
    TImage* TForm1::* const cells[] = {&TForm1::p1, &TForm1::p2, &TForm1::p3, &TForm1::p4, &TForm1::p5,
                                       &TForm1::p6, &TForm1::p7, &TForm1::p8, &TForm1::p9};
    // Form1 is read at each call, so the grids can exist before the form does. An index outside
    // 1..9 never touches it.
    return IsCellIndex(k) ? Form1->*cells[k - 1] : nullptr;
}

TImage* TrayCell(std::int32_t k)
{
    TImage* TForm1::* const cells[] = {&TForm1::c1, &TForm1::c2, &TForm1::c3, &TForm1::c4, &TForm1::c5,
                                       &TForm1::c6, &TForm1::c7, &TForm1::c8, &TForm1::c9};
    return IsCellIndex(k) ? Form1->*cells[k - 1] : nullptr;
}

const Grid board{BoardSlots, BoardSelection, BoardCell};
const Grid tray{TraySlots, TraySelection, TrayCell};

} // namespace

const Grid& Board() { return board; }
const Grid& Tray() { return tray; }
// Compares addresses, so grids must be passed by reference: a copy of the board would not be
// recognised.
const Grid& Other(const Grid& grid) { return &grid == &board ? tray : board; }

TImage* TrayBackdrop() { return Form1->cim; }
