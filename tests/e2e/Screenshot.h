// SPDX-License-Identifier: MIT
// The game in play that docs/screenshot.png shows, as the moves that lead there,
// and where the game's content lies in the picture.
#pragma once

#include "Rules.h"
#include "XSession.h"

#include <vector>

namespace e2e {

struct Move {
    Side side;
    int k;
    bool right; // a right press, else a left click
};

// Five tiles laid where they solve the puzzle, the sixth turned and picked up in the tray.
inline std::vector<Move> ScreenshotMoves()
{
    constexpr int tiles[] = {9, 4, 5, 3, 1};
    constexpr int turns[] = {0, 1, 3, 2, 0};
    std::vector<Move> moves;
    for (int i = 0; i < 5; ++i) {
        for (int n = 0; n < turns[i]; ++n)
            moves.push_back({Side::Tray, tiles[i], true});
        moves.push_back({Side::Tray, tiles[i], false});
        moves.push_back({Side::Board, i + 1, false});
    }
    for (int n = 0; n < 3; ++n)
        moves.push_back({Side::Tray, 7, true});
    moves.push_back({Side::Tray, 7, false});
    return moves;
}

// Openbox's frame as Debian 12 draws it by default: the picture's size and
// where client pixel (0, 0) of the content lies in it.
constexpr Point ScreenshotSize{708, 417};
constexpr Point ScreenshotContentAt{1, 39};

} // namespace e2e
