// SPDX-License-Identifier: MIT
// The real window at whole, fractional and unusable screen scales, at every colour
// depth it can paint, and what it tells the desktop.
#include "GameScreen.h"
#include "TempDirectory.h"

#include "artwork/Icon.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

struct ScaleCase {
    const char* variable;
    const char* value;
    // The whole scale the window takes; 0 where the value is ignored with one line.
    int scale;
};

const ScaleCase ScaleCases[] = {
    {"QT_SCALE_FACTOR", "2", 2},
    {"QT_SCALE_FACTOR", "1.5", 2},
    {"QT_SCREEN_SCALE_FACTORS", "2", 2},
    {"QT_SCREEN_SCALE_FACTORS", "1.6;", 2},
    {"QT_SCALE_FACTOR", "0", 0},
    {"QT_SCALE_FACTOR", "nan", 0},
    {"QT_SCALE_FACTOR", "-9.3e18", 0},
    {"QT_SCALE_FACTOR", "-1", 0},
    {"QT_SCALE_FACTOR", "0.4", 0},
    {"QT_SCALE_FACTOR", "8.5", 0},
    {"QT_SCALE_FACTOR", "inf", 0},
    {"QT_SCALE_FACTOR", "1e300", 0},
    {"QT_SCALE_FACTOR", "two", 0},
    {"QT_SCREEN_SCALE_FACTORS", "1e9", 0},
    {"QT_SCREEN_SCALE_FACTORS", "1e18", 0},
    {"QT_SCREEN_SCALE_FACTORS", "2;0", 0},
    {"QT_SCREEN_SCALE_FACTORS", "screen=-1", 0},
};

std::string Describe(const ScaleCase& c) { return std::string(c.variable) + "=" + c.value; }

// Every picture pixel of every cell must be one solid 2 x 2 block of the
// picture's colour: the comparison is with the 1:1 pictures blown up exactly.
void ExpectCrispAtTwo(const ScaleCase& c)
{
    GameScreen::Options options;
    options.environment = {Describe(c)};
    options.scale = 2;
    // The doubled window, at its doubled place, must fit on the screen.
    options.session.width = 1600;
    options.session.height = 1200;
    GameScreen game(options);
    Scene scene = Scene::Opening();
    EXPECT_TRUE(game.WaitForScene(scene)) << SaveArtifact(game.GrabClient(), "opening");
    const Box outer = game.X().OuterGeometry(game.MainWindow());
    EXPECT_GE(outer.width, 2 * ClientSize.x);
    EXPECT_GE(outer.height, 2 * ClientSize.y);

    // Tiles side by side on the board meet on the shared pixel column and row.
    game.Click(Side::Tray, 5);
    game.Click(Side::Board, 5);
    scene.Move(Side::Tray, 5, Side::Board, 5);
    game.Click(Side::Tray, 6);
    game.Click(Side::Board, 6);
    scene.Move(Side::Tray, 6, Side::Board, 6);
    game.Click(Side::Tray, 8);
    game.Click(Side::Board, 8);
    scene.Move(Side::Tray, 8, Side::Board, 8);
    game.Click(Side::Tray, 1);
    scene.Select(Side::Tray, 1);
    EXPECT_TRUE(game.WaitForScene(scene)) << SaveArtifact(game.GrabClient(), "played");
}

TEST(Screen, ScalesRoundToWholeOnesAndEveryPicturePixelIsASolidBlock)
{
    for (const ScaleCase& c : ScaleCases)
        if (c.scale == 2) {
            SCOPED_TRACE(Describe(c));
            ExpectCrispAtTwo(c);
        }
}

// At a whole scale each client pixel is a block of device pixels, and a press
// anywhere in a cell's block reaches that cell; one device pixel beside it
// reaches its neighbour. The pointer's shape follows the same blocks.
TEST(Screen, AtScaleTwoEveryDevicePixelOfACellAndNoOtherReachesIt)
{
    GameScreen::Options options;
    options.environment = {"QT_SCALE_FACTOR=2"};
    options.scale = 2;
    options.session.width = 1600;
    options.session.height = 1200;
    GameScreen game(options);
    Scene scene = Scene::Opening();
    ASSERT_TRUE(game.WaitForScene(scene));
    int k = 1;
    while (scene.tray[static_cast<std::size_t>(k)] == 0)
        ++k;
    const Box cell = CellBox(Side::Tray, k);
    const Point first = game.ToRoot({cell.x, cell.y}), last = game.ToRoot({cell.x + cell.width, cell.y + cell.height});
    const int midX = first.x + cell.width, midY = first.y + cell.height;
    struct Edge {
        const char* name;
        Point at;
        bool inside;
    };
    const Edge edges[] = {
        {"first column", {first.x, midY}, true},     {"last column", {last.x - 1, midY}, true},
        {"first row", {midX, first.y}, true},        {"last row", {midX, last.y - 1}, true},
        {"column before", {first.x - 1, midY}, false}, {"column after", {last.x, midY}, false},
        {"row above", {midX, first.y - 1}, false},   {"row below", {midX, last.y}, false},
    };
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        game.X().MoveTo(game.Background());
        ASSERT_TRUE(game.X().WaitForCursor(game.Arrow()));
        game.X().MoveTo(edge.at);
        EXPECT_TRUE(game.X().WaitForCursor(edge.inside ? game.Hand() : game.Arrow(), Ms(2000)));
        game.X().Click(edge.at);
        if (edge.inside) {
            scene.Select(Side::Tray, k);
            EXPECT_TRUE(game.WaitForScene(scene));
            game.Click(Side::Tray, k);
            scene.Deselect();
        } else {
            std::this_thread::sleep_for(Ms(300));
        }
        EXPECT_TRUE(game.WaitForScene(scene));
    }
    // The board's last device column lies outside every control as Qt rounds it.
    const Box p3 = CellBox(Side::Board, 3);
    game.Click(Side::Tray, k);
    game.X().Click(game.ToRoot({p3.x + p3.width, p3.y + p3.height / 2}) - Point{1, 0});
    scene.Move(Side::Tray, k, Side::Board, 3);
    EXPECT_TRUE(game.WaitForScene(scene));
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An X screen of 144 dpi gives the whole scale 2, whatever rounding is asked
// for from outside, and that costs no line on stderr.
TEST(Screen, AnXScreenOf144DpiGivesTheWholeScaleTwoAndAPolicyFromOutsideNoLine)
{
    TempDirectory runtime("vorlo-runtime");
    const std::string stderrFile = VORLO_DESKTOP_OUTPUT_DIR "/dpi_scale.stderr";
    XSession::Options screen;
    screen.width = 1600;
    screen.height = 1200;
    XSession x(screen);
    Display* display = x.Connection();
    const std::string resources = "Xft.dpi:\t144\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(display, False);
    for (const char* policy : {"PassThrough", "RoundPreferFloor", "Floor"}) {
        SCOPED_TRACE(policy);
        std::filesystem::remove(stderrFile);
        Program game(x, VORLO_GAME_WITH_STDERR,
                     {"VORLO_STDERR=" + stderrFile, "XDG_RUNTIME_DIR=" + runtime.Path(),
                      std::string("QT_SCALE_FACTOR_ROUNDING_POLICY=") + policy});
        const std::optional<Window> window = x.WaitForWindow("Vorlo", Ms(20000));
        ASSERT_TRUE(window);
        // Each client pixel of the board and the tray one solid 2 x 2 block of the picture's colour.
        const Image expected = Render(Scene::Opening());
        Image shot;
        const bool crisp = WaitUntil([&] {
            shot = x.Grab(x.OuterGeometry(*window));
            const std::optional<Point> origin = FindClientOrigin(shot, 2);
            if (!origin || origin->x + 2 * ClientSize.x > shot.Width() || origin->y + 2 * ClientSize.y > shot.Height())
                return false;
            for (const Box area : {BoardArea, TrayArea})
                for (int y = 2 * area.y; y < 2 * (area.y + area.height); ++y)
                    for (int x = 2 * area.x; x < 2 * (area.x + area.width); ++x)
                        if (shot.At(origin->x + x, origin->y + y) != expected.At(x / 2, y / 2))
                            return false;
            return true;
        });
        EXPECT_TRUE(crisp) << SaveArtifact(shot, std::string("dpi144_") + policy);
        EXPECT_EQ(Contents(stderrFile), "");
    }
}

// A game whose stderr goes to `file`, fresh for each start.
GameScreen::Options WithStderr(const std::string& file, const TempDirectory& runtime,
                               std::vector<std::string> environment)
{
    std::filesystem::remove(file);
    GameScreen::Options options;
    options.program = VORLO_GAME_WITH_STDERR;
    environment.push_back("VORLO_STDERR=" + file);
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.Path());
    options.environment = std::move(environment);
    return options;
}

TEST(Screen, UnusableScaleIsIgnoredWithOneLineAndTheGameStartsAtScaleOne)
{
    // A private runtime directory, so that stderr holds the game's lines alone.
    TempDirectory runtime("vorlo-runtime");
    const std::string stderrFile = VORLO_DESKTOP_OUTPUT_DIR "/unusable_scale.stderr";
    for (const ScaleCase& c : ScaleCases) {
        if (c.scale != 0)
            continue;
        SCOPED_TRACE(Describe(c));
        GameScreen::Options options = WithStderr(stderrFile, runtime, {Describe(c)});
        // Room for a window at a wrong scale to show itself wrong rather than cut off.
        options.session.width = 1600;
        options.session.height = 1200;
        GameScreen game(options);
        EXPECT_TRUE(game.WaitForScene(Scene::Opening())) << SaveArtifact(game.GrabClient(), "opening");
        const Box outer = game.X().OuterGeometry(game.MainWindow());
        EXPECT_LT(outer.width, 2 * ClientSize.x);
        EXPECT_LT(outer.height, 2 * ClientSize.y);
        EXPECT_EQ(Contents(stderrFile), "vorlo: ignoring " + std::string(c.variable) + "=\"" + c.value +
                            "\": a scale must be a whole number from 1 to 8; starting at scale 1\n");
    }
}

TEST(Screen, FactorsThatMultiplyBeyondEightKeepTheWholeOneAlone)
{
    // A private runtime directory, so that stderr holds the game's lines alone.
    TempDirectory runtime("vorlo-runtime");
    const std::string stderrFile = VORLO_DESKTOP_OUTPUT_DIR "/multiplied_scale.stderr";
    GameScreen::Options options = WithStderr(stderrFile, runtime, {"QT_SCALE_FACTOR=3", "QT_SCREEN_SCALE_FACTORS=3"});
    options.scale = 3;
    options.session.width = 2400;
    options.session.height = 1600;
    GameScreen game(options);
    EXPECT_TRUE(game.WaitForScene(Scene::Opening())) << SaveArtifact(game.GrabClient(), "opening");
    const Box outer = game.X().OuterGeometry(game.MainWindow());
    EXPECT_GE(outer.width, 3 * ClientSize.x);
    EXPECT_LT(outer.width, 4 * ClientSize.x);
    EXPECT_EQ(Contents(stderrFile), "vorlo: ignoring QT_SCREEN_SCALE_FACTORS=\"3\": with QT_SCALE_FACTOR=3 the scale would be 9, more "
                    "than 8\n");
}

// A bare terminal, a container or a service may start the game in the portable
// locale, under either of its names or with none set; an empty variable counts
// as unset. The window opens without a word on stderr, its Greek texts as in UTF-8.
TEST(Screen, StartsSilentlyAndAlikeInEveryLocale)
{
    TempDirectory runtime("vorlo-runtime");
    const std::string stderrFile = VORLO_DESKTOP_OUTPUT_DIR "/locale.stderr";
    const std::vector<std::string> locales[] = {
        {"LC_ALL=C.UTF-8"},
        {"LC_ALL=", "LC_CTYPE=", "LANG="},
        {"LC_ALL=C"},
        {"LC_ALL=", "LC_CTYPE=", "LANG=POSIX"},
        {"LC_ALL=", "LC_CTYPE=C", "LANG=C.UTF-8"},
    };
    Image inUtf8;
    for (const std::vector<std::string>& locale : locales) {
        SCOPED_TRACE(::testing::PrintToString(locale));
        GameScreen game(WithStderr(stderrFile, runtime, locale));
        EXPECT_TRUE(game.WaitForScene(Scene::Opening())) << SaveArtifact(game.GrabClient(), "locale");
        // The whole window, the menu's caption too.
        const Image window = game.GrabWindow();
        if (&locale == &locales[0])
            inUtf8 = window;
        else
            EXPECT_TRUE(window == inUtf8) << SaveArtifact(window, "locale") << " expected "
                                          << SaveArtifact(inUtf8, "locale.expected");
        EXPECT_EQ(Contents(stderrFile), "");
    }
}

// A channel of `bits` as the server keeps it and as a grab reads it back.
std::uint32_t AtPrecision(std::uint32_t channel, int bits)
{
    const std::uint32_t max = (1u << bits) - 1;
    const std::uint32_t kept = bits <= 8 ? channel >> (8 - bits) : (channel << (bits - 8)) | (channel >> (16 - bits));
    return kept * 255 / max;
}

Image AtDepth(const Image& picture, int depth)
{
    const int red = depth == 16 ? 5 : depth / 3, green = depth == 16 ? 6 : depth / 3, blue = depth / 3;
    Image out = picture;
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x) {
            const std::uint32_t p = out.At(x, y);
            out.Set(x, y, AtPrecision(p >> 16 & 0xFF, red) << 16 | AtPrecision(p >> 8 & 0xFF, green) << 8 |
                              AtPrecision(p & 0xFF, blue));
        }
    return out;
}

TEST(Screen, DepthsFromFifteenBitsShowTheOpeningAtTheirPrecision)
{
    const Image opening = Render(Scene::Opening());
    for (const int depth : {15, 16, 24, 30}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        XSession::Options deep;
        deep.depth = depth;
        XSession x(deep);
        Program game(x, DefaultProgram());
        const std::optional<Window> window = x.WaitForWindow("Vorlo", Ms(20000));
        ASSERT_TRUE(window);
        // No window manager: the client area lies at the window's left edge, below the menu bar.
        const Image expected = AtDepth(opening, depth);
        Image shot;
        const bool shown = WaitUntil([&] {
            const Box outer = x.OuterGeometry(*window);
            shot = x.Grab(outer);
            for (int bar = 0; bar + ClientSize.y <= shot.Height() && bar < 100; ++bar)
                if (SameBoardAndTray(shot.Crop({0, bar, ClientSize.x, ClientSize.y}), expected))
                    return true;
            return false;
        });
        EXPECT_TRUE(shown) << SaveArtifact(shot, "depth" + std::to_string(depth)) << " expected "
                           << SaveArtifact(expected, "depth" + std::to_string(depth) + ".expected");
        EXPECT_TRUE(game.Running());
    }
}

// The window's _NET_WM_ICON. Xlib hands 32-bit items over as longs: width,
// height, then the pixels, per size.
std::vector<unsigned long> WindowIcon(GameScreen& game)
{
    Display* display = game.X().Connection();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, game.MainWindow(), XInternAtom(display, "_NET_WM_ICON", False), 0, LONG_MAX / 4,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return {};
    const std::vector<unsigned long> words(reinterpret_cast<unsigned long*>(data),
                                           reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
    return words;
}

TEST(Screen, WindowCarriesTheIconAndTheDesktopEntryName)
{
    GameScreen game;
    Display* display = game.X().Connection();
    const std::vector<unsigned long> words = WindowIcon(game);
    TBitmap expected;
    DrawIcon(expected, 32);
    bool found = false;
    for (std::size_t i = 0; i + 2 <= words.size();) {
        const unsigned long w = words[i], h = words[i + 1];
        if (w == 32 && h == 32 && i + 2 + 32 * 32 <= words.size()) {
            found = true;
            int wrong = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    wrong += (words[i + 2 + y * 32 + x] & 0xFFFFFFFFu) != expected.Scanline(y)[x];
            EXPECT_EQ(wrong, 0);
        }
        i += 2 + w * h;
    }
    EXPECT_TRUE(found) << "no 32 x 32 icon among " << words.size() << " words";

    XClassHint hint{};
    ASSERT_NE(XGetClassHint(display, game.MainWindow(), &hint), 0);
    const std::string instance = hint.res_name ? hint.res_name : "", cls = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_EQ(instance, "vorlo");
    EXPECT_FALSE(cls.empty());
}

TEST(Screen, WindowIconHoldsTheWindowSizesEachAsDrawn)
{
    GameScreen game;
    const std::vector<unsigned long> words = WindowIcon(game);
    // The larger sizes come from the installed theme; the window carries the small ones, once each.
    std::vector<int> sizes;
    for (std::size_t i = 0; i + 2 <= words.size();) {
        const int w = static_cast<int>(words[i]), h = static_cast<int>(words[i + 1]);
        ASSERT_EQ(w, h);
        ASSERT_LE(i + 2 + static_cast<std::size_t>(w) * h, words.size());
        sizes.push_back(w);
        TBitmap expected;
        DrawIcon(expected, w);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += (words[i + 2 + static_cast<std::size_t>(y) * w + x] & 0xFFFFFFFFu) != expected.Scanline(y)[x];
        EXPECT_EQ(wrong, 0) << "size " << w;
        i += 2 + static_cast<std::size_t>(w) * h;
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, std::vector<int>(WindowIconSizes.begin(), WindowIconSizes.end()));
}

} // namespace
} // namespace e2e
