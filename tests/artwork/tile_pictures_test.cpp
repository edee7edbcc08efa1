// SPDX-License-Identifier: MIT
// The tile pictures, checked from their pixels alone.
#include "artwork/TilePictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <queue>
#include <vector>

namespace {

// Checks the ten pictures that BuildTilePictures makes, the empty cell at index 0 and the tiles at
// 1 to 9, by reading pixels back. Seed pixels give a tile's four disc colours, flood fills give
// the shape of a disc or of the background, and a backtracking search over the colours finds the
// arrangements that solve the board. The order top, left, right, bottom that DiscsOf returns is
// shared by the colour table, the box table and Solve, so a change to it has to reach them all.
// Coordinates run from 0 to Last, which is 102.
constexpr int Last = CellSize - 1;

class TilePicturesTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests read the shared pictures and never
    // draw on them, so they can run in any order.
    static void SetUpTestSuite() { BuildTilePictures(); }
    static TColor At(int t, int x, int y) { return TilePictures[t]->Canvas()->Pixel(x, y); }
};

bool OnOutline(int x, int y) { return x == 0 || y == 0 || x == Last || y == Last; }

// The pixels reachable from (x, y) through edge neighbours of the same colour.
std::vector<bool> Region(int t, int x0, int y0)
{
    // Row by row, at y * CellSize + x. It is both the result and the record of visited pixels;
    // marking a pixel when it is queued, not when it is taken out, keeps it from being queued
    // twice.
    std::vector<bool> seen(CellSize * CellSize, false);
    const TColor colour = TilePictures[t]->Canvas()->Pixel(x0, y0);
    std::queue<std::pair<int, int>> todo;
    todo.push({x0, y0});
    seen[y0 * CellSize + x0] = true;
    while (!todo.empty()) {
        auto [x, y] = todo.front();
        todo.pop();
        for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
            // The bounds come first so that the index into seen is valid by the time it is read: x
            // = -1 would otherwise land on the previous row.
            if (nx < 0 || ny < 0 || nx > Last || ny > Last || seen[ny * CellSize + nx])
                continue;
            // The colour must match exactly. As diagonal steps are not taken, a slanting line one
            // pixel wide is enough to stop the fill.
            if (TilePictures[t]->Canvas()->Pixel(nx, ny) != colour)
                continue;
            seen[ny * CellSize + nx] = true;
            todo.push({nx, ny});
        }
    }
    return seen;
}

// Disc colours read from the picture at the fill seeds: top, left, right, bottom.
std::array<TColor, 4> DiscsOf(int t)
{
    // The seeds lie two pixels inside the edge, at 2 and at 100 = Last - 2, clear of the black
    // outline; 51 is the middle of 0 to 102.
    return {TilePictures[t]->Canvas()->Pixel(51, 2), TilePictures[t]->Canvas()->Pixel(2, 51),
            TilePictures[t]->Canvas()->Pixel(100, 51), TilePictures[t]->Canvas()->Pixel(51, 100)};
}

} // namespace

TEST_F(TilePicturesTest, TheEmptyCellIsAWhiteSquareWithABlackOutline)
{
    int black = 0;
    for (int y = 0; y <= Last; ++y)
        for (int x = 0; x <= Last; ++x) {
            const TColor c = At(0, x, y);
            EXPECT_EQ(c, OnOutline(x, y) ? clBlack : clWhite) << x << "," << y;
            black += c == clBlack;
        }
    // Four sides of 103 pixels, less the four corners that two sides share: 412 - 4 = 408.
    EXPECT_EQ(black, 408);
    EXPECT_EQ(RotateBuffer->Width(), CellSize);
    EXPECT_EQ(RotateBuffer->Height(), CellSize);
}

TEST_F(TilePicturesTest, EveryTileHasItsOutlineWhiteCornersAndTheTableColourAtEachSeed)
{
    // Indexed by tile number, then by position in the order of DiscsOf. Row 0 is a filler that the
    // loop from 1 never reads.
    const TColor expected[10][4] = {
        {}, {clBlue, clFuchsia, clBlack, clLime}, {clYellow, clAqua, clBlue, clBlack},
        {clRed, clFuchsia, clAqua, clBlack}, {clAqua, clLime, clBlue, clSilver},
        {clAqua, clRed, clYellow, clSilver}, {clRed, clLime, clSilver, clBlue},
        {clBlack, clBlue, clRed, clYellow}, {clYellow, clLime, clFuchsia, clSilver},
        {clRed, clFuchsia, clSilver, clBlack},
    };
    for (int t = 1; t <= 9; ++t) {
        SCOPED_TRACE(testing::Message() << "tile " << t);
        for (int i = 0; i <= Last; ++i) {
            EXPECT_EQ(At(t, i, 0), clBlack);
            EXPECT_EQ(At(t, i, Last), clBlack);
            EXPECT_EQ(At(t, 0, i), clBlack);
            EXPECT_EQ(At(t, Last, i), clBlack);
        }
        // The centre, then the four pixels diagonally inside the corners of the outline.
        for (auto [x, y] : {std::pair{51, 51}, {1, 1}, {101, 1}, {1, 101}, {101, 101}})
            EXPECT_EQ(At(t, x, y), clWhite) << x << "," << y;
        const auto discs = DiscsOf(t);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(discs[p], expected[t][p]) << "position " << p;
    }
}

TEST_F(TilePicturesTest, EachDiscIsOneFilledHalfDiscInsideItsBox)
{
    // Disc boxes clipped to the picture: x range, y range, seed.
    struct Box {
        int x1, x2, y1, y2, sx, sy;
    };
    // The long side, 31 to 71, is 20 pixels either way from the middle at 51; the short side stops
    // where the cell's edge cuts the circle.
    const Box boxes[4] = {{31, 71, 0, 19, 51, 2}, {0, 19, 31, 71, 2, 51}, {82, 102, 31, 71, 100, 51},
                          {31, 71, 82, 102, 51, 100}};
    for (int t = 1; t <= 9; ++t)
        for (int p = 0; p < 4; ++p) {
            SCOPED_TRACE(testing::Message() << "tile " << t << " position " << p);
            const Box& b = boxes[p];
            const TColor colour = At(t, b.sx, b.sy);
            // A flood fill is no use for black: it would run from the disc into the outline and
            // around the whole cell, so two lines of pixels are checked instead.
            if (colour == clBlack) {
                // A black disc merges with its arc: its axis and its chord just
                // inside the edge are black all along.
                const bool across = p == 0 || p == 3;
                // The row or column next to the outline: 1 for top and left, 101 for right and
                // bottom. For the top disc the axis is column 51 over y 0 to 19, and the chord is
                // row 1 over x 32 to 70.
                const int inner = p == 0 || p == 1 ? 1 : Last - 1;
                for (int i = across ? b.y1 : b.x1; i <= (across ? b.y2 : b.x2); ++i)
                    EXPECT_EQ(across ? At(t, 51, i) : At(t, i, 51), clBlack) << i;
                for (int i = 32; i <= 70; ++i)
                    EXPECT_EQ(across ? At(t, i, inner) : At(t, inner, i), clBlack) << i;
                continue;
            }
            const auto disc = Region(t, b.sx, b.sy);
            // The starting values lie outside the picture, so the first pixel found replaces all
            // four.
            int count = 0, minX = 999, maxX = -1, minY = 999, maxY = -1;
            for (int y = 0; y <= Last; ++y)
                for (int x = 0; x <= Last; ++x)
                    if (disc[y * CellSize + x]) {
                        ++count;
                        minX = std::min(minX, x), maxX = std::max(maxX, x);
                        minY = std::min(minY, y), maxY = std::max(maxY, y);
                    }
            // Roughly half of a circle of radius 20, strictly inside its box and arc.
            EXPECT_GT(count, 450);
            // Half of pi * 20 * 20 is about 628, and the arc takes some of that. A colour that
            // escaped through a gap in the arc would cover thousands of pixels.
            EXPECT_LT(count, 700);
            // One pixel is kept free on all sides for the arc or the outline: the top disc has to
            // stay within x 32 to 70 and y 1 to 18.
            EXPECT_GE(minX, b.x1 + 1);
            EXPECT_LE(maxX, b.x2 - 1);
            EXPECT_GE(minY, b.y1 + 1);
            EXPECT_LE(maxY, b.y2 - 1);
        }
}

TEST_F(TilePicturesTest, FiveDiscsAreSolidBlack)
{
    // Pairs of tile and position: {1, 2} is the right disc of tile 1.
    const std::pair<int, int> blackDiscs[] = {{1, 2}, {2, 3}, {3, 3}, {7, 0}, {9, 3}};
    int found = 0;
    for (int t = 1; t <= 9; ++t)
        for (int p = 0; p < 4; ++p)
            if (DiscsOf(t)[p] == clBlack) {
                ++found;
                EXPECT_NE(std::find(std::begin(blackDiscs), std::end(blackDiscs), std::pair{t, p}),
                          std::end(blackDiscs))
                    << "tile " << t << " position " << p;
            }
    // The lookup above rejects a black disc that is not listed; the count shows that no listed one
    // is missing, since the loops visit a pair once.
    EXPECT_EQ(found, 5);
}

TEST_F(TilePicturesTest, TheBackgroundIsOneWhiteRegionReachingAllFourCorners)
{
    for (int t = 1; t <= 9; ++t) {
        SCOPED_TRACE(testing::Message() << "tile " << t);
        const auto background = Region(t, 51, 51);
        for (auto [x, y] : {std::pair{1, 1}, {101, 1}, {1, 101}, {101, 101}})
            EXPECT_TRUE(background[y * CellSize + x]) << x << "," << y;
        // No white pixel is left outside the background: every disc was filled.
        for (int y = 1; y < Last; ++y)
            for (int x = 1; x < Last; ++x) {
                if (At(t, x, y) == clWhite) {
                    EXPECT_TRUE(background[y * CellSize + x]) << x << "," << y;
                }
            }
    }
}

TEST_F(TilePicturesTest, ColourCountsAcrossTheThirtySixDiscs)
{
    std::map<TColor, int> counts;
    for (int t = 1; t <= 9; ++t) {
        const auto discs = DiscsOf(t);
        for (TColor c : discs)
            ++counts[c];
        // Sorting a copy brings equal colours together, so adjacent_find reaches the end when the
        // tile's four colours all differ.
        std::array<TColor, 4> sorted = discs;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "tile " << t;
    }
    // Four colours with five discs and four with four make 36, which is nine tiles with four
    // discs.
    const std::map<TColor, int> expected = {{clBlue, 5},    {clBlack, 5}, {clRed, 5},    {clSilver, 5},
                                            {clFuchsia, 4}, {clLime, 4},  {clYellow, 4}, {clAqua, 4}};
    EXPECT_EQ(counts, expected);
}

namespace {

// All board arrangements, from the pictures' disc colours, in which every pair
// of touching discs has one colour. Turns are quarter turns clockwise.
struct Placement {
    int tile, turns;
};
using Arrangement = std::array<Placement, 9>;

// Fills cells 0 to 8 row by row, trying the unused tiles in all four turns and going back when a
// colour clashes. Turning a whole solved board gives another solution, so these are counted
// separately.
std::vector<Arrangement> Solve()
{
    // After a clockwise quarter turn the left disc comes to the top, the top to
    // the right, the right to the bottom and the bottom to the left.
    std::array<std::array<std::array<TColor, 4>, 4>, 10> turned{};
    // turned[t][r] holds the colours of tile t after r turns, still in the order of DiscsOf, so
    // the search compares without turning anything.
    for (int t = 1; t <= 9; ++t) {
        auto d = DiscsOf(t);
        for (int r = 0; r < 4; ++r) {
            turned[t][r] = d;
            // The right side is read in full before d changes. Tile 1, blue, fuchsia, black, lime,
            // becomes fuchsia, lime, blue, black.
            d = {d[1], d[3], d[0], d[2]};
        }
    }
    std::vector<Arrangement> found;
    Arrangement current{};
    std::array<bool, 10> used{};
    // The lambda receives itself as an argument because it has no name of its own to call.
    auto place = [&](auto&& self, int cell) -> void {
        if (cell == 9) {
            found.push_back(current);
            return;
        }
        for (int t = 1; t <= 9; ++t) {
            if (used[t])
                continue;
            for (int r = 0; r < 4; ++r) {
                const auto& d = turned[t][r];
                // Column 0 has no left neighbour: cell 4 is compared with cell 3, but cell 3 is
                // not compared with cell 2, which ends the row above. Cells to the right and below
                // are still empty.
                if (cell % 3 > 0) {
                    const auto& left = turned[current[cell - 1].tile][current[cell - 1].turns];
                    // The neighbour's right disc touches this tile's left disc.
                    if (left[2] != d[1])
                        continue;
                }
                if (cell >= 3) {
                    const auto& above = turned[current[cell - 3].tile][current[cell - 3].turns];
                    if (above[3] != d[0])
                        continue;
                }
                used[t] = true;
                current[cell] = {t, r};
                self(self, cell + 1);
                // Frees the tile for other cells. The entry in current may stay, as it is
                // overwritten before a later cell reads it.
                used[t] = false;
            }
        }
    };
    place(place, 0);
    return found;
}

} // namespace

TEST_F(TilePicturesTest, ExactlyFourSolvingArrangementsAllWithTileOneInTheCentre)
{
    const auto solutions = Solve();
    // Stops here on a wrong count, since the loop below would pass on an empty list. The four are
    // one solution in its four board turns, as the known one below is among them.
    ASSERT_EQ(solutions.size(), 4u);
    for (const auto& s : solutions)
        EXPECT_EQ(s[4].tile, 1);
    // Tile and turns for cells 0 to 8. Cells 0 and 1 meet in silver: the right disc of tile 9
    // unturned, and the left disc of tile 4 after one turn.
    const Arrangement known = {{{9, 0}, {4, 1}, {5, 3}, {3, 2}, {1, 0}, {7, 3}, {6, 0}, {8, 1}, {2, 3}}};
    const bool listed = std::any_of(solutions.begin(), solutions.end(), [&](const Arrangement& s) {
        return std::equal(s.begin(), s.end(), known.begin(),
                          [](Placement a, Placement b) { return a.tile == b.tile && a.turns == b.turns; });
    });
    EXPECT_TRUE(listed);
}
