// SPDX-License-Identifier: MIT
// Raster drawing with the pixel rules the artwork depends on.
#include "Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Desktop values of the system colours until the window layer reports real ones.
TColor systemColors[32] = {};
bool systemColorsReady = false;

void InitSystemColors()
{
    if (systemColorsReady)
        return;
    std::fill(std::begin(systemColors), std::end(systemColors), clBlack);
    systemColors[0x0F] = RGB(240, 240, 240);
    systemColors[0x08] = clBlack;
    systemColorsReady = true;
}

bool IsSystemColor(TColor color) { return (static_cast<std::uint32_t>(color) & 0xFF000000u) == 0xFF000000u; }

} // namespace

TColor ColorToRGB(TColor color)
{
    if (!IsSystemColor(color))
        return color & 0x00FFFFFF;
    InitSystemColors();
    return systemColors[color & 0x1F];
}

void SetSystemColor(TColor systemColor, TColor value)
{
    if (!IsSystemColor(systemColor))
        return;
    InitSystemColors();
    systemColors[systemColor & 0x1F] = ColorToRGB(value);
}

std::uint32_t ColorToPixel(TColor color)
{
    const TColor c = ColorToRGB(color);
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | static_cast<std::uint32_t>(GetBValue(c));
}

TColor PixelToColor(std::uint32_t pixel)
{
    return RGB(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
               static_cast<int>(pixel & 0xFF));
}

TBitmap::TBitmap() : canvas_(*this) {}

void TBitmap::Resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_)
        return;
    std::vector<std::uint32_t> grown(static_cast<std::size_t>(width) * height, ColorToPixel(clWhite));
    for (int y = 0; y < std::min(height, height_); ++y)
        std::copy_n(Scanline(y), std::min(width, width_), &grown[static_cast<std::size_t>(y) * width]);
    pixels_ = std::move(grown);
    width_ = width;
    height_ = height;
}

void TCanvas::Changed() const
{
    if (OnChange)
        OnChange();
}

void TCanvas::MoveTo(int x, int y)
{
    penX_ = x;
    penY_ = y;
}

void TCanvas::LineTo(int x, int y)
{
    // The end point is left out so that joined lines do not paint their shared
    // corner twice; the next line starts there and paints it.
    const std::uint32_t ink = ColorToPixel(Pen.Color);
    int cx = penX_, cy = penY_;
    const int dx = std::abs(x - cx), dy = std::abs(y - cy);
    const int sx = cx < x ? 1 : -1, sy = cy < y ? 1 : -1;
    int err = dx - dy;
    while (cx != x || cy != y) {
        if (target_.Contains(cx, cy))
            target_.Scanline(cy)[cx] = ink;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            cx += sx;
        }
        if (e2 < dx) {
            err += dx;
            cy += sy;
        }
    }
    MoveTo(x, y);
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const long long w = static_cast<long long>(x2) - x1, h = static_cast<long long>(y2) - y1;
    if (w <= 0 || h <= 0)
        return;

    // Each row of the figure is one span, found in doubled coordinates so that
    // pixel centres are integers: X = 2x + 1 - (x1 + x2), likewise Y.
    // The widest row always reaches both sides of the box and the outermost
    // rows always hold the middle pixels, so the figure fills its box exactly.
    const long long parity = (w + 1) & 1;
    const long long minY = (h & 1) ? 0 : 1;
    auto span = [&](int y, int& left, int& right) {
        if (y < y1 || y >= y2)
            return false;
        const long long Y = 2LL * y + 1 - (static_cast<long long>(y1) + y2);
        long long lim;
        if (std::llabs(Y) == minY) {
            lim = w - 1;
        } else {
            const double t = static_cast<double>(Y) / static_cast<double>(h);
            lim = static_cast<long long>(std::floor(static_cast<double>(w) * std::sqrt(1.0 - t * t) + 1e-9));
            if (((lim - parity) & 1) != 0)
                --lim;
            lim = std::max(lim, parity);
        }
        left = static_cast<int>((-lim + x1 + x2 - 1) / 2);
        right = static_cast<int>((lim + x1 + x2 - 1) / 2);
        return true;
    };
    auto inside = [&](int x, int y) {
        int l, r;
        return span(y, l, r) && x >= l && x <= r;
    };

    const std::uint32_t ink = ColorToPixel(Pen.Color), fill = ColorToPixel(Brush.Color);
    const int top = std::max(y1, 0), bottom = std::min(y2, target_.Height());
    for (int y = top; y < bottom; ++y) {
        int l, r;
        span(y, l, r);
        for (int x = std::max(l, 0); x <= std::min(r, target_.Width() - 1); ++x) {
            // An outline pixel touches the outside through an edge: that keeps a
            // fill moving by edges from getting in or out.
            const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            target_.Scanline(y)[x] = edge ? ink : fill;
        }
    }
    Changed();
}

void TCanvas::FillRect(const TRect& rect)
{
    const std::uint32_t fill = ColorToPixel(Brush.Color);
    const int l = std::max(rect.Left, 0), r = std::min(rect.Right, target_.Width());
    const int t = std::max(rect.Top, 0), b = std::min(rect.Bottom, target_.Height());
    for (int y = t; y < b; ++y)
        std::fill(target_.Scanline(y) + l, target_.Scanline(y) + std::max(l, r), fill);
    Changed();
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style)
{
    if (!target_.Contains(x, y))
        return;
    const std::uint32_t key = ColorToPixel(color);
    const int w = target_.Width(), h = target_.Height();
    auto belongs = [&](int px, int py) {
        const bool isKey = target_.Scanline(py)[px] == key;
        return style == fsBorder ? !isKey : isKey;
    };
    if (!belongs(x, y))
        return;

    // The region is found in full before any pixel is painted, so a brush of
    // the region's own colour still ends, and paints what it should.
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * h, 0);
    std::vector<std::pair<int, int>> stack{{x, y}}, region;
    seen[static_cast<std::size_t>(y) * w + x] = 1;
    while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        region.emplace_back(px, py);
        const std::pair<int, int> next[] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
        for (const auto& [nx, ny] : next) {
            if (!target_.Contains(nx, ny))
                continue;
            const std::size_t i = static_cast<std::size_t>(ny) * w + nx;
            if (!seen[i] && belongs(nx, ny)) {
                seen[i] = 1;
                stack.emplace_back(nx, ny);
            }
        }
    }
    const std::uint32_t fill = ColorToPixel(Brush.Color);
    for (const auto& [px, py] : region)
        target_.Scanline(py)[px] = fill;
    Changed();
}

void TCanvas::Draw(int x, int y, const TBitmap& picture)
{
    const int l = std::max(x, 0), r = std::min(x + picture.Width(), target_.Width());
    const int t = std::max(y, 0), b = std::min(y + picture.Height(), target_.Height());
    for (int row = t; row < b; ++row)
        for (int col = l; col < r; ++col)
            target_.Scanline(row)[col] = picture.Scanline(row - y)[col - x];
    Changed();
}

TColor TCanvas::Pixel(int x, int y) const
{
    // Outside the picture there is nothing to read; the library answers white.
    return target_.Contains(x, y) ? PixelToColor(target_.Scanline(y)[x]) : clWhite;
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    if (!target_.Contains(x, y))
        return;
    target_.Scanline(y)[x] = ColorToPixel(color);
    Changed();
}
