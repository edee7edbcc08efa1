// SPDX-License-Identifier: MIT
// The marks by the real C key: where they lie, that each colour has one shape
// of its own, and that they come and go without leaving a pixel changed.
#include "GameScreen.h"

#include "Pictures.h"
#include "artwork/TilePictures.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace e2e {
namespace {

using Spot = std::pair<int, int>;
using Spots = std::set<Spot>;

constexpr int Edges = 4;
const char* const EdgeNames[Edges] = {"top", "left", "right", "bottom"};
// A point deep in each half-disc, in the order top, left, right, bottom.
constexpr Spot Seeds[Edges] = {{51, 2}, {2, 51}, {100, 51}, {51, 100}};

// The inside of each half-disc of a tile turned r times, in cell pixels: the
// pixels of the disc's colour 4-connected to its seed, so neither its arc nor
// the outline. Taken from a tile whose disc there is not black, like its arc.
const std::array<std::array<Spots, Edges>, 4>& HalfDiscs()
{
    static const auto discs = [] {
        BuildTilePictures();
        std::array<std::array<Spots, Edges>, 4> out;
        for (int r = 0; r < 4; ++r)
            for (int e = 0; e < Edges; ++e)
                for (int t = 1; t <= 9 && out[r][e].empty(); ++t) {
                    const Pixels cell = Turned(PixelsOf(*TilePictures[t]), r);
                    auto at = [&](Spot s) { return cell[static_cast<std::size_t>(s.second * CellSide + s.first)]; };
                    const std::uint32_t colour = at(Seeds[e]);
                    if (colour == 0xFF000000u)
                        continue;
                    std::vector<Spot> todo{Seeds[e]};
                    out[r][e].insert(Seeds[e]);
                    while (!todo.empty()) {
                        const auto [x, y] = todo.back();
                        todo.pop_back();
                        for (const Spot& next : {Spot{x - 1, y}, Spot{x + 1, y}, Spot{x, y - 1}, Spot{x, y + 1}})
                            if (next.first >= 0 && next.second >= 0 && next.first < CellSide &&
                                next.second < CellSide && at(next) == colour && out[r][e].insert(next).second)
                                todo.push_back(next);
                    }
                }
        return out;
    }();
    return discs;
}

struct Mark {
    Spots spots; // cell pixels
    std::uint32_t ink = 0;
    friend bool operator==(const Mark&, const Mark&) = default;
};

// The mark of each disc colour at each edge, as first seen on the screen.
using MarkTable = std::map<std::pair<int, std::uint32_t>, Mark>;

std::string Hex(std::uint32_t rgb)
{
    std::ostringstream out;
    out << std::hex << rgb;
    return out.str();
}

// Holds a screen with marks against the scene's look without them: every
// changed pixel lies inside a half-disc of a tile, every disc of every tile
// carries a mark of one ink, and each colour has the same mark at an edge
// wherever it shows there, also as recorded in `table` from earlier looks.
::testing::AssertionResult MarksFollow(const Image& shot, const Scene& scene, MarkTable& table)
{
    const Image plain = Render(scene);
    std::map<std::pair<std::pair<Side, int>, int>, Mark> found;
    // The rest of the client is the window's plain background, which the scene does not draw.
    for (const Box& area : {BoardArea, TrayArea})
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (shot.At(x, y) == plain.At(x, y))
                continue;
            const auto cell = CellAt({x, y});
            const std::string where = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            if (!cell)
                return ::testing::AssertionFailure() << "a changed pixel off the cells at " << where;
            const int t = scene.Slot(cell->first, cell->second);
            if (t == 0)
                return ::testing::AssertionFailure() << "a changed pixel on an empty cell at " << where;
            const Box b = CellBox(cell->first, cell->second);
            const Spot spot{x - b.x, y - b.y};
            const auto& discs = HalfDiscs()[static_cast<std::size_t>(scene.turns[static_cast<std::size_t>(t)])];
            int edge = 0;
            while (edge < Edges && !discs[static_cast<std::size_t>(edge)].count(spot))
                ++edge;
            if (edge == Edges)
                return ::testing::AssertionFailure()
                       << "a changed pixel outside the half-discs of " << CellName(cell->first, cell->second) << " at "
                       << where;
            Mark& mark = found[{*cell, edge}];
            if (!mark.spots.empty() && mark.ink != shot.At(x, y))
                return ::testing::AssertionFailure() << "a mark of two inks at " << where;
            mark.spots.insert(spot);
            mark.ink = shot.At(x, y);
        }
    for (Side side : {Side::Board, Side::Tray})
        for (int k = 1; k <= 9; ++k) {
            if (scene.Slot(side, k) == 0)
                continue;
            const Box b = CellBox(side, k);
            for (int e = 0; e < Edges; ++e) {
                const std::string name = CellName(side, k) + " " + EdgeNames[e];
                const auto it = found.find({{side, k}, e});
                if (it == found.end())
                    return ::testing::AssertionFailure() << "no mark on " << name;
                const std::uint32_t disc = plain.At(b.x + Seeds[e].first, b.y + Seeds[e].second);
                const auto [known, added] = table.emplace(std::pair{e, disc}, it->second);
                if (!added && !(known->second == it->second))
                    return ::testing::AssertionFailure()
                           << "the mark on " << name << " is not the one the colour " << Hex(disc) << " had there before";
            }
        }
    return ::testing::AssertionSuccess();
}

double Luminance(std::uint32_t rgb)
{
    auto channel = [](std::uint32_t v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

double Contrast(std::uint32_t a, std::uint32_t b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The mark's pixels moved so that its box starts at (0, 0), and that box.
std::pair<Spots, Spot> Normalised(const Spots& spots)
{
    int left = CellSide, top = CellSide, right = 0, bottom = 0;
    for (const auto& [x, y] : spots) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    Spots out;
    for (const auto& [x, y] : spots)
        out.insert({x - left, y - top});
    return {out, {right - left + 1, bottom - top + 1}};
}

std::size_t Differing(const Spots& a, const Spots& b)
{
    std::size_t n = 0;
    for (const Spot& s : a)
        n += !b.count(s);
    for (const Spot& s : b)
        n += !a.count(s);
    return n;
}

// A middle press changes nothing of the game and hides the ring, so that the screen shows the scene alone.
void HideRing(GameScreen& game) { game.X().Click(game.Centre(Side::Board, 1), Middle); }

// The screen once it has changed from `before` and then holds still, so that no paint is caught halfway.
std::optional<Image> ChangedFrom(GameScreen& game, const Image& before)
{
    Image last = before, now;
    if (!WaitUntil([&] {
            now = game.GrabClient();
            const bool settled = now != before && now == last;
            last = now;
            return settled;
        }, Ms(5000), Ms(20)))
        return std::nullopt;
    return now;
}

::testing::AssertionResult ScreenIs(GameScreen& game, const Image& expected)
{
    Image actual;
    if (WaitUntil([&] { return (actual = game.GrabClient()) == expected; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen differs (" << SaveArtifact(actual, "actual") << ", expected "
                                         << SaveArtifact(expected, "expected") << ")";
}

TEST(Marks, EachColourHasOneMarkOfItsOwnOnEveryDiscThroughTurnsAndMoves)
{
    GameScreen game;
    game.X().Focus(game.MainWindow());
    ASSERT_TRUE(game.X().WaitForFocus(game.MainWindow()));
    Scene scene = Scene::Opening();
    game.X().Key(XK_c);
    HideRing(game);

    MarkTable table;
    auto look = [&](const std::string& when) {
        Image shot;
        // The screen settles once nothing of the scene is left to paint.
        WaitUntil([&] {
            MarkTable scratch = table;
            return static_cast<bool>(MarksFollow(shot = game.GrabClient(), scene, scratch));
        });
        const ::testing::AssertionResult follows = MarksFollow(shot, scene, table);
        EXPECT_TRUE(follows) << when << " (" << SaveArtifact(shot, "actual") << ")";
        return static_cast<bool>(follows);
    };
    ASSERT_TRUE(look("in the opening"));
    auto click = [&](Side side, int k) {
        game.Click(side, k);
        scene.LeftClick(side, k);
    };
    auto turn = [&](Side side, int k) {
        game.RightPress(side, k);
        scene.RightPress(side, k);
    };
    // Three rounds in which every tile turns once and three go to the board,
    // so that each tile shows each of its colours at each edge in one of the four looks.
    for (int round = 0; round < 3; ++round) {
        for (Side side : {Side::Board, Side::Tray})
            for (int k = 1; k <= 9; ++k)
                if (scene.Slot(side, k))
                    turn(side, k);
        for (int k = 3 * round + 1; k <= 3 * round + 3; ++k) {
            click(Side::Tray, k);
            click(Side::Board, 10 - k);
        }
        if (round == 1) {
            // A selected tile's silver background around its marks.
            click(Side::Board, 5);
            ASSERT_TRUE(look("with p5 selected"));
            EXPECT_TRUE(game.CursorsFollow(scene)) << "the pointer over the marks shows what a click does";
            click(Side::Board, 5);
        }
        ASSERT_TRUE(look("after round " + std::to_string(round + 1)));
    }

    for (int e = 0; e < Edges; ++e) {
        SCOPED_TRACE(EdgeNames[e]);
        std::vector<std::pair<std::uint32_t, const Mark*>> marks;
        for (const auto& [key, mark] : table)
            if (key.first == e)
                marks.emplace_back(key.second, &mark);
        ASSERT_EQ(marks.size(), 8u) << "every colour has been at every edge";
        for (const auto& [disc, mark] : marks) {
            const auto [shape, box] = Normalised(mark->spots);
            const std::size_t discPixels = HalfDiscs()[0][static_cast<std::size_t>(e)].size();
            EXPECT_GE(mark->spots.size(), 25u) << Hex(disc);
            EXPECT_LE(mark->spots.size() * 2, discPixels) << Hex(disc) << " covers more than half of its half-disc";
            EXPECT_TRUE(box.first >= 7 && box.first <= 11 && box.second >= 7 && box.second <= 11)
                << Hex(disc) << " is " << box.first << " x " << box.second;
            EXPECT_TRUE(mark->ink == 0x000000 || mark->ink == 0xFFFFFF) << Hex(disc);
            EXPECT_GE(Contrast(mark->ink, disc), 3.0) << Hex(disc) << " in " << Hex(mark->ink);
            // Matching discs meet at a seam: the one across from it shows the same shape.
            const Mark& across = table.at({Edges - 1 - e, disc});
            EXPECT_EQ(Normalised(across.spots).first, shape) << Hex(disc) << " across the seam";
        }
        for (std::size_t i = 0; i < marks.size(); ++i)
            for (std::size_t j = i + 1; j < marks.size(); ++j) {
                const auto [a, boxA] = Normalised(marks[i].second->spots);
                const auto [b, boxB] = Normalised(marks[j].second->spots);
                const int area = std::max(boxA.first, boxB.first) * std::max(boxA.second, boxB.second);
                EXPECT_GE(Differing(a, b) * 4, static_cast<std::size_t>(area))
                    << Hex(marks[i].first) << " and " << Hex(marks[j].first) << " look alike";
            }
    }
}

TEST(Marks, TheKeyInCsPlaceTogglesThemInAnyLayoutAndLeavesTheExactScreen)
{
    GameScreen game;
    game.X().Focus(game.MainWindow());
    ASSERT_TRUE(game.X().WaitForFocus(game.MainWindow()));
    ASSERT_TRUE(game.WaitForScene(Scene::Opening()));
    const Image opening = game.GrabClient();
    // A first key shows the ring, which stays through all that follows.
    game.X().Key(XK_Right);
    const std::optional<Image> plain = ChangedFrom(game, opening);
    ASSERT_TRUE(plain) << "no ring";
    game.X().Key(XK_c);
    const std::optional<Image> marked = ChangedFrom(game, *plain);
    ASSERT_TRUE(marked) << "C showed no marks";
    // Over the whole client, the window's background and the ring too, only the half-discs change.
    for (int y = 0; y < ClientSize.y; ++y)
        for (int x = 0; x < ClientSize.x; ++x) {
            if (marked->At(x, y) == plain->At(x, y))
                continue;
            const auto cell = CellAt({x, y});
            ASSERT_TRUE(cell && cell->first == Side::Tray) << "a changed pixel off the tiles at " << x << ", " << y;
            const Box b = CellBox(cell->first, cell->second);
            const Spot spot{x - b.x, y - b.y};
            const auto& discs = HalfDiscs()[0];
            ASSERT_TRUE(std::any_of(discs.begin(), discs.end(), [&](const Spots& d) { return d.count(spot) > 0; }))
                << "a changed pixel outside the half-discs of " << CellName(cell->first, cell->second) << " at " << x
                << ", " << y;
        }

    struct Step {
        unsigned long key;
        unsigned modifiers;
        bool marks;
        const char* what;
    };
    // A key held with Ctrl is the toolkit's: were it taken, the C after it would show the marks again.
    const Step latin[] = {{XK_c, NoModifier, false, "C again"},
                          {XK_c, Control, false, "Ctrl+C"},
                          {XK_c, NoModifier, true, "C after Ctrl+C"},
                          {XK_c, Shift, false, "Shift+C"}};
    const Step greek[] = {{XK_Greek_psi, NoModifier, true, "psi"}, {XK_Greek_psi, NoModifier, false, "psi again"}};
    for (const Step& step : latin) {
        game.X().Key(step.key, step.modifiers);
        ASSERT_TRUE(ScreenIs(game, step.marks ? *marked : *plain)) << step.what;
    }
    ASSERT_TRUE(game.UseLayout("gr"));
    ASSERT_EQ(XKeysymToKeycode(game.X().Connection(), XK_c), 0) << "the Greek layout has no Latin c";
    for (const Step& step : greek) {
        game.X().Key(step.key, step.modifiers);
        ASSERT_TRUE(ScreenIs(game, step.marks ? *marked : *plain)) << step.what;
    }
}

} // namespace
} // namespace e2e
