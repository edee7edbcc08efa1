// SPDX-License-Identifier: MIT
// The program's icon: one tile with its four discs, drawn at any size.
#pragma once

#include "artwork/TilePictures.h"

#include <array>
#include <string>

// The sizes a desktop looks for; 32 is the icon's own size, the others follow its shape.
constexpr std::array<int, 6> IconSizes = {16, 32, 48, 64, 128, 256};
// The sizes the window itself carries, for title bars and task switchers; the
// theme's files serve launchers and docks the larger ones.
constexpr std::array<int, 5> WindowIconSizes = {16, 24, 32, 48, 64};
constexpr int IconBaseSize = 32;

// Disc colours in the order of DiscPosition.
extern const TColor IconColors[4];

// The whole shape in pixels for one size: lines as thick at every size as the
// 32-pixel icon's one-pixel lines, scaled.
struct IconShape {
    int Size = 0;
    int Line = 1;
    // The box of each disc's circle, in the order of DiscPosition, as Ellipse takes it.
    std::array<TRect, 4> Discs{};
};

IconShape IconGeometry(int size);

// Makes `target` a size x size picture of the icon.
void DrawIcon(TBitmap& target, int size);

// The same shape as a scalable picture, drawn on the 32-pixel grid and set `margin`
// pixels of that grid inside a transparent square.
std::string IconSvg(int margin);
