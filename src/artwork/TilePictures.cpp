// SPDX-License-Identifier: MIT
// Draws the empty cell and the nine tiles from the colour table.
#include "artwork/TilePictures.h"

std::array<std::unique_ptr<TBitmap>, 10> TilePictures;
std::unique_ptr<TBitmap> RotateBuffer;

const TColor TileColors[10][4] = {
    {clWhite, clWhite, clWhite, clWhite},
    {clBlue, clFuchsia, clBlack, clLime},
    {clYellow, clAqua, clBlue, clBlack},
    {clRed, clFuchsia, clAqua, clBlack},
    {clAqua, clLime, clBlue, clSilver},
    {clAqua, clRed, clYellow, clSilver},
    {clRed, clLime, clSilver, clBlue},
    {clBlack, clBlue, clRed, clYellow},
    {clYellow, clLime, clFuchsia, clSilver},
    {clRed, clFuchsia, clSilver, clBlack},
};

namespace {

std::unique_ptr<TBitmap> NewPicture()
{
    auto picture = std::make_unique<TBitmap>();
    picture->SetWidth(CellSize);
    picture->SetHeight(CellSize);
    return picture;
}

void DrawOutline(TCanvas* canvas)
{
    const int last = CellSize - 1;
    canvas->MoveTo(0, 0);
    canvas->LineTo(0, last);
    canvas->LineTo(last, last);
    canvas->LineTo(last, 0);
    canvas->LineTo(0, 0);
}

} // namespace

void BuildTilePictures()
{
    RotateBuffer = NewPicture();
    TilePictures[0] = NewPicture();
    DrawOutline(TilePictures[0]->Canvas());

    for (int t = 1; t <= 9; ++t) {
        TilePictures[t] = NewPicture();
        TCanvas* canvas = TilePictures[t]->Canvas();
        // Each box reaches past the edge, so only the inner half of the disc shows.
        canvas->Ellipse(31, -20, 72, 20);
        canvas->Ellipse(31, 82, 72, 122);
        canvas->Ellipse(-20, 31, 20, 72);
        canvas->Ellipse(82, 31, 122, 72);
        // Drawn last, the outline closes each disc along the edge for the fill.
        DrawOutline(canvas);
    }

    for (int t = 1; t <= 9; ++t) {
        TCanvas* canvas = TilePictures[t]->Canvas();
        for (int position = dpTop; position <= dpBottom; ++position) {
            canvas->Brush.Color = TileColors[t][position];
            canvas->FloodFill(DiscSeeds[position][0], DiscSeeds[position][1], clBlack, fsBorder);
        }
    }
}
