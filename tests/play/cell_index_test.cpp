// SPDX-License-Identifier: MIT
// Every routine that takes a cell index leaves everything as it was for an index outside 1..9.
#include "Game.h"

#include "play/Describing.h"
#include "play/Rotating.h"
#include "play/Selecting.h"

#include <climits>
#include <ostream>
#include <string>
#include <tuple>

namespace {

// Pairs each of the sixteen routines with each of the three starting selections, which gives 48
// tests, and calls the routine with five indexes outside 1..9. A snapshot taken before the calls
// must equal one taken after each of them, and the invariants must hold. Routines with other
// signatures are wrapped in lambdas so that the table can hold plain function pointers.
struct Routine {
    const char* name;
    void (*call)(std::int32_t k);
    // GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
    // struct.
    friend void PrintTo(const Routine& r, std::ostream* os) { *os << r.name; }
};

// The fixed arguments are ones that would show on a valid cell: a real tile, or a mark switched
// on. Queries check their own result, since a wrong answer would leave no trace in the snapshot.
// MayRotate gets the right button, so with nothing selected only the index can refuse.
const Routine routines[] = {
    {"DrawBoardCell", [](std::int32_t k) { DrawBoardCell(k, 3); }},
    {"DrawTrayCell", [](std::int32_t k) { DrawTrayCell(k, 3); }},
    {"MarkBoardCell", [](std::int32_t k) { MarkBoardCell(k, true); }},
    {"MarkTrayCell", [](std::int32_t k) { MarkTrayCell(k, true); }},
    {"SelectBoardCell", SelectBoardCell},
    {"SelectTrayCell", SelectTrayCell},
    {"BoardCellClick", BoardCellClick},
    {"TrayCellClick", TrayCellClick},
    {"MayRotateBoardTile", [](std::int32_t k) { EXPECT_FALSE(MayRotateBoardTile(k, mbRight)); }},
    {"MayRotateTrayTile", [](std::int32_t k) { EXPECT_FALSE(MayRotateTrayTile(k, mbRight)); }},
    {"RotateBoardTile", RotateBoardTile},
    {"RotateTrayTile", RotateTrayTile},
    {"DescribeBoardCell", [](std::int32_t k) { DescribeCell(Board(), k); }},
    {"DescribeTrayCell", [](std::int32_t k) { DescribeCell(Tray(), k); }},
    {"BoardCellLookup", [](std::int32_t k) { EXPECT_EQ(Board().Cell(k), nullptr); }},
    {"TrayCellLookup", [](std::int32_t k) { EXPECT_EQ(Tray().Cell(k), nullptr); }},
};

// Each starts from tile 1 on p1, so that both grids hold tiles and gaps.
struct Start {
    const char* name;
    void (*set)();
    friend void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }
};

// The tray start uses c2 because tile 1 has already left c1 for p1.
const Start starts[] = {
    {"NothingSelected", [] {}},
    {"TrayTileSelected", [] { TrayCellClick(2); }},
    {"BoardTileSelected", [] { BoardCellClick(1); }},
};

class CellIndex : public GameTest, public ::testing::WithParamInterface<std::tuple<Start, Routine>> {};

} // namespace

TEST_P(CellIndex, AnIndexOutsideOneToNineChangesNothingAnywhere)
{
    const auto& [start, routine] = GetParam();
    TrayCellClick(1);
    BoardCellClick(1);
    start.set();
    const Snapshot before = TakeSnapshot();
    // 0 and 10 are the nearest misses on either side; the two extremes would overflow in a routine
    // that subtracted or added one before its range check.
    for (std::int32_t k : {0, 10, -1, INT_MIN, INT_MAX}) {
        routine.call(k);
        const std::string broken = CheckInvariants();
        const bool same = TakeSnapshot() == before;
        EXPECT_EQ(broken, "") << "index " << k;
        EXPECT_TRUE(same) << "index " << k;
        // The next index would start from a broken state.
        if (!broken.empty() || !same)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRoutine, CellIndex,
                         ::testing::Combine(::testing::ValuesIn(starts), ::testing::ValuesIn(routines)),
                         [](const auto& info) {
                             // Gives names such as NothingSelected_DrawBoardCell, unique for each
                             // pair and made only of characters that GoogleTest accepts.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });
