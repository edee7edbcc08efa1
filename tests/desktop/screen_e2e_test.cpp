// SPDX-License-Identifier: MIT
// The real window at whole and fractional screen scales, and what it tells the desktop.
#include "GameScreen.h"

#include "artwork/Icon.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace e2e {
namespace {

GameScreen::Options ScaledGame(const std::string& factor)
{
    GameScreen::Options options;
    options.environment = {"QT_SCALE_FACTOR=" + factor};
    options.scale = 2;
    // The doubled window, at its doubled place, must fit on the screen.
    options.session.width = 1600;
    options.session.height = 1200;
    return options;
}

// Every picture pixel of every cell must be one solid 2 x 2 block of the
// picture's colour: the comparison is with the 1:1 pictures blown up exactly.
void ExpectCrispAtTwo(const std::string& factor)
{
    GameScreen game(ScaledGame(factor));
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

TEST(Screen, AtScaleTwoEveryPicturePixelIsATwoByTwoBlock) { ExpectCrispAtTwo("2"); }

TEST(Screen, FractionalScaleRoundsToAWholeOne) { ExpectCrispAtTwo("1.5"); }

TEST(Screen, WindowCarriesTheIconAndTheDesktopEntryName)
{
    GameScreen game;
    Display* display = game.X().Connection();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, game.MainWindow(), XInternAtom(display, "_NET_WM_ICON", False), 0,
                                 LONG_MAX / 4, False, XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    // Xlib hands 32-bit items over as longs: width, height, then the pixels, per size.
    const std::vector<unsigned long> words(reinterpret_cast<unsigned long*>(data),
                                           reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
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
    Display* display = game.X().Connection();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, game.MainWindow(), XInternAtom(display, "_NET_WM_ICON", False), 0,
                                 LONG_MAX / 4, False, XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    const std::vector<unsigned long> words(reinterpret_cast<unsigned long*>(data),
                                           reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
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
