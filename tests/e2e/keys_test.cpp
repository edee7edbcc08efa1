// SPDX-License-Identifier: MIT
// Playing by real key events alone: the focus across the field, its ring, the turn's guard, the help command,
// and the pointer's shape once the help box has come and gone. The whole solve by keys is solve_e2e_test's.
#include "GameScreen.h"
#include "KeyPlayer.h"
#include "ScreenReader.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

namespace e2e {
namespace {

// Each press is checked twice: the player's focus against a cell written out in the table, then
// the screen against what the player expects. The table keeps the two from agreeing on the same
// wrong cell.
TEST(Keys, TheFocusWalksTheFieldAndStopsAtItsEdges)
{
    GameScreen game;
    KeyPlayer player(game);
    ASSERT_TRUE(player.OnScreen()) << "no ring before the first key";
    struct Step {
        unsigned long key;
        unsigned modifiers;
        // The cell the focus must be on after the key. A name that repeats the step before it
        // marks an edge: Right on c3 stays on c3, while Left on c4 crosses over to p6 and Tab on
        // p6 goes to c6, the same number on the other side.
        const char* to;
    };
    // From c1, where the focus starts; the first key already moves it.
    const Step steps[] = {
        {XK_Right, NoModifier, "c2"}, {XK_Right, NoModifier, "c3"}, {XK_Right, NoModifier, "c3"},
        {XK_Up, NoModifier, "c3"},    {XK_Down, NoModifier, "c6"},  {XK_Down, NoModifier, "c9"},
        {XK_Down, NoModifier, "c9"},  {XK_Left, NoModifier, "c8"},  {XK_Left, NoModifier, "c7"},
        {XK_Left, NoModifier, "p9"},  {XK_Left, NoModifier, "p8"},  {XK_Left, NoModifier, "p7"},
        {XK_Left, NoModifier, "p7"},  {XK_Down, NoModifier, "p7"},  {XK_Up, NoModifier, "p4"},
        {XK_Up, NoModifier, "p1"},    {XK_Up, NoModifier, "p1"},    {XK_Left, NoModifier, "p1"},
        {XK_Right, NoModifier, "p2"}, {XK_Right, NoModifier, "p3"}, {XK_Right, NoModifier, "c1"},
        {XK_Down, NoModifier, "c4"},  {XK_Left, NoModifier, "p6"},  {XK_Tab, NoModifier, "c6"},
        {XK_Tab, NoModifier, "p6"},   {XK_Tab, Shift, "c6"},        {XK_Tab, Shift, "p6"},
        {XK_Down, NoModifier, "p9"},  {XK_Tab, Shift, "c9"},        {XK_Right, NoModifier, "c9"},
    };
    // The steps form one walk, each starting where the last one ended, so the first mismatch ends
    // the test.
    for (const Step& step : steps) {
        player.Press(step.key, step.modifiers);
        ASSERT_EQ(Name(player.focus), step.to) << "the model of the field";
        ASSERT_TRUE(player.OnScreen());
    }
}

// One game runs through both tables, so the Greek steps start with c1's tile already turned once.
// Changing a step shifts the state that all later ones rely on.
TEST(Keys, RTurnsUnderTheSameGuardAsARightPressInAnyLayout)
{
    GameScreen game;
    KeyPlayer player(game);
    struct Step {
        unsigned long key;
        const char* what;
    };
    // The R key under the Greek layout types rho; the game goes by the key's place.
    const Step latin[] = {{XK_r, "R turns c1's tile"}};
    const Step greek[] = {
        {XK_Greek_rho, "R turns c1's tile again"},
        {XK_Return, "c1 picked up"},
        {XK_Greek_rho, "R refused on the picked-up tile"},
        {XK_Right, "to c2"},
        {XK_Greek_rho, "R refused while a tile is picked up"},
        {XK_Tab, "to p2"},
        {XK_Greek_rho, "R on an empty cell with a tile picked up"},
        {XK_space, "c1's tile put down on p2"},
        {XK_Right, "to p3"},
        {XK_Greek_rho, "R on an empty cell"},
        {XK_Left, "to p2"},
        {XK_Greek_rho, "R turns the tile on the board"},
    };
    for (const Step& step : latin) {
        player.Press(step.key);
        ASSERT_TRUE(player.OnScreen()) << step.what;
    }
    ASSERT_TRUE(game.UseLayout("gr"));
    // Xlib gives keycode 0 for a keysym that no key carries. Without this check the steps below
    // could pass on a Latin r that was still mapped.
    ASSERT_EQ(XKeysymToKeycode(game.X().Connection(), XK_r), 0) << "the Greek layout has no Latin r";
    for (const Step& step : greek) {
        player.Press(step.key);
        ASSERT_TRUE(player.OnScreen()) << step.what;
    }
    // R is pressed seven times, once as Latin r and six times as rho. Three presses turn tile 1:
    // the Latin one, the first rho and the last. The two refused ones and the two on empty cells
    // must not add to the count.
    EXPECT_EQ(player.model.turns[1], 3);
    // Tile 1 lies on p2, so the last turn was made on the board and not on the tray.
    EXPECT_EQ(player.model.board[2], 1);
}

TEST(Keys, TheRingLiesOnTopAndAMousePressHidesIt)
{
    GameScreen game;
    KeyPlayer player(game);
    // The board full, so that every ring meets its neighbours' edges.
    for (int k = 1; k <= 9; ++k) {
        game.Click(Side::Tray, k);
        game.Click(Side::Board, k);
        // The clicks go to the game directly and not through the player, so the model has to be
        // told of each move by hand.
        player.model.Move(Side::Tray, k, Side::Board, k);
    }
    // The last click of the loop was on p9. The player did not see it, so its focus is set here.
    player.focus = {Side::Board, 9};
    ASSERT_TRUE(player.OnScreen()) << "no ring after the mouse";

    struct Step {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything and get
        // the game and the player as arguments.
        void (*act)(GameScreen&, KeyPlayer&);
    };
    // The key steps let the player follow by itself; the mouse steps must also set its ring and
    // focus, and the model where the press changes the game.
    const Step steps[] = {
        {"Up from p9, where the click left the focus",
         [](GameScreen&, KeyPlayer& p) { p.Press(XK_Up); }},
        {"Left to p5, overlapped on all four sides",
         [](GameScreen&, KeyPlayer& p) { p.Press(XK_Left); }},
        {"a middle press on p1 hides the ring and takes the focus",
         [](GameScreen& g, KeyPlayer& p) {
             // Only the ring and the focus are updated after this press. The model stays as it is,
             // because a middle press picks nothing up.
             g.X().Click(g.Centre(Side::Board, 1), Middle);
             p.ring = false;
             p.focus = {Side::Board, 1};
         }},
        {"Right from p1", [](GameScreen&, KeyPlayer& p) { p.Press(XK_Right); }},
        {"a click on p4's shared row with p1 picks up p4",
         [](GameScreen& g, KeyPlayer& p) {
             // A point in the window's own coordinates, turned into root coordinates for the
             // click. It lies where the two cells overlap, and p4 must be the one to get it.
             g.X().Click(g.ToRoot({67, 118}));
             p.model.LeftClick(Side::Board, 4);
             p.ring = false;
             p.focus = {Side::Board, 4};
         }},
        {"Down from p4 to p7 with p4 picked up", [](GameScreen&, KeyPlayer& p) { p.Press(XK_Down); }},
        {"Tab to c7 on the silver tray", [](GameScreen&, KeyPlayer& p) { p.Press(XK_Tab); }},
    };
    for (const Step& step : steps) {
        step.act(game, player);
        ASSERT_TRUE(player.OnScreen()) << step.what;
    }
    // The last look waits a moment, so that a ring still on its way cannot pass.
    std::this_thread::sleep_for(Ms(300));
    // This is a single grab compared once, with no second try, so a wrong picture at this moment
    // fails.
    EXPECT_TRUE(SameBoardAndTray(game.GrabClient(), player.Expected()));
}

TEST(Keys, F1AndAltThenEnterOpenTheHelp)
{
    GameScreen game;
    KeyPlayer player(game);
    struct Way {
        const char* name;
        void (*open)(XSession&);
        // The key that closes the box again, different for the two ways so that both keys are
        // tried.
        unsigned long close;
    };
    const Way ways[] = {
        {"Alt then Enter",
         [](XSession& x) {
             // Two keystrokes one after the other, not Enter with Alt held as a modifier.
             x.Key(XK_Alt_L);
             x.Key(XK_Return);
         },
         XK_Return},
        {"F1", [](XSession& x) { x.Key(XK_F1); }, XK_Escape},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.open(game.X());
        const std::optional<Window> box = game.X().WaitForWindow("Vorlo", Ms(5000), {game.MainWindow()});
        ASSERT_TRUE(box.has_value()) << "no help box";
        // The keys below must not be sent before the box has the focus, or they would go to the
        // board and move its focus.
        ASSERT_TRUE(game.X().WaitForFocus(*box));
        // The box has the keys while it is open.
        game.X().Key(XK_Right);
        // The player is not told of the Right before this. Had it reached the board, the focus
        // would be on c2 and the ring check after the loop would fail.
        game.X().Key(way.close);
        EXPECT_TRUE(game.X().WaitForUnmap(*box));
        // With no window manager here, the focus goes back by hand.
        game.X().Focus(game.MainWindow());
    }
    // Only F1 reached a cell, which shows the ring where the focus still is.
    player.ring = true;
    EXPECT_TRUE(player.OnScreen());
    // Down must take the ring from c1 to c4, which shows that the main window handles keys again
    // and not merely that it is drawn correctly.
    player.Press(XK_Down);
    EXPECT_TRUE(player.OnScreen()) << "the keys are back with the board";
}

// The pointer's shape after the help box, whichever way it came and went and
// wherever the pointer rested meanwhile.
enum class Opened { ByF1, ByAltThenReturn, ByClick };
enum class Closed { ByEscape, ByReturn, ByItsFrame };
// Where the pointer stays while the box opens and closes and while tile 9 is moved without the
// mouse.
enum class Rest { OnATile, OnAnEmptyCell, OnTheMargin };

struct BoxCase {
    Opened opened;
    Closed closed;
    Rest rest;
};

std::string Describe(const BoxCase& c)
{
    // The enumerators' values index these three arrays, so the names must stay in the order of the
    // enums.
    const char* opened[] = {"opened by F1", "opened by Alt then Return", "opened by a click"};
    const char* closed[] = {"closed by Escape", "closed by Return", "closed by its frame"};
    const char* rest[] = {"pointer on c9's tile", "pointer on the empty p9", "pointer on the tray's margin"};
    return std::string(opened[static_cast<int>(c.opened)]) + ", " + closed[static_cast<int>(c.closed)] + ", " +
           rest[static_cast<int>(c.rest)];
}

// The game with a screen reader's client to do actions, and a window manager
// where the box is to be closed from its frame.
class AfterTheBox {
public:
    explicit AfterTheBox(const BoxCase& c) : case_(c)
    {
        GameScreen::Options options;
        // The game is started on this object's own bus, the one the screen reader later connects
        // to.
        options.environment = bus_.Environment();
        if (c.closed == Closed::ByItsFrame)
            options.session.windowManager = WindowManager::Openbox;
        game_ = std::make_unique<GameScreen>(options);
        player_ = std::make_unique<KeyPlayer>(*game_);
    }

    Point RestingPoint() const
    {
        switch (case_.rest) {
        case Rest::OnATile:
            return game_->Centre(Side::Tray, 9);
        case Rest::OnAnEmptyCell:
            return game_->Centre(Side::Board, 9);
        case Rest::OnTheMargin:
            return game_->ToRoot({TrayArea.x + 4, 200});
        }
        return {};
    }

    // Asks the model anew at each call, so the answer changes as tile 9 is picked up and put down.
    // The margin belongs to no cell and never calls for the hand.
    bool HandWhereItRests() const
    {
        const Scene& model = player_->model;
        return case_.rest == Rest::OnATile        ? model.Hand(Side::Tray, 9)
               : case_.rest == Rest::OnAnEmptyCell ? model.Hand(Side::Board, 9)
                                                   : false;
    }

    ::testing::AssertionResult ShapeWhereItRests(const char* when)
    {
        // The expected shape is fixed before the wait, so the model must already include the move
        // being checked.
        const CursorImage& expected = HandWhereItRests() ? game_->Hand() : game_->Arrow();
        if (game_->X().WaitForCursor(expected, Ms(3000)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << (HandWhereItRests() ? "no hand " : "no arrow ") << when;
    }

    void OpenAndClose()
    {
        XSession& x = game_->X();
        // A click needs the pointer on the menu command, so in that case it goes to its resting
        // place only after the box is open.
        if (case_.opened != Opened::ByClick)
            x.MoveTo(RestingPoint());
        switch (case_.opened) {
        case Opened::ByF1:
            x.Key(XK_F1);
            break;
        case Opened::ByAltThenReturn:
            x.Key(XK_Alt_L);
            x.Key(XK_Return);
            break;
        case Opened::ByClick:
            x.Click(game_->MenuCommand());
            break;
        }
        const std::optional<Window> box = x.WaitForWindow("Vorlo", Ms(5000), {game_->MainWindow()});
        ASSERT_TRUE(box.has_value()) << "no help box";
        ASSERT_TRUE(x.WaitForFocus(*box));
        // The pointer comes to rest over the blocked window.
        if (case_.opened == Opened::ByClick)
            x.MoveTo(RestingPoint());
        switch (case_.closed) {
        case Closed::ByEscape:
            x.Key(XK_Escape);
            break;
        case Closed::ByReturn:
            x.Key(XK_Return);
            break;
        case Closed::ByItsFrame:
            // This needs the window manager that the constructor asks for in the ByItsFrame cases.
            x.RequestCloseThroughManager(*box);
            break;
        }
        ASSERT_TRUE(x.WaitForUnmap(*box));
        x.Focus(game_->MainWindow());
        // The key moves that follow would be lost if they were sent before the main window has the
        // focus.
        ASSERT_TRUE(x.WaitForFocus(game_->MainWindow()));
    }

    // To a place of the other shape, and back.
    void MoveAwayAndBack(std::vector<std::string>& wrong)
    {
        const bool hand = HandWhereItRests();
        // With a hand at rest the pointer goes to the empty p1, otherwise to c1 and its tile. The
        // shape has to change both ways, so one that is stuck cannot pass. Failures are collected,
        // not asserted, so that one run reports them all.
        const Point away = hand ? game_->Centre(Side::Board, 1) : game_->Centre(Side::Tray, 1);
        game_->X().MoveTo(away);
        if (!game_->X().WaitForCursor(hand ? game_->Arrow() : game_->Hand(), Ms(3000)))
            wrong.push_back(Describe(case_) + (hand ? ": no arrow over p1" : ": no hand over c1"));
        game_->X().MoveTo(RestingPoint());
        if (!ShapeWhereItRests("back where the pointer rested"))
            wrong.push_back(Describe(case_) + ": back at rest");
    }

    // Tile 9 from c9 to p9 by keys, the focus starting on c1.
    void MoveTileNineByKeys(std::vector<std::string>& wrong)
    {
        // Down twice leads from c1 to c7 and Right twice on to c9. The pointer stays still
        // throughout, so its shape must follow from the keys alone.
        for (unsigned long key : {XK_Down, XK_Down, XK_Right, XK_Right})
            player_->Press(key);
        player_->Press(XK_Return);
        if (!ShapeWhereItRests("with tile 9 picked up by key"))
            wrong.push_back(Describe(case_) + ": picked up by key");
        // Tab keeps the cell's number and changes sides, from c9 to p9, where Return puts the tile
        // down.
        player_->Press(XK_Tab);
        player_->Press(XK_Return);
        if (!ShapeWhereItRests("with tile 9 put down by key"))
            wrong.push_back(Describe(case_) + ": put down by key");
    }

    // And back by the cells' press actions.
    void MoveTileNineBackByActions(std::vector<std::string>& wrong)
    {
        ScreenReader reader(bus_);
        // The order matters: the first press picks tile 9 up from p9, the second puts it back on
        // c9. This relies on the key moves having run before.
        const struct {
            Side side;
            const char* name;
        } presses[] = {{Side::Board, "Ταμπλό 9"}, {Side::Tray, "Θήκη 9"}};
        for (const auto& press : presses) {
            QJsonObject answer;
            // The bridge may be a moment behind the window.
            WaitUntil([&] {
                answer = reader.Ask({{"op", "do"}, {"name", press.name}, {"action", 0}});
                // The polling ends with the first press that succeeds, so a press is not repeated
                // once it is reported done.
                return answer["done"].toBool();
            });
            ASSERT_TRUE(answer["done"].toBool()) << press.name << ": " << answer["error"].toString().toStdString();
            // A press action counts as a left click in the model, which is updated only after the
            // game has reported the action done.
            player_->model.LeftClick(press.side, 9);
            if (!ShapeWhereItRests("after the press action"))
                wrong.push_back(Describe(case_) + ": press action on " + press.name);
        }
    }

    GameScreen& Game() { return *game_; }
    KeyPlayer& Player() { return *player_; }

private:
    BoxCase case_;
    // Members are built in this order and destroyed in reverse: the bus must exist before the game
    // takes its environment, and the player refers to the game.
    SessionBus bus_;
    std::unique_ptr<GameScreen> game_;
    std::unique_ptr<KeyPlayer> player_;
};

void CheckAfterTheBox(const std::vector<BoxCase>& cases)
{
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(Describe(c));
        // Each case gets a new game and bus, so the focus starts on c1 and tile 9 on c9 again.
        AfterTheBox after(c);
        // A fatal assertion leaves only the function it stands in. This wrapper ends the check
        // here too, and with it the remaining cases.
        ASSERT_NO_FATAL_FAILURE(after.OpenAndClose());
        std::vector<std::string> wrong;
        if (!after.ShapeWhereItRests("where the pointer rests"))
            wrong.push_back(Describe(c) + ": at rest");
        after.MoveAwayAndBack(wrong);
        ASSERT_NO_FATAL_FAILURE(after.MoveTileNineByKeys(wrong));
        ASSERT_NO_FATAL_FAILURE(after.MoveTileNineBackByActions(wrong));
        EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
        // Each cell entered anew, which takes long where the shapes are wrong.
        if (wrong.empty()) {
            EXPECT_TRUE(after.Game().CursorsFollow(after.Player().model)) << "after moves";
        }
    }
}

// Each way of opening meets each way of closing and each resting place once.
TEST(PointerAfterTheHelpBox, OpenedByF1)
{
    // The three tests cover nine of the 27 combinations. Closing and resting place also meet once
    // each: Escape goes with the tile here, with the empty cell after Alt and with the margin
    // after a click. Changing one case alone breaks this.
    CheckAfterTheBox({{Opened::ByF1, Closed::ByEscape, Rest::OnATile},
                      {Opened::ByF1, Closed::ByReturn, Rest::OnAnEmptyCell},
                      {Opened::ByF1, Closed::ByItsFrame, Rest::OnTheMargin}});
}

TEST(PointerAfterTheHelpBox, OpenedByAltThenReturn)
{
    CheckAfterTheBox({{Opened::ByAltThenReturn, Closed::ByItsFrame, Rest::OnATile},
                      {Opened::ByAltThenReturn, Closed::ByEscape, Rest::OnAnEmptyCell},
                      {Opened::ByAltThenReturn, Closed::ByReturn, Rest::OnTheMargin}});
}

TEST(PointerAfterTheHelpBox, OpenedByAClick)
{
    CheckAfterTheBox({{Opened::ByClick, Closed::ByReturn, Rest::OnATile},
                      {Opened::ByClick, Closed::ByItsFrame, Rest::OnAnEmptyCell},
                      {Opened::ByClick, Closed::ByEscape, Rest::OnTheMargin}});
}

} // namespace
} // namespace e2e
