// SPDX-License-Identifier: MIT
// Drawing primitives checked pixel by pixel against hand-worked expectations.
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Points = std::set<std::pair<int, int>>;

// A fresh bitmap is taken as white without painting it, so the tests can treat clWhite as
// untouched paper and a colour found later as drawn.
std::unique_ptr<TBitmap> Picture(int w, int h)
{
    auto b = std::make_unique<TBitmap>();
    b->SetWidth(w);
    b->SetHeight(h);
    return b;
}

// Matches the exact colour through the canvas and returns coordinates as a set, so the order of
// painting plays no part in a comparison.
Points PixelsOf(TBitmap& b, TColor c)
{
    Points out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Canvas()->Pixel(x, y) == c)
                out.insert({x, y});
    return out;
}

// Parses a picture written as rows of '#' (black) and '.' (white).
Points Art(const std::vector<std::string>& rows, int dx = 0, int dy = 0)
{
    // Characters other than '#' add nothing, and rows may be fewer than the picture has.
    // Art({".....", "#####"}) gives (0,1) to (4,1); compared with PixelsOf, it still demands that
    // the rows below hold no ink. The shift is added last, so a figure can be written from its own
    // corner.
    Points out;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; x < static_cast<int>(rows[y].size()); ++x)
            if (rows[y][x] == '#')
                out.insert({x + dx, y + dy});
    return out;
}

} // namespace

TEST(Bitmap, NewPictureIsWhiteAndKeepsPixelsWhenGrown)
{
    // A picture with a width and no height is legal and has no pixels; the width must survive
    // until the height arrives.
    auto b = Picture(4, 0);
    EXPECT_EQ(b->Width(), 4);
    EXPECT_EQ(b->Height(), 0);
    b->SetHeight(3);
    EXPECT_EQ(PixelsOf(*b, clWhite).size(), 12u);
    b->Canvas()->SetPixel(1, 1, clRed);
    // Rows lie end to end, so widening from 4 to 6 moves pixel (1,1) from word 5 to word 7. A
    // resize that merely lengthened the storage would show it in the wrong place.
    b->SetWidth(6);
    EXPECT_EQ(b->Canvas()->Pixel(1, 1), clRed);
    EXPECT_EQ(b->Canvas()->Pixel(5, 2), clWhite);
}

TEST(Bitmap, ColoursAreStoredExactly)
{
    auto b = Picture(1, 1);
    for (TColor c : {clBlack, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clSilver, clWhite,
                     RGB(1, 2, 3)}) {
        b->Canvas()->SetPixel(0, 0, c);
        EXPECT_EQ(b->Canvas()->Pixel(0, 0), c);
    }
    EXPECT_EQ(clSilver, RGB(192, 192, 192));
    // The stored word has a full top byte above the three colour bytes, so a raw word compares
    // equal to a colour only after ColorToPixel.
    EXPECT_EQ(ColorToPixel(clFuchsia), 0xFFFF00FFu);
}

// Later tests lean on these defaults: they draw lines in black without setting a pen, and wipe
// with FillRect in white without setting a brush.
TEST(Canvas, DefaultPenAndBrush)
{
    auto b = Picture(2, 2);
    EXPECT_EQ(b->Canvas()->Pen.Color, clBlack);
    EXPECT_EQ(b->Canvas()->Pen.Width, 1);
    EXPECT_EQ(b->Canvas()->Brush.Color, clWhite);
}

struct LineCase {
    int x0, y0, x1, y1;
    // The end point is left out. Where the ideal line passes midway between two pixels, the
    // expected one lies on the side of the start: (0,0)-(4,2) has y 0.5 at x 1 and expects 0,
    // while (8,8)-(4,6) has y 7.5 at x 7 and expects 8.
    std::vector<std::pair<int, int>> pixels;
    // A friend defined here is found by googletest through argument lookup, so a failing case is
    // reported as "(0,0)-(4,2)" and not as raw bytes.
    friend void PrintTo(const LineCase& c, std::ostream* os)
    {
        *os << "(" << c.x0 << "," << c.y0 << ")-(" << c.x1 << "," << c.y1 << ")";
    }
};

class LineTo : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTo, PaintsFromStartAndLeavesOutTheEnd)
{
    const LineCase& c = GetParam();
    // Coordinates in the cases stay within 0 to 8, so 12 by 12 leaves room for the extra step
    // right and nothing is clipped.
    auto b = Picture(12, 12);
    b->Canvas()->MoveTo(c.x0, c.y0);
    b->Canvas()->LineTo(c.x1, c.y1);
    EXPECT_EQ(PixelsOf(*b, clBlack), Points(c.pixels.begin(), c.pixels.end()));
    // The next line starts where this one ended: one step on paints that point alone.
    b->Canvas()->FillRect(Rect(0, 0, 12, 12));
    // There is no MoveTo here on purpose: the pen position must come from the LineTo above and
    // must survive the FillRect, which wiped the first line in the default white. In the
    // zero-length case the pen is still at (5,5), so that pixel is painted now.
    b->Canvas()->LineTo(c.x1 + 1, c.y1);
    EXPECT_EQ(PixelsOf(*b, clBlack), (Points{{c.x1, c.y1}}));
}

// One case per octant, plus the axes and a zero-length line.
INSTANTIATE_TEST_SUITE_P(Octants, LineTo,
                         ::testing::Values(LineCase{5, 5, 5, 5, {}},
                                           LineCase{2, 5, 6, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
                                           LineCase{6, 5, 2, 5, {{6, 5}, {5, 5}, {4, 5}, {3, 5}}},
                                           LineCase{5, 2, 5, 5, {{5, 2}, {5, 3}, {5, 4}}},
                                           LineCase{5, 5, 5, 2, {{5, 5}, {5, 4}, {5, 3}}},
                                           LineCase{0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
                                           LineCase{0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
                                           LineCase{8, 0, 4, 2, {{8, 0}, {7, 0}, {6, 1}, {5, 1}}},
                                           LineCase{8, 0, 6, 4, {{8, 0}, {8, 1}, {7, 2}, {7, 3}}},
                                           LineCase{0, 8, 4, 6, {{0, 8}, {1, 8}, {2, 7}, {3, 7}}},
                                           LineCase{0, 8, 2, 4, {{0, 8}, {0, 7}, {1, 6}, {1, 5}}},
                                           LineCase{8, 8, 4, 6, {{8, 8}, {7, 8}, {6, 7}, {5, 7}}},
                                           LineCase{8, 8, 6, 4, {{8, 8}, {8, 7}, {7, 6}, {7, 5}}},
                                           LineCase{1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}}}));

TEST(Canvas, LinesAreClippedAndClosedOutlinesHaveAllCorners)
{
    auto b = Picture(5, 4);
    TCanvas* c = b->Canvas();
    // Both ends lie outside the 5-pixel row, and the part between them must still be painted at
    // columns 0 to 4.
    c->MoveTo(-3, 1);
    c->LineTo(8, 1);
    EXPECT_EQ(PixelsOf(*b, clBlack), Art({".....", "#####"}));
    auto box = Picture(4, 3);
    c = box->Canvas();
    // Each side leaves out its end, and the next side paints that point as its start. The sides
    // give 2, 3, 2 and 3 pixels, which make the 10 of the closed outline, each corner painted
    // once.
    c->MoveTo(0, 0);
    c->LineTo(0, 2);
    c->LineTo(3, 2);
    c->LineTo(3, 0);
    c->LineTo(0, 0);
    EXPECT_EQ(PixelsOf(*box, clBlack), Art({"####", "#..#", "####"}));
}

TEST(Canvas, EllipseFillsItsBoxForOddAndEvenSides)
{
    // Rows of the figure, with the outline in the pen colour and the inside in the brush colour.
    struct Case {
        // The right and bottom values are exclusive: the box 1,1,6,6 holds a figure of 5 by 5
        // pixels, from 1 to 5 both ways.
        int x1, y1, x2, y2;
        // Both drawings cover the same box. A cell that is '.' in both, such as the corners of the
        // larger figures, must stay white.
        std::vector<std::string> outline, inside;
    };
    const Case cases[] = {
        {0, 0, 1, 1, {"#"}, {"."}},
        {0, 0, 2, 2, {"##", "##"}, {"..", ".."}},
        {1, 1, 6, 6, {".###.", "#...#", "#...#", "#...#", ".###."}, {".....", ".###.", ".###.", ".###.", "....."}},
        {0, 0, 6, 4, {".####.", "#....#", "#....#", ".####."}, {"......", ".####.", ".####.", "......"}},
        {0, 0, 8, 8,
         {"..####..", ".#....#.", "#......#", "#......#", "#......#", "#......#", ".#....#.", "..####.."},
         {"........", "..####..", ".######.", ".######.", ".######.", ".######.", "..####..", "........"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
        auto b = Picture(10, 10);
        // Red differs from the black pen and the white paper, so outline, inside and untouched
        // pixels can be told apart.
        b->Canvas()->Brush.Color = clRed;
        b->Canvas()->Ellipse(c.x1, c.y1, c.x2, c.y2);
        // The figures are written from the corner of their box, so the one box that starts at 1,1
        // needs a shift of 1; the others start at 0.
        EXPECT_EQ(PixelsOf(*b, clBlack), Art(c.outline, c.x1 == 1 ? 1 : 0, c.y1 == 1 ? 1 : 0));
        EXPECT_EQ(PixelsOf(*b, clRed), Art(c.inside, c.x1 == 1 ? 1 : 0, c.y1 == 1 ? 1 : 0));
    }
}

TEST(Canvas, EllipseReachesEveryEdgeOfItsBoxAndIsSymmetric)
{
    // The sizes mix odd and even sides and include sides of 1 and 2 pixels, where the outline
    // leaves no room for an inside. The longest side, 41, ends at 44 or 45 and so fits in the
    // 50-pixel picture.
    for (auto [w, h] : {std::pair{41, 40}, {40, 41}, {7, 30}, {30, 7}, {41, 2}, {2, 41}, {13, 13}, {20, 1}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        auto b = Picture(50, 50);
        b->Canvas()->Ellipse(3, 4, 3 + w, 4 + h);
        // The brush is still the default white, so the inside looks like paper and the black set
        // is the outline alone.
        const Points ink = PixelsOf(*b, clBlack);
        // These starting values lie beyond any coordinate in the picture, so the first ink pixel
        // replaces them; with no ink at all the edge checks below fail.
        int minX = 99, maxX = -1, minY = 99, maxY = -1;
        for (auto [x, y] : ink) {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            // Mirrors x about the middle of the box: with w 41, column 3 pairs with 3 + 41 - 1 - 0
            // = 43. The next line does the same for rows.
            EXPECT_TRUE(ink.count({3 + w - 1 - (x - 3), y})) << "mirror of " << x << "," << y;
            EXPECT_TRUE(ink.count({x, 4 + h - 1 - (y - 4)})) << "mirror of " << x << "," << y;
        }
        EXPECT_EQ(minX, 3);
        EXPECT_EQ(maxX, 3 + w - 1);
        EXPECT_EQ(minY, 4);
        EXPECT_EQ(maxY, 4 + h - 1);
    }
}

TEST(Canvas, EllipseOutsideThePictureIsClipped)
{
    auto b = Picture(10, 10);
    b->Canvas()->Brush.Color = clBlue;
    // The box is 16 pixels wide, from -8 to 7, so its centre sits on the picture's top left corner
    // and the curve meets the edges at (7,0) and (0,7).
    b->Canvas()->Ellipse(-8, -8, 8, 8);
    // Only the lower right quarter shows; its arc still separates inside from outside.
    EXPECT_EQ(b->Canvas()->Pixel(0, 0), clBlue);
    EXPECT_EQ(b->Canvas()->Pixel(9, 9), clWhite);
    EXPECT_EQ(b->Canvas()->Pixel(7, 0), clBlack);
    EXPECT_EQ(b->Canvas()->Pixel(0, 7), clBlack);
    b->Canvas()->Ellipse(5, 5, 5, 9); // empty box
    b->Canvas()->Ellipse(20, 20, 30, 30);
    // A pixel has one colour, so the three counts add up to 10 * 10 exactly when no other colour
    // has appeared.
    EXPECT_EQ(PixelsOf(*b, clWhite).size() + PixelsOf(*b, clBlue).size() + PixelsOf(*b, clBlack).size(), 100u);
}

TEST(Canvas, FloodFillIsStoppedByADiagonalOutline)
{
    auto b = Picture(6, 6);
    TCanvas* c = b->Canvas();
    // The line paints (0,5), (1,4) and so on to (5,0), six pixels that touch only at their
    // corners. Its end, (6,-1), is left out and lies off the picture anyway.
    c->MoveTo(0, 5);
    c->LineTo(6, -1); // the anti-diagonal, a one-pixel staircase
    c->Brush.Color = clLime;
    c->FloodFill(0, 0, clBlack, fsBorder);
    EXPECT_EQ(PixelsOf(*b, clLime), Art({"#####.", "####..", "###...", "##....", "#.....", "......"}));
    // 36 pixels less 6 of border and 15 filled leave 15 white, the whole triangle on the far side.
    // A fill that also stepped diagonally would have leaked into it.
    EXPECT_EQ(PixelsOf(*b, clWhite).size(), 15u);
}

TEST(Canvas, FloodFillFromTheBorderOrOutsidePaintsNothing)
{
    auto b = Picture(5, 5);
    TCanvas* c = b->Canvas();
    c->MoveTo(2, 0);
    // Ending at y 5, one past the last row, makes the half-open line cover rows 0 to 4 and cut the
    // picture in two.
    c->LineTo(2, 5);
    c->Brush.Color = clRed;
    // The first seed lies on the border itself, the other two just off the left and right edges.
    // None may spread to a neighbour.
    c->FloodFill(2, 2, clBlack, fsBorder);
    c->FloodFill(-1, 2, clBlack, fsBorder);
    c->FloodFill(5, 2, clBlack, fsBorder);
    EXPECT_TRUE(PixelsOf(*b, clRed).empty());
    EXPECT_EQ(PixelsOf(*b, clBlack).size(), 5u);
}

TEST(Canvas, FloodFillWithTheRegionsOwnColourEndsAndCrossesOtherColours)
{
    auto b = Picture(7, 3);
    TCanvas* c = b->Canvas();
    c->SetPixel(3, 1, clRed); // not a border: the fill runs over it
    c->MoveTo(5, 0);
    c->LineTo(5, 3);
    c->Brush.Color = clWhite;
    // Brush and region are both white here, so a fill cannot tell finished pixels by their colour;
    // it has to end all the same.
    c->FloodFill(0, 0, clBlack, fsBorder);
    // 21 pixels less 3 of border: the 15 on the left, where the red one has turned white, and the
    // 3 on the right that were white already.
    EXPECT_EQ(PixelsOf(*b, clWhite).size(), 18u);
    c->Brush.Color = clSilver;
    c->FloodFill(0, 0, clBlack, fsBorder);
    EXPECT_EQ(PixelsOf(*b, clSilver), Art({"#####", "#####", "#####"}));
    EXPECT_EQ(PixelsOf(*b, clWhite), Art({"......#", "......#", "......#"}));
}

// The border rule stated directly: every pixel joined to the seed by edges
// through pixels not of the border colour, in the picture as it was.
std::vector<std::uint32_t> ReferenceFill(const TBitmap& b, int x, int y, std::uint32_t key, std::uint32_t fill)
{
    // Plain and slow by design: visited pixels are kept in a separate map, so the result stays
    // right when the fill colour equals the border or the region. FloodFill is held against this
    // word by word.
    const int w = b.Width(), h = b.Height();
    std::vector<std::uint32_t> out;
    for (int row = 0; row < h; ++row)
        out.insert(out.end(), b.Scanline(row), b.Scanline(row) + w);
    // The range tests must come before the lookup, which needs a valid index. A seed outside or on
    // the border gives back the unchanged copy.
    if (x < 0 || y < 0 || x >= w || y >= h || out[static_cast<std::size_t>(y * w + x)] == key)
        return out;
    std::vector<bool> seen(out.size());
    std::vector<std::pair<int, int>> todo{{x, y}};
    seen[static_cast<std::size_t>(y * w + x)] = true;
    while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        for (const auto& [nx, ny] : {std::pair{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}}) {
            // For a neighbour outside the picture this index means nothing; it is used only after
            // the range tests in the condition have passed.
            const auto at = static_cast<std::size_t>(ny * w + nx);
            if (nx >= 0 && ny >= 0 && nx < w && ny < h && !seen[at] && out[at] != key) {
                // Marking on entry to the list, not on removal, keeps a pixel from being queued
                // twice by two neighbours.
                seen[at] = true;
                todo.emplace_back(nx, ny);
            }
        }
    }
    // Painting waits until the walk is over, so the border tests above have seen the original
    // colours throughout.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (seen[i])
            out[i] = fill;
    return out;
}

std::vector<std::uint32_t> PixelWords(const TBitmap& b)
{
    std::vector<std::uint32_t> out;
    for (int row = 0; row < b.Height(); ++row)
        out.insert(out.end(), b.Scanline(row), b.Scanline(row) + b.Width());
    return out;
}

// Paints a picture written as rows of '#' (black), 'r' (red), 's' (silver) and '.' (white).
void Paint(TBitmap& b, const std::vector<std::string>& rows)
{
    // The first row sets the width, so the list must not be empty and rows must be equally long.
    // Each pixel is then written, so a picture used before can be painted again.
    b.SetWidth(static_cast<int>(rows[0].size()));
    b.SetHeight(static_cast<int>(rows.size()));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.Canvas()->SetPixel(x, y,
                                 rows[y][x] == '#'   ? clBlack
                                 : rows[y][x] == 'r' ? clRed
                                 : rows[y][x] == 's' ? clSilver
                                                     : clWhite);
}

TEST(Canvas, FloodFillPaintsWhatTheBorderRuleReachesOnTrickyShapes)
{
    const std::vector<std::vector<std::string>> shapes = {
        // A spiral: the fill must turn back up and down many times.
        {"...........", ".#########.", ".#.......#.", ".#.#####.#.", ".#.#...#.#.", ".#.#.#.#.#.",
         ".#.#.###.#.", ".#.#.....#.", ".#.#######.", ".#.........", ".##########"},
        // A comb hanging from its back, and two halves joined only through
        // pixels already of the brush's colour.
        {"..........", ".#.#.#.#.#", ".#.#.#.#.#", ".#.#.#.#.#", "##########", "....#.....", "....s.....",
         "....#s....", "rrrr#s#rrr", "....#s#..."},
        // Diagonal gaps let nothing through; a one-pixel corridor does.
        {"....#....", "...#.#...", "..#...#..", ".#.....#.", "#...#...#", ".#.....#.", "..#.#.#..", "...#.#...",
         "....#...."},
    };
    // The brushes include the border colour, the paper, two colours found inside the shapes, and
    // lime, which no shape contains.
    const TColor brushes[] = {clSilver, clBlack, clWhite, clRed, clLime};
    TBitmap b;
    for (std::size_t shape = 0; shape < shapes.size(); ++shape)
        for (const TColor brush : brushes)
            for (int y = 0; y < static_cast<int>(shapes[shape].size()); ++y)
                for (int x = 0; x < static_cast<int>(shapes[shape][0].size()); ++x) {
                    // The picture is painted anew for each seed because the last fill changed it,
                    // and the expected words must be taken before FloodFill runs. Seeds on the
                    // border are included; the three shapes have 121, 100 and 81 pixels, so five
                    // brushes give 1510 fills.
                    Paint(b, shapes[shape]);
                    const auto expected = ReferenceFill(b, x, y, ColorToPixel(clBlack), ColorToPixel(brush));
                    b.Canvas()->Brush.Color = brush;
                    b.Canvas()->FloodFill(x, y, clBlack, fsBorder);
                    ASSERT_EQ(PixelWords(b), expected) << "shape " << shape << ", seed " << x << "," << y
                                                       << ", brush " << std::hex << brush;
                }

    // Noise of four colours, each also the border or the brush in turn.
    std::mt19937 random(20261218);
    // The generator above has a fixed seed, so the round number in a failure message leads back to
    // the same picture, seed pixel and colours.
    const TColor colours[] = {clBlack, clWhite, clSilver, clRed};
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + static_cast<int>(random() % 24), h = 1 + static_cast<int>(random() % 18);
        // Going through width 0 drops the pixels of the last round, so each round grows its
        // picture from nothing.
        b.SetWidth(0);
        b.SetWidth(w);
        b.SetHeight(h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.Canvas()->SetPixel(x, y, colours[random() % 4]);
        // Border and brush are drawn independently and may be the same colour; the seed below may
        // also land on a border pixel.
        const TColor border = colours[random() % 4], brush = colours[random() % 4];
        const int x = static_cast<int>(random() % static_cast<unsigned>(w));
        const int y = static_cast<int>(random() % static_cast<unsigned>(h));
        const auto expected = ReferenceFill(b, x, y, ColorToPixel(border), ColorToPixel(brush));
        b.Canvas()->Brush.Color = brush;
        b.Canvas()->FloodFill(x, y, border, fsBorder);
        ASSERT_EQ(PixelWords(b), expected) << "round " << round;
    }
}

TEST(Canvas, FillRectLeavesOutRightAndBottomAndClips)
{
    auto b = Picture(4, 4);
    b->Canvas()->Brush.Color = clBlack;
    b->Canvas()->FillRect(Rect(1, 1, 3, 3));
    EXPECT_EQ(PixelsOf(*b, clBlack), Art({"....", ".##.", ".##.", "...."}));
    // Clipping cuts this box down to column 3 of row 0, the single pixel added to the square.
    b->Canvas()->FillRect(Rect(3, -5, 99, 1));
    EXPECT_EQ(PixelsOf(*b, clBlack), Art({"...#", ".##.", ".##.", "...."}));
}

TEST(Canvas, DrawCopiesAWholePictureClipped)
{
    auto src = Picture(3, 2);
    src->Canvas()->SetPixel(0, 0, clBlack);
    src->Canvas()->SetPixel(2, 1, clBlack);
    auto dst = Picture(4, 4);
    // A black ground makes the copied white pixels visible. Drawn at (2,1), the source loses its
    // third column, so its black (0,0) lands on (2,1) while its black (2,1) would fall on column 4
    // and is dropped.
    dst->Canvas()->Brush.Color = clBlack;
    dst->Canvas()->FillRect(Rect(0, 0, 4, 4));
    dst->Canvas()->Draw(2, 1, *src);
    EXPECT_EQ(PixelsOf(*dst, clBlack), Art({"####", "###.", "##..", "####"}));
}

TEST(Canvas, EveryDrawingCallReportsAChange)
{
    auto b = Picture(4, 4);
    int changes = 0;
    // Attached after the picture has its size, so the counter starts with the drawing calls alone.
    b->Canvas()->OnChange = [&] { ++changes; };
    TCanvas* c = b->Canvas();
    c->LineTo(2, 2);
    c->Ellipse(0, 0, 3, 3);
    c->FillRect(Rect(0, 0, 1, 1));
    c->FloodFill(3, 3, clBlack, fsBorder);
    c->SetPixel(1, 1, clRed);
    c->Draw(0, 0, *b);
    // Six calls give six reports: one for each call, however many pixels or rows it touches, and
    // one also when the picture is drawn onto itself.
    EXPECT_EQ(changes, 6);
}
