// SPDX-License-Identifier: MIT
// The program's icon: one tile with its four discs, drawn at any size.
#pragma once

#include "artwork/TilePictures.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The sizes a desktop looks for; 32 is the icon's own size, the others follow its shape.
constexpr std::array<int, 6> IconSizes = {16, 32, 48, 64, 128, 256};
// The sizes the window itself carries, for title bars and task switchers; the
// theme's files serve launchers and docks the larger ones.
constexpr std::array<int, 5> WindowIconSizes = {16, 24, 32, 48, 64};
constexpr int IconBaseSize = 32;

// The window's icon at each of WindowIconSizes, drawn by DrawIcon when the
// program is built: for each size its width and height, then its pixels row
// after row as 0xFFRRGGBB words, the layout window managers read.
extern const std::uint32_t WindowIconWords[];
extern const std::size_t WindowIconWordCount;

// Makes `target` a size x size picture of the icon.
void DrawIcon(TBitmap& target, int size);

// The same shape as a scalable picture, drawn on the 32-pixel grid and set `margin`
// pixels of that grid inside a transparent square.
std::string IconSvg(int margin);
