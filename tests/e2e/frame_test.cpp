// SPDX-License-Identifier: MIT
// Under the real window manager VORLO_E2E_WM names: the window's place and
// size with its frame, the help box's place, width and offered actions, and closing.
#include "GameScreen.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace e2e {
namespace {

GameScreen::Options UnderTheManager(int width = 1280, int height = 1024)
{
    GameScreen::Options options;
    options.session.windowManager = WindowManagerFromEnvironment();
    options.session.width = width;
    options.session.height = height;
    return options;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Openbox and KWin offer minimising on every dialog, whatever the dialog asks for.
bool MinimisesEveryDialog(WindowManager manager)
{
    return manager == WindowManager::Openbox || manager == WindowManager::OpenboxTallTitle ||
           manager == WindowManager::KWin;
}

// Fluxbox and KWin set a frame's extents only once they have put the frame
// around the window, not when asked beforehand.
bool TellsTheFrameBeforeShowing(WindowManager manager)
{
    return manager != WindowManager::Fluxbox && manager != WindowManager::KWin;
}

std::string Describe(Box b)
{
    std::ostringstream out;
    out << b.width << " x " << b.height << " at (" << b.x << ", " << b.y << ")";
    return out.str();
}

// Waits until the window has its frame and the size the game gives it for
// that frame: the stored outer size, grown where the frame and the menu bar
// leave the content too little room. Some managers tell the frame only once
// the window shows, so the game's fit to it reaches the screen a little later.
::testing::AssertionResult Fitted(GameScreen& game)
{
    Box outer, inner;
    Point fit;
    const bool fitted = WaitUntil([&] {
        outer = game.X().OuterGeometry(game.MainWindow());
        inner = game.X().ClientGeometry(game.MainWindow());
        // What the frame and the menu bar take; the content needs the rest.
        const Point chrome{outer.width - inner.width + game.Origin().x - inner.x,
                           outer.height - inner.height + game.Origin().y - inner.y};
        fit = {std::max(708, chrome.x + ClientSize.x), std::max(417, chrome.y + ClientSize.y)};
        return outer != inner && outer.width == fit.x && outer.height == fit.y;
    });
    if (fitted)
        return ::testing::AssertionSuccess();
    if (outer == inner)
        return ::testing::AssertionFailure() << "no frame around the window";
    return ::testing::AssertionFailure() << Describe(outer) << ", not " << fit.x << " x " << fit.y;
}

TEST(Frame, StoredPlaceAndSizeUnlessTheContentWouldNotFit)
{
    GameScreen game(UnderTheManager());
    EXPECT_TRUE(Fitted(game));
    const Box outer = game.X().OuterGeometry(game.MainWindow());
    const Box inner = game.X().ClientGeometry(game.MainWindow());
    EXPECT_EQ(outer.Origin(), (Point{51, 75}));
    EXPECT_GE(inner.x + inner.width, game.Origin().x + ClientSize.x);
    EXPECT_GE(inner.y + inner.height, game.Origin().y + ClientSize.y);
    EXPECT_TRUE(game.WaitForScene(Scene::Opening()));
}

// Where the content lies in the window, by the tray's corner, once it shows
// the opening position whole there.
::testing::AssertionResult ContentAt(GameScreen& game, Point expected)
{
    Box inner;
    std::optional<Point> at;
    const bool whole = WaitUntil([&] {
        inner = game.X().ClientGeometry(game.MainWindow());
        at = FindClientOrigin(game.X().Grab(inner));
        return at && *at == expected &&
               SameBoardAndTray(game.X().Grab({inner.x + at->x, inner.y + at->y, ClientSize.x, ClientSize.y}),
                                Render(Scene::Opening()));
    });
    if (whole)
        return ::testing::AssertionSuccess();
    if (!at)
        return ::testing::AssertionFailure() << "no content in the window " << Describe(inner);
    return ::testing::AssertionFailure() << "content at (" << at->x << ", " << at->y << ") in the window "
                                         << Describe(inner) << ", not at (" << expected.x << ", " << expected.y << ")";
}

TEST(Frame, MaximisedItStaysSoAndRestoredItTakesBackItsPlaceAndSize)
{
    GameScreen game(UnderTheManager());
    // Read before the fit has come, the size to restore would be one the fit then replaces.
    ASSERT_TRUE(Fitted(game));
    const Window window = game.MainWindow();
    const Box outer = game.X().OuterGeometry(window);
    const Box inner = game.X().ClientGeometry(window);
    const Point content = game.Origin() - inner.Origin();

    game.X().RequestMaximise(window, true);
    ASSERT_TRUE(WaitUntil([&] {
        const Box now = game.X().ClientGeometry(window);
        return game.X().Maximised(window) && now.width > inner.width && now.height > inner.height;
    })) << "not maximised: " << Describe(game.X().OuterGeometry(window));
    // Time for the window to be given another size again, were it to be.
    std::this_thread::sleep_for(Ms(500));
    const Box maximised = game.X().OuterGeometry(window);
    EXPECT_TRUE(game.X().Maximised(window)) << Describe(maximised);
    EXPECT_GT(maximised.width, outer.width);
    EXPECT_GT(maximised.height, outer.height);
    EXPECT_TRUE(ContentAt(game, content));

    game.X().RequestMaximise(window, false);
    EXPECT_TRUE(WaitUntil([&] { return !game.X().Maximised(window) && game.X().OuterGeometry(window) == outer; }))
        << "restored to " << Describe(game.X().OuterGeometry(window)) << ", not " << Describe(outer);
    EXPECT_TRUE(ContentAt(game, content));
}

TEST(Frame, ResizedLargerOrSmallerTheContentStaysWhereItIs)
{
    GameScreen game(UnderTheManager());
    // A fit still on its way would land after the asked size.
    ASSERT_TRUE(Fitted(game));
    const Window window = game.MainWindow();
    const Box inner = game.X().ClientGeometry(window);
    const Point content = game.Origin() - inner.Origin();
    // Smaller still shows the tray's corner and the opening position's cells.
    const Point sizes[] = {{inner.width + 200, inner.height + 150}, {content.x + 600, content.y + 300}};
    for (const Point size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        game.X().RequestResize(window, size.x, size.y);
        auto given = [&] {
            const Box now = game.X().ClientGeometry(window);
            return now.width == size.x && now.height == size.y;
        };
        ASSERT_TRUE(WaitUntil(given)) << Describe(game.X().ClientGeometry(window));
        // Time for the window to be given another size again, were it to be.
        std::this_thread::sleep_for(Ms(500));
        EXPECT_TRUE(given()) << Describe(game.X().ClientGeometry(window));
        // Once painted again where the resize cleared it.
        std::optional<Point> at;
        EXPECT_TRUE(WaitUntil([&] {
            at = FindClientOrigin(game.X().Grab(game.X().ClientGeometry(window)));
            return at == content;
        })) << (at ? "content at (" + std::to_string(at->x) + ", " + std::to_string(at->y) + ")" : "no content");
    }
}

TEST(HelpBox, CentredWithItsFrameFromTheMomentItShows)
{
    GameScreen game(UnderTheManager());
    game.X().WatchFrames();
    const Window box = game.OpenHelp();
    ASSERT_NE(box, 0u);
    // Centred, and still so a moment later, should a late move come.
    auto centred = [&] {
        const Box at = game.X().OuterGeometry(box);
        return std::abs(2 * at.x + at.width - 1280) <= 2 && std::abs(2 * at.y + at.height - 1024) <= 2;
    };
    if (WaitUntil(centred))
        std::this_thread::sleep_for(Ms(500));
    const Box frame = game.X().OuterGeometry(box);
    EXPECT_NE(frame, game.X().ClientGeometry(box)) << "no frame around the box";
    // The centre to within one pixel, in doubled coordinates.
    EXPECT_NEAR(2 * frame.x + frame.width, 1280, 2) << Describe(frame);
    EXPECT_NEAR(2 * frame.y + frame.height, 1024, 2) << Describe(frame);

    const Window holder = game.X().FrameOf(box);
    const Box held = game.X().ClientGeometry(holder);
    // Where the manager tells the frame only once the box shows, the box shows
    // first where the main window's frame would put it, and then moves.
    const int slack = TellsTheFrameBeforeShowing(game.X().Manager()) ? 0 : 2;
    bool mapped = false;
    std::vector<std::string> elsewhere;
    for (const FrameEvent& event : game.X().FrameEvents()) {
        if (event.window != holder)
            continue;
        mapped = mapped || event.kind == FrameEvent::Map;
        // A frame not yet grown around the box shows nothing of it.
        if (!mapped || event.at.width < held.width || event.at.height < held.height)
            continue;
        if (event.at.width != held.width || event.at.height != held.height || std::abs(event.at.x - held.x) > slack ||
            std::abs(event.at.y - held.y) > slack)
            elsewhere.push_back(Describe(event.at));
    }
    EXPECT_TRUE(mapped);
    EXPECT_TRUE(elsewhere.empty()) << "shown at " << ::testing::PrintToString(elsewhere) << " before "
                                   << Describe(held);
}

// The text's lines in the box: rows of dark pixels that start at the left margin.
std::vector<Box> TextLines(const Image& inside)
{
    std::vector<Box> lines;
    std::optional<Box> line;
    for (int y = 0; y < inside.Height(); ++y) {
        int left = inside.Width(), right = -1;
        for (int x = 0; x < inside.Width(); ++x) {
            const std::uint32_t p = inside.At(x, y);
            if (((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3 < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        const bool text = right >= 0 && left < 30;
        if (text && line) {
            line->x = std::min(line->x, left);
            line->width = std::max(line->x + line->width, right + 1) - line->x;
            line->height = y + 1 - line->y;
        } else if (text) {
            line = Box{left, y, right + 1 - left, 1};
        } else if (line) {
            lines.push_back(*line);
            line.reset();
        }
    }
    return lines;
}

TEST(HelpBox, LinesAsWideAsTheTextNeedsUpToHalfTheScreen)
{
    const struct {
        int width, height;
        std::size_t lines;
    } screens[] = {{1280, 1024, 3}, {640, 480, 6}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::to_string(screen.width) + " x " + std::to_string(screen.height));
        GameScreen game(UnderTheManager(screen.width, screen.height));
        const Window box = game.OpenHelp();
        ASSERT_NE(box, 0u);
        Image inside;
        std::vector<Box> lines;
        // Until the box has painted its text.
        WaitUntil([&] {
            const Box at = game.X().ClientGeometry(box);
            inside = game.X().Grab(at);
            lines = TextLines(inside);
            return lines.size() == screen.lines;
        });
        EXPECT_EQ(lines.size(), screen.lines) << SaveArtifact(inside, "box");
        int widest = 0;
        for (const Box& line : lines)
            widest = std::max(widest, line.width);
        EXPECT_LE(widest, screen.width / 2);
        // Wrapped between words, a line falls short of the room by less than a word.
        EXPECT_GT(widest, screen.width / 2 - 100);
    }
}

TEST(HelpBox, OffersMovingAndClosingOnly)
{
    GameScreen game(UnderTheManager());
    const Window box = game.OpenHelp();
    ASSERT_NE(box, 0u);
    std::vector<std::string> actions;
    ASSERT_TRUE(WaitUntil([&] {
        actions = game.X().AllowedActions(box);
        return !actions.empty();
    }));
    SCOPED_TRACE(::testing::PrintToString(actions));
    EXPECT_TRUE(Has(actions, "_NET_WM_ACTION_MOVE"));
    EXPECT_TRUE(Has(actions, "_NET_WM_ACTION_CLOSE"));
    for (const char* never : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(Has(actions, never)) << never;
    if (!MinimisesEveryDialog(game.X().Manager())) {
        EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MINIMIZE"));
        return;
    }
    // Where minimising is offered anyway, it takes the main window along: no
    // blocked window is left in sight without its box. (The box's own
    // activation, should it come late, may bring both back; that is fine too.)
    ASSERT_TRUE(game.X().WaitForFocus(box));
    game.X().RequestMinimise(box);
    int alone = 0;
    bool both = false;
    const auto end = std::chrono::steady_clock::now() + Ms(2000);
    while (std::chrono::steady_clock::now() < end && alone < 3) {
        const bool boxHidden = game.X().Minimised(box), mainHidden = game.X().Minimised(game.MainWindow());
        both = both || (boxHidden && mainHidden);
        // Two property changes apart, the window manager may be seen between them once.
        alone = boxHidden && !mainHidden ? alone + 1 : 0;
        std::this_thread::sleep_for(Ms(20));
    }
    EXPECT_LT(alone, 3) << "the box was minimised and the main window left shown";
    EXPECT_TRUE(both || !game.X().Minimised(box));
}

TEST(Close, AltF4EndsTheGame)
{
    GameScreen game(UnderTheManager());
    ASSERT_TRUE(game.X().WaitForFocus(game.MainWindow()));
    game.X().Key(XK_F4, Alt);
    EXPECT_EQ(game.Process().WaitForExit(), 0);
}

TEST(Close, ThroughTheWindowManagerEndsTheGame)
{
    GameScreen game(UnderTheManager());
    game.X().RequestCloseThroughManager(game.MainWindow());
    EXPECT_EQ(game.Process().WaitForExit(), 0);
}

TEST(Close, AltF4OnTheHelpBoxIsOkAndClosingTheWindowWithTheBoxOpenEndsTheGame)
{
    GameScreen game(UnderTheManager());
    Window box = game.OpenHelp();
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(game.X().WaitForFocus(box));
    game.X().Key(XK_F4, Alt);
    ASSERT_TRUE(game.X().WaitForUnmap(box));
    EXPECT_FALSE(game.Process().WaitForExit(Ms(500)));
    EXPECT_TRUE(game.WaitForScene(Scene::Opening()));

    box = game.OpenHelp();
    ASSERT_NE(box, 0u);
    game.X().RequestCloseThroughManager(game.MainWindow());
    EXPECT_EQ(game.Process().WaitForExit(), 0);
}

} // namespace
} // namespace e2e
