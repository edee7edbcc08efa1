// SPDX-License-Identifier: MIT
// The eight marks: a shape for each disc colour and the ink that stands out on it.
#include "artwork/Marks.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a cell picture into a list of marks, one for each edge whose colour has a shape. The
// shapes are written as text and packed into bit rows at compile time, and a table pairs each with
// its disc colour. For a cell, the colour is read from the picture at each edge, looked up in the
// table, and given black or white ink by contrast. Nothing is stored between calls, so the marks
// follow the picture's current turn.
constexpr TShape Shape(const char* const (&rows)[MarkSize])
{
    // Rows start at zero because the loop only sets bits. Column x becomes bit x, leftmost lowest:
    // "...###..." gives 8 + 16 + 32 = 56.
    TShape shape{MarkSize, MarkSize, {}};
    for (int y = 0; y < MarkSize; ++y)
        for (int x = 0; x < MarkSize; ++x)
            if (rows[y][x] == '#')
                shape.Rows[y] |= static_cast<std::uint16_t>(1u << x);
    return shape;
}

// Shapes of their own, not the same shape turned, and any two of them apart
// in at least a quarter of their 81 pixels; the colours that eyes confuse
// most (lime and yellow, lime and aqua, aqua and silver) get the most unlike.
constexpr TShape Square = Shape({
    ".........",
    ".#######.",
    ".#######.",
    ".#######.",
    ".#######.",
    ".#######.",
    ".#######.",
    ".#######.",
    ".........",
});
constexpr TShape Plus = Shape({
    "...###...",
    "...###...",
    "...###...",
    "#########",
    "#########",
    "#########",
    "...###...",
    "...###...",
    "...###...",
});
constexpr TShape Ring = Shape({
    "..#####..",
    ".##...##.",
    "##.....##",
    "#.......#",
    "#.......#",
    "#.......#",
    "##.....##",
    ".##...##.",
    "..#####..",
});
// Against Ring, 53 of the 81 pixels differ.
constexpr TShape Cross = Shape({
    "##.....##",
    "###...###",
    ".###.###.",
    "..#####..",
    "...###...",
    "..#####..",
    ".###.###.",
    "###...###",
    "##.....##",
});
constexpr TShape Pillars = Shape({
    ".##...##.",
    ".##...##.",
    ".##...##.",
    ".##...##.",
    ".##...##.",
    ".##...##.",
    ".##...##.",
    ".##...##.",
    ".##...##.",
});
constexpr TShape Bars = Shape({
    ".........",
    "#########",
    "#########",
    ".........",
    ".........",
    ".........",
    "#########",
    "#########",
    ".........",
});
constexpr TShape Triangle = Shape({
    "....#....",
    "....#....",
    "...###...",
    "...###...",
    "..#####..",
    "..#####..",
    ".#######.",
    ".#######.",
    "#########",
});
// The exact complement of Plus: all 81 pixels differ.
constexpr TShape Corners = Shape({
    "###...###",
    "###...###",
    "###...###",
    ".........",
    ".........",
    ".........",
    "###...###",
    "###...###",
    "###...###",
});

struct Marked {
    TColor disc;
    const TShape* shape;
};
// White has no entry, so a white edge gets no mark. The pointers lead to constants that last as
// long as the program.
constexpr Marked Shapes[] = {
    {clBlack, &Square}, {clRed, &Plus},     {clLime, &Ring},      {clYellow, &Cross},
    {clBlue, &Pillars}, {clFuchsia, &Bars}, {clAqua, &Triangle}, {clSilver, &Corners},
};

// Relative luminance and contrast as the web's accessibility guidelines define them.
double Luminance(TColor color)
{
    // Undoes the sRGB curve, taking 0..255 to linear light from 0 to 1.
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(color)) + 0.7152 * channel(GetGValue(color)) +
           0.0722 * channel(GetBValue(color));
}

double Contrast(TColor a, TColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // Larger over smaller makes the argument order irrelevant; results run from 1 for equal
    // colours to 1.05 / 0.05 = 21 for black and white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

const TShape* MarkShape(TColor disc)
{
    for (const Marked& entry : Shapes)
        if (entry.disc == disc)
            return entry.shape;
    return nullptr;
}

// Pure red has luminance 0.2126, so black gives about 5.3 and white 4.0: black wins. Pure blue, at
// 0.0722, gets white. A tie goes to black.
TColor MarkInk(TColor disc) { return Contrast(disc, clBlack) >= Contrast(disc, clWhite) ? clBlack : clWhite; }

// Does not check the size itself: the seed points reach 100, so the picture must be at least 101
// pixels each way.
TColor EdgeColor(const TBitmap& cell, DiscPosition edge)
{
    const int x = DiscSeeds[edge][0], y = DiscSeeds[edge][1];
    std::uint32_t pixel;
    // `pixel` has no value until Solid returns true, so it is read only in this branch.
    if (cell.Solid(pixel))
        return PixelToColor(pixel);
    return PixelToColor(cell.Scanline(y)[x]);
}

std::size_t CellMarks(const TBitmap& cell, std::span<TMark> marks)
{
    // Keeps the fixed seed points and mark places within the picture.
    if (cell.Width() != CellSize || cell.Height() != CellSize)
        return 0;
    std::size_t count = 0;
    // Stops early when `marks` is full, so a short span gets the first edges in DiscPosition
    // order.
    for (int edge = dpTop; edge <= dpBottom && count < marks.size(); ++edge) {
        const TColor disc = EdgeColor(cell, static_cast<DiscPosition>(edge));
        // An edge without a shape uses no slot, so the results stay contiguous.
        if (const TShape* shape = MarkShape(disc))
            marks[count++] = {shape, MarkPlaces[edge][0], MarkPlaces[edge][1], MarkInk(disc)};
    }
    return count;
}
