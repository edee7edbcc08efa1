// SPDX-License-Identifier: MIT
// The game as a screen reader finds it through AT-SPI, from outside its process:
// the tree, roles and states, the hit test; the whole solve by actions alone is solve_e2e_test's.
#include "GameScreen.h"
#include "Heard.h"
#include "ScreenReader.h"

#include <X11/keysym.h>

#include <QJsonArray>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

// A missing key or a value that is no string comes out as "", so a wrong answer shows up as a
// failed comparison and never throws. The result is UTF-8, as the Greek names here must be to
// compare equal.
std::string Text(const QJsonValue& value) { return value.toString().toStdString(); }

// Anything that is no array, such as the missing list of an error answer, gives an empty vector.
std::vector<std::string> Strings(const QJsonValue& list)
{
    std::vector<std::string> out;
    for (const QJsonValue& item : list.toArray())
        out.push_back(Text(item));
    return out;
}

std::vector<int> Ints(const QJsonValue& list)
{
    std::vector<int> out;
    for (const QJsonValue& item : list.toArray())
        out.push_back(item.toInt());
    return out;
}

// Matches whole entries, so "focused" is not found in a list that holds only "focusable".
bool Has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// One game on its own X server and its own session bus, with a screen reader listening.
class ScreenReaderTest : public ::testing::Test {
protected:
    // The order is fixed by what each part takes: the reader is built on the bus, and the game is
    // started with the bus's environment so that both meet there. A fatal failure here skips the
    // test's body, but TearDown still runs.
    void SetUp() override
    {
        SessionBus::Options buses;
        buses.accessibility = true;
        bus = std::make_unique<SessionBus>(buses);
        reader = std::make_unique<ScreenReader>(*bus);
        GameScreen::Options options;
        options.environment = bus->Environment();
        game = std::make_unique<GameScreen>(options);
        // The window has the keyboard focus, as a window manager would give it.
        game->X().Focus(game->MainWindow());
        ASSERT_TRUE(game->X().WaitForFocus(game->MainWindow()));
        // Polls through States, since the game may not be in the tree yet and Ask would record
        // each early error as a failure.
        ASSERT_TRUE(WaitUntil([&] { return Has(States("Θήκη 1"), "focused"); }, Ms(10000)))
            << "the screen reader never found c1 focused";
    }

    void TearDown() override
    {
        // The reverse of SetUp: the game goes while its bus is still up, and the bus goes last
        // because the other two were made from it.
        game.reset();
        reader.reset();
        bus.reset();
    }

    // Sends one request and fails the test if the answer carries an error. The failure is not
    // fatal, so the caller gets the answer anyway and reads its absent fields as empty.
    QJsonObject Ask(QJsonObject request)
    {
        const QJsonObject answer = reader->Ask(request);
        EXPECT_FALSE(answer.contains("error")) << Text(request["op"]) << ": " << Text(answer["error"]);
        return answer;
    }

    // Goes past Ask on purpose: an error becomes an empty list and not a failure, which lets
    // WaitUntil call this before the object can be found.
    std::vector<std::string> States(const std::string& name)
    {
        return Strings(reader->Ask({{"op", "states"}, {"name", QString::fromStdString(name)}})["states"]);
    }

    // Does an action and checks that the screen reader had its answer.
    void Do(const std::string& name, int action, const char* role = nullptr)
    {
        QJsonObject request{{"op", "do"}, {"name", QString::fromStdString(name)}, {"action", action}};
        // A role is sent only when given, to narrow a search that otherwise goes by name alone.
        if (role)
            request["role"] = role;
        // "done" tells that the action was answered, not that the game changed: the refused turns
        // below go through here too and must still be answered.
        EXPECT_TRUE(Ask(request)["done"].toBool()) << name << " action " << action;
    }

    // For a state change detail1 is 1 when the state is gained and 0 when it is lost. For a
    // changed description, text holds the new one.
    struct Event {
        std::string type, name;
        int detail1;
        std::string text;
    };
    // Tests treat each call as a fresh batch: a bare Events() throws away what came before the
    // step under test, and a loop that polls must add the batches together itself.
    std::vector<Event> Events()
    {
        std::vector<Event> out;
        for (const QJsonValue& e : Ask({{"op", "events"}})["events"].toArray())
            out.push_back({Text(e["type"]), Text(e["name"]), e["detail1"].toInt(), Text(e["text"])});
        return out;
    }
    // True if at least one event fits; neither order nor number is checked, and the event's text
    // is not compared.
    static bool Saw(const std::vector<Event>& events, const std::string& type, const std::string& name, int detail1)
    {
        return std::any_of(events.begin(), events.end(),
                           [&](const Event& e) { return e.type == type && e.name == name && e.detail1 == detail1; });
    }

    static std::string Dump(const std::vector<Event>& events)
    {
        std::string out;
        for (const Event& e : events)
            out += "\n  " + e.type + " " + e.name + " " + std::to_string(e.detail1);
        return out;
    }

    // Declared in the order they are made, so that plain destruction would also take the game
    // first and the bus last.
    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<ScreenReader> reader;
    std::unique_ptr<GameScreen> game;
};

TEST_F(ScreenReaderTest, TheTreeNamesTheGameItsTwoGroupsAndTheirButtons)
{
    EXPECT_EQ(Strings(Ask({{"op", "applications"}})["names"]), std::vector<std::string>{"Vorlo"});
    const QJsonObject window = Ask({{"op", "tree"}});
    EXPECT_EQ(Text(window["role"]), "frame");
    EXPECT_EQ(Text(window["name"]), "Vorlo");
    QJsonObject client;
    // The window may have other children, so the client is picked by role. If there is none,
    // client stays empty and the check of the group count stops the test.
    for (const QJsonValue& child : window["children"].toArray())
        if (Text(child["role"]) == "filler")
            client = child.toObject();
    const QJsonArray groups = client["children"].toArray();
    ASSERT_EQ(groups.size(), 2) << "the client holds the two groups and nothing else";
    const struct {
        Side side;
        const char* name;
    } expected[] = {{Side::Board, "Ταμπλό"}, {Side::Tray, "Θήκη"}};
    for (int g = 0; g < 2; ++g) {
        const QJsonValue group = groups[g];
        SCOPED_TRACE(expected[g].name);
        EXPECT_EQ(Text(group["name"]), expected[g].name);
        EXPECT_EQ(Text(group["role"]), "panel");
        EXPECT_FALSE(Has(Strings(group["states"]), "focusable"));
        const QJsonArray cells = group["children"].toArray();
        ASSERT_EQ(cells.size(), 9);
        for (int k = 1; k <= 9; ++k) {
            // Cells are numbered from 1 and the children from 0, so cell 9 is cells[8].
            const QJsonValue cell = cells[k - 1];
            const std::vector<std::string> states = Strings(cell["states"]);
            // Of the 18 cells just one, the tray's first, may have the focus at the start; the
            // other 17 are checked not to have it.
            const bool c1 = expected[g].side == Side::Tray && k == 1;
            EXPECT_EQ(Text(cell["name"]), CellLabel(expected[g].side, k));
            EXPECT_EQ(Text(cell["role"]), "push button") << k;
            EXPECT_TRUE(Has(states, "focusable")) << k;
            EXPECT_EQ(Has(states, "focused"), c1) << k;
            EXPECT_FALSE(Has(states, "selected")) << k;
            if (expected[g].side == Side::Board) {
                EXPECT_EQ(Text(cell["description"]), CellDescription(Scene::Opening(), Side::Board, k)) << k;
            }
        }
    }
    // Child 2 of the second group is the tray's cell 3.
    EXPECT_EQ(Text(groups[1]["children"][2]["description"]), CellDescription(Scene::Opening(), Side::Tray, 3));

    // The places in this list are the numbers that Do sends: 0 presses and 1 turns.
    const QJsonArray actions = Ask({{"op", "actions"}, {"name", "Ταμπλό 4"}})["actions"].toArray();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(Text(actions[0]["name"]), "Press");
    EXPECT_EQ(Text(actions[1]["name"]), "Rotate");
    EXPECT_EQ(Text(actions[1]["description"]), "Περιστροφή");
}

TEST_F(ScreenReaderTest, ActionsActAsTheMouseMoveTheFocusAndShowNoRing)
{
    Scene scene = Scene::Opening();
    // A key first, so that the ring shows and an action has one to hide.
    game->X().Key(XK_Right);
    ASSERT_TRUE(WaitUntil([&] { return Has(States("Θήκη 2"), "focused"); }));
    Events();

    struct Step {
        const char* cell;
        int action;
        const char* what;
        // Makes the same change to the expected scene as the action should make in the game. An
        // empty body means the action must leave the scene as it was.
        void (*model)(Scene&);
        // The selected events that must be among the step's events, as the cell's name and
        // detail1: {"Θήκη 5", 0} is c5 losing its selection.
        std::vector<std::pair<std::string, int>> selected;
    };
    const Step steps[] = {
        {"Θήκη 5", 0, "press c5", [](Scene& s) { s.Select(Side::Tray, 5); }, {{"Θήκη 5", 1}}},
        {"Θήκη 5", 1, "turn refused while c5 is picked up", [](Scene&) {}, {}},
        {"Ταμπλό 5", 1, "turn refused on an empty cell", [](Scene&) {}, {}},
        {"Ταμπλό 5", 0, "press p5", [](Scene& s) { s.Move(Side::Tray, 5, Side::Board, 5); }, {{"Θήκη 5", 0}}},
        {"Ταμπλό 5", 1, "turn p5", [](Scene& s) { s.turns[5] = 1; }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Do(step.cell, step.action);
        step.model(scene);
        ASSERT_TRUE(game->WaitForScene(scene)) << "no ring, and the scene of the rules";
        const std::vector<std::string> states = States(step.cell);
        // The focus goes to the cell acted on even when the turn is refused: the third step turns
        // the empty p5 and must still take the focus from c5.
        EXPECT_TRUE(Has(states, "focused"));
        // Only the marked cell may be selected. In the third step c5 is still marked, but the cell
        // asked about is p5, so "selected" must be absent.
        EXPECT_EQ(Has(states, "selected"), scene.marked != 0 && CellLabel(scene.markedSide, scene.marked) == step.cell);
        const std::vector<Event> events = Events();
        for (const auto& [name, on] : step.selected)
            EXPECT_TRUE(Saw(events, "object:state-changed:selected", name, on)) << name << " selected " << on << Dump(events);
    }
    EXPECT_FALSE(Has(States("Θήκη 2"), "focused"));
}

TEST_F(ScreenReaderTest, FocusAndPicturesRaiseTheirEvents)
{
    Events();
    Do("Θήκη 3", 0);
    Do("Ταμπλό 7", 0);
    // The picture is awaited before the events are taken, so both presses have been carried out by
    // then.
    ASSERT_TRUE(game->WaitForScene([] {
        Scene s = Scene::Opening();
        s.Move(Side::Tray, 3, Side::Board, 7);
        return s;
    }()));
    const std::vector<Event> events = Events();
    // The focus goes from c1 to c3 and on to p7, so c3 both gains and loses it. The move changes
    // the pictures at both ends, hence a new description for each.
    EXPECT_TRUE(Saw(events, "object:state-changed:focused", "Θήκη 3", 1));
    EXPECT_TRUE(Saw(events, "object:state-changed:focused", "Θήκη 3", 0));
    EXPECT_TRUE(Saw(events, "object:state-changed:focused", "Ταμπλό 7", 1));
    EXPECT_TRUE(Saw(events, "object:property-change:accessible-description", "Θήκη 3", 0));
    EXPECT_TRUE(Saw(events, "object:property-change:accessible-description", "Ταμπλό 7", 0));
    // Keys move the focus too.
    game->X().Key(XK_Up);
    // Up from p7 is one row of three cells back: 7 - 3 = 4.
    ASSERT_TRUE(WaitUntil([&] { return Has(States("Ταμπλό 4"), "focused"); }));
    EXPECT_TRUE(Saw(Events(), "object:state-changed:focused", "Ταμπλό 4", 1));
}

// A client that holds a cell's object keeps it for the game's life: each
// change to a cell, focused or not, reaches it as the cell's new text on the
// same object, and the object goes on answering. No focus event comes but
// where the focus moves.
TEST_F(ScreenReaderTest, AHeldCellIsTheSameObjectForTheGameAndHearsEachChangeAsItsNewText)
{
    const std::string c1 = "Θήκη 1", p1 = "Ταμπλό 1";
    // Has the reader find an object by its name in the tree and keep it under the key "as"; the
    // path returned tells which object it is. The held lambda below asks the kept object by that
    // key, without a new search by name.
    const auto hold = [&](const std::string& name, const std::string& as) {
        return Text(Ask({{"op", "hold"}, {"name", QString::fromStdString(name)}, {"as", QString::fromStdString(as)}})["path"]);
    };
    const auto held = [&](const std::string& name) { return Ask({{"op", "held"}, {"as", QString::fromStdString(name)}}); };
    const std::map<std::string, std::string> paths{{c1, hold(c1, c1)}, {p1, hold(p1, p1)}};
    std::map<std::string, std::vector<int>> extents;
    for (const auto& [name, path] : paths)
        extents[name] = Ints(held(name)["extents"]);
    // The scene is walked through the whole sequence before any key is sent, only to collect the
    // texts the cells should show at each stage.
    Scene scene = Scene::Opening();
    const std::string tile1 = CellDescription(scene, Side::Tray, 1), empty = CellDescription(scene, Side::Board, 1);
    scene.Select(Side::Tray, 1);
    const std::string selected = CellDescription(scene, Side::Tray, 1);
    scene.Move(Side::Tray, 1, Side::Board, 1);
    scene.turns[1] = 1;
    const std::string turned = CellDescription(scene, Side::Board, 1);
    // What each held cell should say at the moment. Steps overwrite only the cells they change, so
    // the others are checked to have kept their old text.
    std::map<std::string, std::string> shows{{c1, tile1}, {p1, empty}};
    Events();
    const struct {
        unsigned long key;
        const char* what;
        const char* focusTo; // where the focus moves, or null
        std::vector<std::pair<std::string, std::string>> changes;
    } steps[] = {
        {XK_Return, "select c1", nullptr, {{c1, selected}}},
        {XK_Tab, "to p1: the focus moves, nothing changes", "Ταμπλό 1", {}},
        {XK_Return, "move c1 to p1", nullptr, {{p1, tile1}, {c1, empty}}},
        {XK_r, "turn p1", nullptr, {{p1, turned}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        game->X().Key(step.key);
        // Gathers all batches of the step, since what one poll has taken will not come with the
        // next.
        std::vector<Event> events;
        const auto heard = [&](const std::string& name, const std::string& text) {
            return std::any_of(events.begin(), events.end(), [&](const Event& e) {
                return e.type == "object:property-change:accessible-description" && e.name == name && e.text == text;
            });
        };
        const auto arrived = [&] {
            if (step.focusTo && !Saw(events, "object:state-changed:focused", step.focusTo, 1))
                return false;
            for (const auto& [name, text] : step.changes)
                if (!heard(name, text))
                    return false;
            return true;
        };
        // The result is not looked at: a timeout falls through to the check of arrived() below,
        // which then fails with the events listed.
        WaitUntil(
            [&] {
                const std::vector<Event> more = Events();
                events.insert(events.end(), more.begin(), more.end());
                return arrived();
            },
            Ms(10000));
        // Whatever else is on its way.
        const std::vector<Event> late = Events();
        events.insert(events.end(), late.begin(), late.end());
        EXPECT_TRUE(arrived()) << Dump(events);
        // Only gains count, so Tab may take the focus from c1 with a detail1 of 0. Where focusTo
        // is null, a gain on any object fails the step.
        for (const Event& e : events)
            if (e.type == "object:state-changed:focused" && e.detail1 == 1) {
                EXPECT_TRUE(step.focusTo && e.name == step.focusTo) << Dump(events);
            }
        for (const auto& [name, text] : step.changes)
            shows[name] = text;
        for (const auto& [name, path] : paths) {
            SCOPED_TRACE(name);
            const QJsonObject now = held(name);
            EXPECT_EQ(Text(now["path"]), path);
            EXPECT_EQ(Text(now["name"]), name);
            EXPECT_EQ(Text(now["description"]), shows[name]);
            EXPECT_EQ(Ints(now["extents"]), extents[name]);
            EXPECT_EQ(Strings(now["actions"]), (std::vector<std::string>{"Press", "Rotate"}));
            // Looks the cell up afresh and keeps the result under another key, so the object held
            // from the start is not replaced by the one it is compared with.
            EXPECT_EQ(hold(name, "found"), path) << "the tree holds another object";
        }
    }
    EXPECT_TRUE(Has(States(p1), "focused"));
    EXPECT_FALSE(Has(States(p1), "selected"));
}

TEST_F(ScreenReaderTest, TheHitTestFindsWhatAPressReaches)
{
    struct Probe {
        const char* where;
        Point at; // client coordinates
        const char* name;
        const char* role;
    };
    // The board's probes put cell edges at 16, 118, 220 and 322, 102 pixels apart, and neighbours
    // share the edge between them. The shared pixel belongs to the higher number: at (118, 118),
    // where p1, p2, p4 and p5 meet, p5 is found. The tray's cells stand apart, so a point between
    // two of them finds the panel. x = 333 lies past the board's last pixel and before the tray,
    // on the unnamed filler.
    const Probe probes[] = {
        {"inside p5", {169, 169}, "Ταμπλό 5", "push button"},
        {"p1|p2", {118, 67}, "Ταμπλό 2", "push button"},
        {"p1/p4", {67, 118}, "Ταμπλό 4", "push button"},
        {"p1+p2+p4+p5", {118, 118}, "Ταμπλό 5", "push button"},
        {"p5+p6+p8+p9", {220, 220}, "Ταμπλό 9", "push button"},
        {"p6/p9", {271, 220}, "Ταμπλό 9", "push button"},
        {"p8|p9", {220, 271}, "Ταμπλό 9", "push button"},
        {"the board's first pixel", {16, 16}, "Ταμπλό 1", "push button"},
        {"the board's last pixel", {322, 322}, "Ταμπλό 9", "push button"},
        {"inside c1", {403, 67}, "Θήκη 1", "push button"},
        {"c9's last pixel", {678, 342}, "Θήκη 9", "push button"},
        {"the tray's margin", {348, 60}, "Θήκη", "panel"},
        {"the gap between c1 and c2", {459, 60}, "Θήκη", "panel"},
        {"the window's background", {333, 200}, "", "filler"},
    };
    for (const Probe& probe : probes) {
        // The probes are relative to the client area but the hit test takes root coordinates, so
        // the window may stand anywhere on the screen.
        const Point at = game->ToRoot(probe.at);
        const QJsonObject hit = Ask({{"op", "at"}, {"x", at.x}, {"y", at.y}});
        EXPECT_EQ(Text(hit["name"]), probe.name) << probe.where;
        EXPECT_EQ(Text(hit["role"]), probe.role) << probe.where;
    }
}

TEST_F(ScreenReaderTest, TheHelpCommandAnswersWhileItsBoxIsUp)
{
    Scene scene = Scene::Opening();
    // Without the answer first, this call would wait for the box to close.
    Do("Βοήθεια", 0, "menu item");
    // The box has the same title as the game's window, which must therefore be left out of the
    // search.
    const std::optional<Window> box = game->X().WaitForWindow("Vorlo", Ms(5000), {game->MainWindow()});
    ASSERT_TRUE(box.has_value()) << "no help box";
    // A dialog that holds the game until it is closed, over a window that holds nothing.
    const auto statesOf = [&](const char* role) {
        // The frame and the dialog are both named "Vorlo", so the role has to tell them apart.
        return Strings(Ask({{"op", "states"}, {"name", "Vorlo"}, {"role", role}})["states"]);
    };
    EXPECT_TRUE(Has(statesOf("dialog"), "modal"));
    EXPECT_FALSE(Has(statesOf("frame"), "modal"));
    // The box holds back actions on the board as it holds back the mouse.
    Do("Θήκη 1", 1);
    Do("OK", 0, "push button");
    // The box must be gone before the main window is given the focus and the next action is sent.
    ASSERT_TRUE(game->X().WaitForUnmap(*box));
    game->X().Focus(game->MainWindow());
    Do("Θήκη 2", 1);
    // The expected scene has c2's turn alone. Had the turn of c1 been done, or been put off until
    // the box closed, the picture would not match.
    scene.turns[2] = 1;
    EXPECT_TRUE(game->WaitForScene(scene)) << "only the turn after the box closed";
}

} // namespace
} // namespace e2e
