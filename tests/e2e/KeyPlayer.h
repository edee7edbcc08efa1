// SPDX-License-Identifier: MIT
// A player at the keyboard: real key events on the game and, beside them, a
// model of the rules and of the focus that says what the screen should show.
#pragma once

#include "GameScreen.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace e2e {

struct CellRef {
    Side side;
    int k;
    friend bool operator==(CellRef, CellRef) = default;
};

// The ring as a player sees it: two bands of two pixels inside the cell's
// square, white outside and black inside.
inline Image WithRing(Image client, CellRef at)
{
    const Box b = CellBox(at.side, at.k);
    for (int y = 0; y < Cell; ++y)
        for (int x = 0; x < Cell; ++x) {
            const int depth = std::min({x, y, Cell - 1 - x, Cell - 1 - y});
            if (depth < 4)
                client.Set(b.x + x, b.y + y, depth < 2 ? 0xFFFFFFu : 0x000000u);
        }
    return client;
}

inline ::testing::AssertionResult Shows(GameScreen& game, const Image& expected)
{
    Image actual;
    auto matches = [&] {
        actual = game.GrabClient();
        return static_cast<bool>(SameBoardAndTray(actual, expected));
    };
    if (WaitUntil(matches) && matches())
        return ::testing::AssertionSuccess();
    return SameBoardAndTray(actual, expected) << " (screen " << SaveArtifact(actual, "actual") << ", expected "
                                              << SaveArtifact(expected, "expected") << ")";
}

inline std::string Name(CellRef at) { return CellName(at.side, at.k); }

// The field of 3 rows by 6 columns: the board's columns, then the tray's.
inline int Column(CellRef at) { return (at.k - 1) % 3 + (at.side == Side::Tray ? 3 : 0); }
inline int Row(CellRef at) { return (at.k - 1) / 3; }
inline CellRef AtField(int row, int column) { return {column < 3 ? Side::Board : Side::Tray, row * 3 + column % 3 + 1}; }

// Presses keys on the game and on a model of the rules and of the focus,
// and says what the screen should show.
class KeyPlayer {
public:
    // The window has the keyboard focus, as it would from a window manager.
    explicit KeyPlayer(GameScreen& game) : game_(game)
    {
        game.X().Focus(game.MainWindow());
        EXPECT_TRUE(game.X().WaitForFocus(game.MainWindow()));
    }

    void Press(unsigned long keysym, unsigned modifiers = NoModifier)
    {
        game_.X().Key(keysym, modifiers);
        ring = true;
        int row = Row(focus), column = Column(focus);
        switch (keysym) {
        case XK_Left:
            column = std::max(column - 1, 0);
            break;
        case XK_Right:
            column = std::min(column + 1, 5);
            break;
        case XK_Up:
            row = std::max(row - 1, 0);
            break;
        case XK_Down:
            row = std::min(row + 1, 2);
            break;
        case XK_Tab:
            column = (column + 3) % 6;
            break;
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
            model.LeftClick(focus.side, focus.k);
            break;
        case XK_r:
        case XK_Greek_rho:
            model.RightPress(focus.side, focus.k);
            break;
        default:
            ADD_FAILURE() << "no model for key " << keysym;
        }
        focus = AtField(row, column);
    }

    // Walks the focus there by arrows, checking each step on the screen.
    ::testing::AssertionResult WalkTo(CellRef target)
    {
        while (!(focus == target)) {
            const unsigned long key = Column(focus) < Column(target)   ? XK_Right
                                      : Column(focus) > Column(target) ? XK_Left
                                      : Row(focus) < Row(target)       ? XK_Down
                                                                       : XK_Up;
            Press(key);
            if (auto shown = OnScreen(); !shown)
                return shown << " on the way to " << Name(target);
        }
        return ::testing::AssertionSuccess();
    }

    Image Expected() const
    {
        const Image picture = Render(model);
        return ring ? WithRing(picture, focus) : picture;
    }

    ::testing::AssertionResult OnScreen() { return Shows(game_, Expected()) << " with the focus on " << Name(focus); }

    Scene model = Scene::Opening();
    CellRef focus{Side::Tray, 1};
    bool ring = false;

private:
    GameScreen& game_;
};

} // namespace e2e
