// SPDX-License-Identifier: MIT
// Long random real input on the X server, the screen checked against a model of the rules.
#include "GameScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

namespace e2e {
namespace {

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

class RandomPlayer {
public:
    RandomPlayer(GameScreen& game, std::uint64_t seed) : game_(game), random_(seed) {}

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // A client point: the board with its shared lines favoured, a tray cell, or no cell at all.
    Point AnyPoint()
    {
        const int kind = Pick(20);
        if (kind < 9) {
            Point p{16 + Pick(BoardArea.width), 16 + Pick(BoardArea.height)};
            if (Pick(3) == 0)
                p.x = 118 + 102 * Pick(2);
            if (Pick(3) == 0)
                p.y = 118 + 102 * Pick(2);
            return p;
        }
        if (kind < 17) {
            const Box b = CellBox(Side::Tray, 1 + Pick(9));
            return {b.x + Pick(b.width), b.y + Pick(b.height)};
        }
        // Tray margins and gaps, the strip between the grids, the window below the board.
        const Point dead[] = {{344 + Pick(8), 8 + Pick(344)}, {455 + Pick(9), 16 + Pick(330)},
                              {352 + Pick(320), 119 + Pick(9)}, {323 + Pick(21), Pick(352)},
                              {Pick(340), 323 + Pick(29)}};
        return dead[Pick(5)];
    }

    // A point that cannot make a double click with the last press of this button.
    Point FreshPoint(unsigned button)
    {
        for (;;) {
            const Point p = AnyPoint();
            if (button != lastButton_ || std::abs(p.x - last_.x) > 12 || std::abs(p.y - last_.y) > 12)
                return p;
        }
    }

    void Pressed(unsigned button, Point at)
    {
        lastButton_ = button;
        last_ = at;
    }

    // One random event, given to the game and to the model.
    void Step()
    {
        XSession& x = game_.X();
        const int kind = Pick(100);
        const unsigned mods = Pick(4) == 0 ? (Pick(2) ? Shift : Control) : NoModifier;
        if (kind < 45) {
            const Point p = FreshPoint(Left);
            x.Click(game_.ToRoot(p), Left, mods);
            Pressed(Left, p);
            if (auto cell = CellAt(p))
                model_.LeftClick(cell->first, cell->second);
        } else if (kind < 53) {
            // The second press of a double click raises no click.
            const Point p = FreshPoint(Left);
            x.DoubleClick(game_.ToRoot(p), Left, mods);
            Pressed(Left, p);
            if (auto cell = CellAt(p))
                model_.LeftClick(cell->first, cell->second);
        } else if (kind < 78) {
            const Point p = FreshPoint(Right);
            x.Click(game_.ToRoot(p), Right, mods);
            Pressed(Right, p);
            if (auto cell = CellAt(p))
                model_.RightPress(cell->first, cell->second);
        } else if (kind < 85) {
            // Both presses of a right double press turn the tile.
            const Point p = FreshPoint(Right);
            x.DoubleClick(game_.ToRoot(p), Right, mods);
            Pressed(Right, p);
            if (auto cell = CellAt(p)) {
                model_.RightPress(cell->first, cell->second);
                model_.RightPress(cell->first, cell->second);
            }
        } else if (kind < 91) {
            const Point p = FreshPoint(Middle);
            x.Click(game_.ToRoot(p), Middle, mods);
            Pressed(Middle, p);
        } else {
            // Pressed on one grid and released over the other: no click.
            const Point p = FreshPoint(Left);
            const Box far = p.x < 340 ? Box{352, 16, 327, 327} : BoardArea;
            x.MoveTo(game_.ToRoot(p));
            x.Press(Left);
            Pressed(Left, p);
            x.MoveTo(game_.ToRoot({far.x + Pick(far.width), far.y + Pick(far.height)}));
            x.Release(Left);
        }
    }

    const Scene& State() const { return model_; }

private:
    GameScreen& game_;
    std::mt19937_64 random_;
    Scene model_ = Scene::Opening();
    unsigned lastButton_ = 0;
    Point last_{-100, -100};
};

TEST(RandomRealInput, ScreenAndCursorsFollowTheRules)
{
    const std::uint64_t seed = EnvNumber("VORLO_E2E_SOAK_SEED", 20261218);
    const std::uint64_t events = EnvNumber("VORLO_E2E_SOAK_EVENTS", 10000);
    std::printf("real-input soak: seed %llu, %llu events (VORLO_E2E_SOAK_SEED, VORLO_E2E_SOAK_EVENTS)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(events));
    GameScreen game;
    RandomPlayer player(game, seed);
    for (std::uint64_t event = 1; event <= events; ++event) {
        player.Step();
        if (event % 2500 == 0) {
            // The help box comes and goes and leaves the play as it was.
            const Window box = game.OpenHelp();
            ASSERT_NE(box, 0u) << "seed " << seed << ", help at event " << event;
            game.X().RequestClose(box);
            ASSERT_TRUE(game.X().WaitForUnmap(box)) << "seed " << seed << ", help at event " << event;
        }
        if (event % 100 == 0 || event == events) {
            ASSERT_TRUE(game.WaitForScene(player.State())) << "seed " << seed << ", event " << event;
        }
    }
    // The last look waits a moment, so a picture still on its way cannot pass.
    std::this_thread::sleep_for(Ms(300));
    EXPECT_TRUE(SameBoardAndTray(game.GrabClient(), Render(player.State()))) << "seed " << seed << ", at the end";
    EXPECT_TRUE(game.CursorsFollow(player.State()))
        << "seed " << seed << ", at the end";
    game.X().RequestClose(game.MainWindow());
    EXPECT_EQ(game.Process().WaitForExit(), 0) << "seed " << seed;
}

} // namespace
} // namespace e2e
