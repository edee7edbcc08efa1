// SPDX-License-Identifier: MIT
// Every routine that takes a cell index leaves everything as it was for an index outside 1..9.
#include "Game.h"

#include "play/Describing.h"
#include "play/Rotating.h"
#include "play/Selecting.h"

#include <climits>

namespace {

struct Routine {
    const char* name;
    void (*call)(std::int32_t k);
};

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
    {"DescribeCell on the board", [](std::int32_t k) { DescribeCell(Board(), k); }},
    {"DescribeCell on the tray", [](std::int32_t k) { DescribeCell(Tray(), k); }},
    {"Board().Cell", [](std::int32_t k) { EXPECT_EQ(Board().Cell(k), nullptr); }},
    {"Tray().Cell", [](std::int32_t k) { EXPECT_EQ(Tray().Cell(k), nullptr); }},
};

// Each starts from tile 1 on p1, so that both grids hold tiles and gaps.
struct Start {
    const char* name;
    void (*set)();
};

const Start starts[] = {
    {"nothing selected", [] {}},
    {"a tray tile selected", [] { TrayCellClick(2); }},
    {"a board tile selected", [] { BoardCellClick(1); }},
};

using CellIndex = GameTest;

} // namespace

TEST_F(CellIndex, AnIndexOutsideOneToNineChangesNothingAnywhere)
{
    for (const Start& start : starts)
        for (const Routine& routine : routines) {
            SCOPED_TRACE(testing::Message() << routine.name << ", " << start.name);
            TearDown();
            SetUp();
            TrayCellClick(1);
            BoardCellClick(1);
            start.set();
            const Snapshot before = TakeSnapshot();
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
}
