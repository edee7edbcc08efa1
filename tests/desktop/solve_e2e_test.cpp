// SPDX-License-Identifier: MIT
// The whole puzzle solved by each way of playing in turn: the mouse, the keys,
// touch and a screen reader's actions, each with the checks of its own.
#ifdef VORLO_HAVE_TOUCH
#include "TouchScreen.h"
#endif

#include "GameScreen.h"
#include "Heard.h"
#include "KeyPlayer.h"
#include "ScreenReader.h"
#include "Solve.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace e2e {
namespace {

// Right presses and left clicks on the cells' centres.
class Mouse : public InputDriver {
public:
    // Quick presses in a row, which the toolkit reports as double clicks: each
    // one counts. The look waits for the pick-up.
    ::testing::AssertionResult Turn(int t, const Scene&) override
    {
        game_.RightPress(Side::Tray, t);
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Click(Side side, int k, const Scene& after) override
    {
        game_.Click(side, k);
        return game_.WaitForScene(after);
    }
    // Where matching discs meet, the seam joins one colour, never the white outside the discs.
    void Solved(const Scene&) override
    {
        const Image shot = game_.GrabClient();
        for (int k = 1; k <= 9; ++k) {
            const Box cell = CellBox(Side::Board, k);
            const int c = (k - 1) % 3, r = (k - 1) / 3;
            const Point middle{cell.x + 51, cell.y + 51};
            if (c < 2) {
                const Point seam{cell.x + Cell - 1, middle.y};
                const std::uint32_t left = shot.At(seam.x - 3, seam.y), right = shot.At(seam.x + 3, seam.y);
                EXPECT_EQ(left, right) << "p" << k << "|p" << k + 1;
                EXPECT_NE(left, 0xFFFFFFu) << "p" << k << "|p" << k + 1 << " misses the discs";
            }
            if (r < 2) {
                const Point seam{middle.x, cell.y + Cell - 1};
                const std::uint32_t above = shot.At(seam.x, seam.y - 3), below = shot.At(seam.x, seam.y + 3);
                EXPECT_EQ(above, below) << "p" << k << "/p" << k + 3;
                EXPECT_NE(above, 0xFFFFFFu) << "p" << k << "/p" << k + 3 << " misses the discs";
            }
        }
    }

private:
    GameScreen game_;
};

// The focus walked by arrows and Tab, R to turn, and each of the three keys
// that click in turn; the ring is checked at every step.
class Keys : public InputDriver {
public:
    Keys() : player_(game_), pointer_(game_.X().PointerPosition()) {}

    ::testing::AssertionResult Turn(int t, const Scene& after) override
    {
        if (auto walked = player_.WalkTo({Side::Tray, t}); !walked)
            return walked;
        player_.Press(XK_r);
        if (auto same = SameModel(after); !same)
            return same;
        return player_.OnScreen() << " after R";
    }
    ::testing::AssertionResult Click(Side side, int k, const Scene& after) override
    {
        if (side == Side::Board) {
            player_.Press(XK_Tab);
            if (auto shown = player_.OnScreen(); !shown)
                return shown << " after Tab";
        }
        if (auto walked = player_.WalkTo({side, k}); !walked)
            return walked;
        // The board cell being filled picks the key for its pick-up, and the next one puts down.
        constexpr unsigned long clicks[] = {XK_Return, XK_KP_Enter, XK_space};
        const int filling = filled_ + 1;
        player_.Press(clicks[(side == Side::Tray ? filling : filling + 1) % 3]);
        filled_ += side == Side::Board;
        if (auto same = SameModel(after); !same)
            return same;
        auto shown = player_.OnScreen();
        if (shown && side == Side::Tray && filling == 1) {
            EXPECT_TRUE(game_.CursorsFollow(player_.model)) << "with a tile picked up by key";
        }
        return shown;
    }
    void Solved(const Scene& solved) override
    {
        EXPECT_EQ(player_.model.board, solved.board) << "the keys' own model";
        if (game_.X().PointerPosition() != pointer_)
            ADD_FAILURE() << "the keys moved the pointer";
        EXPECT_TRUE(game_.CursorsFollow(player_.model));
    }

private:
    // The keys' own model of the rules and the focus goes the rules' way.
    ::testing::AssertionResult SameModel(const Scene& after) const
    {
        if (player_.model == after)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the keys' model went another way than the rules";
    }

    GameScreen game_;
    KeyPlayer player_;
    Point pointer_;
    int filled_ = 0;
};

#ifdef VORLO_HAVE_TOUCH
// Taps, and fingers held until the turn shows, on the test's own compositor.
class Touch : public InputDriver {
public:
    ::testing::AssertionResult Turn(int t, const Scene&) override { return game_.Hold(Side::Tray, t); }
    ::testing::AssertionResult Click(Side side, int k, const Scene&) override
    {
        game_.Tap(side, k);
        return game_.Shown();
    }
    void Solved(const Scene& solved) override
    {
        EXPECT_EQ(game_.model.board, solved.board) << "the touch screen's own model";
        EXPECT_EQ(game_.screen.Close(), 0) << game_.screen.GameErrors();
    }

private:
    TouchGame game_;
};
#endif

// The cells' two actions, Press and Rotate, through AT-SPI from outside the game.
class ScreenReaderActions : public InputDriver {
public:
    ScreenReaderActions()
        : bus_([] {
              SessionBus::Options options;
              options.accessibility = true;
              return options;
          }()),
          reader_(bus_), game_([this] {
              GameScreen::Options options;
              options.environment = bus_.Environment();
              return options;
          }())
    {
        // The window has the keyboard focus, as a window manager would give it.
        game_.X().Focus(game_.MainWindow());
        if (!game_.X().WaitForFocus(game_.MainWindow()))
            throw std::runtime_error("the game's window never had the focus");
        const bool found = WaitUntil(
            [&] {
                const QJsonArray states = Ask("states", Side::Tray, 1)["states"].toArray();
                return states.contains(QJsonValue("focused"));
            },
            Ms(10000));
        if (!found)
            throw std::runtime_error("the screen reader never found c1 focused");
        pointer_ = game_.X().PointerPosition();
    }

    ::testing::AssertionResult Turn(int t, const Scene& after) override { return Do(Side::Tray, t, 1, after); }
    ::testing::AssertionResult Click(Side side, int k, const Scene& after) override { return Do(side, k, 0, after); }
    void Solved(const Scene& solved) override
    {
        if (game_.X().PointerPosition() != pointer_)
            ADD_FAILURE() << "an action moved the pointer";
        EXPECT_TRUE(game_.CursorsFollow(solved));
    }

private:
    QJsonObject Ask(const char* op, Side side, int k, QJsonObject request = {})
    {
        request["op"] = op;
        request["name"] = QString::fromStdString(CellLabel(side, k));
        return reader_.Ask(request);
    }

    // The action on the cell by its name, answered; the scene after it on the
    // screen, and the cell's new text on its object.
    ::testing::AssertionResult Do(Side side, int k, int action, const Scene& after)
    {
        const QJsonObject answer = Ask("do", side, k, {{"action", action}});
        if (!answer["done"].toBool() || answer.contains("error"))
            return ::testing::AssertionFailure() << CellName(side, k) << " action " << action << ": "
                                                 << answer["error"].toString().toStdString();
        if (auto shown = game_.WaitForScene(after); !shown)
            return shown;
        Ask("hold", side, k, {{"as", "acted"}});
        const std::string said = reader_.Ask({{"op", "held"}, {"as", "acted"}})["description"].toString().toStdString();
        if (said != CellDescription(after, side, k))
            return ::testing::AssertionFailure() << CellName(side, k) << " says \"" << said << "\"";
        return ::testing::AssertionSuccess();
    }

    SessionBus bus_;
    ScreenReader reader_;
    GameScreen game_;
    Point pointer_;
};

struct Way {
    const char* name;
    std::unique_ptr<InputDriver> (*start)();
};

template <class Driver> std::unique_ptr<InputDriver> Start() { return std::make_unique<Driver>(); }

#ifndef VORLO_HAVE_TOUCH
struct Touch;
template <> std::unique_ptr<InputDriver> Start<Touch>()
{
    throw std::runtime_error("built without a touch screen: Qt's Wayland compositor module "
                             "(Qt6::WaylandCompositor) or its wayland platform plugin was not found");
}
#endif

const Way Ways[] = {
    {"mouse", Start<Mouse>},
    {"keys", Start<Keys>},
    {"touch", Start<Touch>},
    {"screen_reader", Start<ScreenReaderActions>},
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

class Solve : public ::testing::TestWithParam<Way> {};

TEST_P(Solve, TheWholePuzzle)
{
    std::unique_ptr<InputDriver> driver;
    try {
        driver = GetParam().start();
    } catch (const std::exception& e) {
        FAIL() << "no way to play by " << GetParam().name << ": " << e.what();
    }
    SolveThePuzzle(*driver);
}

INSTANTIATE_TEST_SUITE_P(By, Solve, ::testing::ValuesIn(Ways),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
