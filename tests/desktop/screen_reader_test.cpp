// SPDX-License-Identifier: MIT
// What the desktop's screen reader says about the game, heard from its speech output.
#include "GameScreen.h"
#include "Heard.h"
#include "OrcaSession.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;
using Heard = std::vector<std::string>;

constexpr Ms Timeout = Ms(20000);

// What the cells show, as the screen reader reads them.
const Scene Opening = Scene::Opening();
const std::string Empty = CellDescription(Opening, Side::Board, 1);
const std::string Selected = ", επιλεγμένο";
std::string Tile(int t) { return CellDescription(Opening, Side::Tray, t); }
// Tile 2 after a quarter turn clockwise.
const std::string Turned2 = [] {
    Scene turned = Opening;
    turned.RightPress(Side::Tray, 2);
    return CellDescription(turned, Side::Tray, 2);
}();

std::string Button(const std::string& name) { return name + " " + PushButtonRole(); }

// Whether an utterance says the text. Release 43 ends what it reads of an
// object with a full stop and a change it tells without; later releases end
// some of either with one and some without.
enum class Ending { Stop, Bare };
bool Says(const std::string& heard, const std::string& text, Ending ending = Ending::Stop)
{
    if (ReaderRelease() < 48)
        return heard == (ending == Ending::Stop ? text + "." : text);
    return heard == text || heard == text + ".";
}
bool Says(const Heard& heard, const Heard& texts)
{
    return heard.size() == texts.size() && std::equal(heard.begin(), heard.end(), texts.begin(),
                                                      [](const auto& h, const auto& t) { return Says(h, t); });
}
OrcaSession::Match Saying(const std::string& text, Ending ending = Ending::Stop)
{
    return [text, ending](const std::string& heard) { return Says(heard, text, ending); };
}
// The utterances less the keys' names that releases from 48 on echo as they are pressed.
Heard WithoutEcho(Heard heard, const std::vector<std::string>& keys)
{
    if (ReaderRelease() < 48)
        return heard;
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    std::erase_if(heard, [&](const std::string& u) {
        return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return lower(u) == lower(k); });
    });
    return heard;
}

// The window announced again as the box closes: by title and role, or from
// release 48 on by its title alone.
bool BackInWindow(const std::string& heard)
{
    return Says(heard, "Vorlo frame") || (ReaderRelease() >= 48 && Says(heard, "Vorlo"));
}
// The window announced as it opens: by title and role, or from release 51 on by its title alone.
std::string Window() { return ReaderRelease() >= 51 ? "Vorlo" : "Vorlo frame"; }

std::string Shown(const Heard& heard)
{
    std::string out = "[";
    for (const std::string& u : heard)
        out += "\"" + u + "\" ";
    return out + "]";
}

class ScreenReader : public ::testing::Test {
protected:
    void Start(OrcaSession::Options options = {})
    {
        session_ = std::make_unique<OrcaSession>(options);
        session_->TakeSpeech();
    }
    OrcaSession& S() { return *session_; }

    // Utterances up to the first that matches, or the failure with what was logged and heard.
    Heard Until(const OrcaSession::Match& match, const std::string& what)
    {
        auto heard = S().WaitForSpeech(match, Timeout);
        if (!heard) {
            ADD_FAILURE() << "nothing spoken matched " << what << "\n" << S().Diagnosis();
            return {};
        }
        return *heard;
    }
    Heard Until(const std::string& text, Ending ending = Ending::Stop)
    {
        return Until(Saying(text, ending), "\"" + text + "\"");
    }

    void LaunchGame()
    {
        S().Launch(DefaultProgram());
        Until(Window());
    }

    // The cell read as a newly focused button: its name and role, then what it shows.
    void HeardCell(const std::string& name, const std::string& description)
    {
        const Heard heard = Until(description);
        ASSERT_GE(heard.size(), 2u) << Shown(heard);
        EXPECT_TRUE(Says(heard[heard.size() - 2], Button(name))) << Shown(heard);
    }

    // What the focused cell now shows, read as a change of the cell that has
    // the focus: no cell is announced as newly focused.
    void HeardChange(const std::string& description)
    {
        const Heard heard = Until(description, Ending::Bare);
        const std::string role = " " + PushButtonRole();
        for (std::string u : heard) {
            if (u.ends_with('.'))
                u.pop_back();
            EXPECT_FALSE(u.ends_with(role)) << Shown(heard);
        }
    }

    std::unique_ptr<OrcaSession> session_;
};

TEST_F(ScreenReader, WindowIsAnnouncedByTitleAndRole)
{
    Start();
    S().Launch(DefaultProgram());
    const Heard heard = Until(Window());
    EXPECT_TRUE(Says(heard, Heard{Window()})) << Shown(heard);
}

TEST_F(ScreenReader, HelpBoxIsReadWholeThenItsButtonAndClosingReturnsToTheWindow)
{
    Start();
    LaunchGame();
    // At once, without waiting for the focused cell to be read: a key leaves
    // the screen reader's idea of the active window alone, so the box is
    // presented as it comes up. Under heavy load the screen reader now and
    // then takes in the box's activation late and then reads only its
    // button; that race is its own, so the box is opened again, a few times
    // at most, and must be read whole once.
    const auto whole = [](const Heard& heard) {
        return heard.size() == 2 && Says(heard[0], "Vorlo dialog " + std::string(ExpectedHelp), Ending::Bare) &&
               Says(heard[1], Button("OK"));
    };
    std::vector<Heard> tries;
    for (int i = 0; i < 3; ++i) {
        S().X().Key(XK_F1);
        const Heard heard = WithoutEcho(Until(Button("OK")), {"F1"});
        tries.push_back(Heard(heard.end() - std::min<std::ptrdiff_t>(2, std::ssize(heard)), heard.end()));
        if (whole(tries.back()))
            break;
        S().X().Key(XK_Escape);
        Until(BackInWindow, "the window");
    }
    ASSERT_TRUE(whole(tries.back())) << tries.size() << " tries; the last heard " << Shown(tries.back());
    S().X().Key(XK_Return);
    Until(BackInWindow, "the window");
}

TEST_F(ScreenReader, AShortGameByKeysIsToldStepByStepWithoutAsking)
{
    Start();
    LaunchGame();
    HeardCell("Θήκη 1", Tile(1));
    // Select c2, move it to p2, turn it, select and deselect it there. A key
    // that moves the focus reads the cell it reaches; one that changes the
    // focused cell (no name here) reads what that cell now shows.
    struct Step {
        unsigned long key;
        std::string name, description;
    };
    const Step steps[] = {
        {XK_Right, "Θήκη 2", Tile(2)},  {XK_Return, "", Tile(2) + Selected}, {XK_Tab, "Ταμπλό 2", Empty},
        {XK_space, "", Tile(2)},        {XK_r, "", Turned2},                    {XK_Return, "", Turned2 + Selected},
        {XK_space, "", Turned2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("key " + std::to_string(step.key) + ", " + step.name + " " + step.description);
        S().X().Key(step.key);
        if (!step.name.empty())
            HeardCell(step.name, step.description);
        else
            HeardChange(step.description);
    }
}

// One line of mouse review's log: the point it looked at, in the screen's
// coordinates on older releases and in the window's on newer, and what it found there.
struct Reviewed {
    Point at;
    std::string object;
};

// "MOUSE REVIEW: Object at (X, Y) is OBJECT", or "... Object in WINDOW at (X, Y) is OBJECT".
std::optional<Reviewed> ReviewedIn(const std::string& line)
{
    const auto start = line.find("MOUSE REVIEW: Object ");
    const auto at = line.find(" at (", start == std::string::npos ? line.size() : start);
    const auto close = line.find(')', at == std::string::npos ? line.size() : at);
    if (close == std::string::npos || line.compare(close, 5, ") is ") != 0)
        return std::nullopt;
    std::string point = line.substr(at + 5, close - at - 5);
    std::erase(point, ' ');
    Reviewed out;
    char comma = 0;
    std::istringstream numbers(point);
    if (!(numbers >> out.at.x >> comma >> out.at.y) || comma != ',' || !numbers.eof())
        return std::nullopt;
    out.object = line.substr(close + 5);
    return out;
}

TEST_F(ScreenReader, TheCellUnderThePointerIsReadByNameAndPictureNeverABackdrop)
{
    OrcaSession::Options options;
    options.mouseReview = true;
    options.presentToolTips = true;
    Start(options);
    LaunchGame();
    Until(Tile(1));
    const auto window = S().X().WaitForWindow("Vorlo", Timeout);
    ASSERT_TRUE(window);
    // Where the board's and tray's client points lie, from the pixels; newer
    // releases log a point relative to the window, its frame or not.
    const auto origin = FindClientOrigin(S().X().Grab({0, 0, 1280, 1024}));
    ASSERT_TRUE(origin) << "the tray is nowhere on the screen";
    const Point windowAt[] = {S().X().ClientGeometry(*window).Origin(), S().X().OuterGeometry(*window).Origin()};
    // Client points; where board cells share a row or column of pixels the
    // one on top is what a press reaches. An empty name is the tray's
    // backdrop, where older releases find nothing and newer ones the tray's
    // panel; neither reads anything there.
    struct Probe {
        const char* where;
        Point at;
        std::string name, description;
    };
    const Probe probes[] = {
        {"inside p5", {169, 169}, "Ταμπλό 5", Empty},
        {"p1|p2", {118, 67}, "Ταμπλό 2", Empty},
        {"the tray's margin", {348, 60}, "", ""},
        {"inside c1", {403, 67}, "Θήκη 1", Tile(1)},
        {"p1+p2+p4+p5", {118, 118}, "Ταμπλό 5", Empty},
        {"p1/p4", {67, 118}, "Ταμπλό 4", Empty},
        {"the gap between c1 and c2", {459, 60}, "", ""},
        {"inside c3", {627, 67}, "Θήκη 3", Tile(3)},
        {"the board's last pixel", {322, 322}, "Ταμπλό 9", Empty},
    };
    const auto review = [&](const Probe& probe) {
        SCOPED_TRACE(probe.where);
        const Point at = *origin + probe.at;
        // Older releases show an object as [ROLE | NAME], newer as [ROLE: 'NAME'].
        const std::vector<std::string> objects =
            probe.name.empty() ? std::vector<std::string>{"None", "[panel | Θήκη]", "[panel: 'Θήκη']"}
                               : std::vector<std::string>{"[" + PushButtonRole() + " | " + probe.name + "]",
                                                          "[" + PushButtonRole() + ": '" + probe.name + "']"};
        S().X().MoveTo(at);
        const auto found = S().WaitForLog(
            [&](const std::string& line) {
                const auto r = ReviewedIn(line);
                return r && std::find(objects.begin(), objects.end(), r->object) != objects.end() &&
                       (r->at == at || r->at == at - windowAt[0] || r->at == at - windowAt[1]);
            },
            Timeout);
        if (!found) {
            std::string reviewed;
            for (const std::string& line : S().Log())
                if (ReviewedIn(line))
                    reviewed += line + "\n";
            FAIL() << "mouse review never found " << objects.back() << " at " << at.x << "," << at.y << "\n"
                   << S().Diagnosis() << "--- what mouse review found ---\n" << reviewed;
        }
        if (probe.name.empty())
            return;
        const Heard heard = Until(probe.description);
        ASSERT_GE(heard.size(), 2u) << Shown(heard);
        EXPECT_TRUE(Says(heard[heard.size() - 2], Button(probe.name))) << Shown(heard);
    };
    for (const Probe& probe : probes) {
        review(probe);
        if (HasFatalFailure())
            return;
    }
    // c1 just marked reads as marked. From release 48 on the reader keeps what
    // it read of an object for two seconds, so it reads the new text once it
    // has let its copy go.
    S().X().Key(XK_Return);
    Until(Tile(1) + Selected, Ending::Bare);
    S().TakeLog();
    const auto letsGo = [](const std::string& line) {
        return line.find("GENERATOR: Clearing cache.") != std::string::npos ||
               line.find("Invalidating caches Generator.description") != std::string::npos;
    };
    if (ReaderRelease() >= 48) {
        ASSERT_TRUE(S().WaitForLog(letsGo, Timeout)) << S().Diagnosis();
    }
    review({"c1 just marked", {420, 80}, "Θήκη 1", Tile(1) + Selected});
}

std::string ProgramOf(pid_t pid)
{
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string first;
    std::getline(cmdline, first, '\0');
    return first.substr(first.rfind('/') + 1);
}

bool Alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(ScreenReaderSessions, TwoAtOnceEachHearTheirOwnGameAndLeaveNoProcess)
{
    // The stock screen reader will not start beside another of the same user,
    // and a daemon that escapes teardown would outlive the test.
    std::vector<pid_t> started;
    {
        OrcaSession first, second;
        EXPECT_NE(first.DisplayName(), second.DisplayName());
        for (OrcaSession* s : {&first, &second}) {
            s->TakeSpeech();
            s->Launch(DefaultProgram());
        }
        for (OrcaSession* s : {&first, &second}) {
            SCOPED_TRACE(s->DisplayName());
            const auto heard = s->WaitForSpeech(Saying(Window()), Timeout);
            ASSERT_TRUE(heard) << s->Diagnosis();
            EXPECT_TRUE(Says(*heard, Heard{Window()})) << Shown(*heard);
            const std::vector<pid_t> ours = s->Processes();
            std::vector<std::string> names;
            for (pid_t pid : ours)
                names.push_back(ProgramOf(pid));
            std::string all;
            for (const std::string& n : names)
                all += n + " ";
            // The session bus and the accessibility bus each have a daemon.
            EXPECT_EQ(std::count(names.begin(), names.end(), "dbus-daemon"), 2) << all;
            for (const char* needed : {"Xvfb", "openbox", "at-spi-bus-launcher", "at-spi2-registryd",
                                       "speech-dispatcher", "sd_generic", "vorlo"})
                EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed << " in " << all;
            started.insert(started.end(), ours.begin(), ours.end());
        }
    }
    std::string alive;
    for (pid_t pid : started)
        if (Alive(pid))
            alive += ProgramOf(pid) + " ";
    EXPECT_EQ(alive, "") << "still running";
}

} // namespace
