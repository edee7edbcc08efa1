// SPDX-License-Identifier: MIT
// Draws the icon with the same strokes as the tiles: discs first, outline last.
#include "artwork/Icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Disc colours in the order of DiscPosition.
const TColor IconColors[4] = {clRed, clBlue, clYellow, clLime};

// The whole shape in pixels for one size: lines as thick at every size as the
// 32-pixel icon's one-pixel lines, scaled.
struct IconShape {
    int Size = 0;
    int Line = 1;
    // The box of each disc's circle, in the order of DiscPosition, as Ellipse takes it.
    std::array<TRect, 4> Discs{};
};

IconShape IconGeometry(int size)
{
    IconShape shape;
    shape.Size = size;
    shape.Line = std::max(1, static_cast<int>(std::lround(size / static_cast<double>(IconBaseSize))));
    // A quarter of the side keeps the discs apart and clear of the corners.
    const int r = static_cast<int>(std::lround(size / 4.0));
    const int mid = size / 2;
    shape.Discs[dpTop] = Rect(mid - r, -r, mid + r, r);
    shape.Discs[dpLeft] = Rect(-r, mid - r, r, mid + r);
    shape.Discs[dpRight] = Rect(size - r, mid - r, size + r, mid + r);
    shape.Discs[dpBottom] = Rect(mid - r, size - r, mid + r, size + r);
    return shape;
}

} // namespace

void DrawIcon(TBitmap& target, int size)
{
    target.SetWidth(0);
    target.SetHeight(0);
    target.SetWidth(size);
    target.SetHeight(size);
    const IconShape shape = IconGeometry(size);
    TCanvas* canvas = target.Canvas();
    const int inset = shape.Line - 1;
    for (int position = dpTop; position <= dpBottom; ++position) {
        const TRect& box = shape.Discs[static_cast<std::size_t>(position)];
        // A thick arc is a black disc with the coloured one inside it.
        if (inset > 0) {
            canvas->Brush.Color = clBlack;
            canvas->Ellipse(box.Left, box.Top, box.Right, box.Bottom);
        }
        canvas->Brush.Color = IconColors[position];
        canvas->Ellipse(box.Left + inset, box.Top + inset, box.Right - inset, box.Bottom - inset);
    }
    for (int i = 0; i < shape.Line; ++i) {
        const int last = size - 1 - i;
        canvas->MoveTo(i, i);
        canvas->LineTo(i, last);
        canvas->LineTo(last, last);
        canvas->LineTo(last, i);
        canvas->LineTo(i, i);
    }
}

namespace {

std::string Hex(TColor color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

} // namespace

std::string IconSvg(int margin)
{
    // Pixel i covers [i, i + 1], so a one-pixel arc is a stroke centred half a pixel in.
    const IconShape shape = IconGeometry(IconBaseSize);
    const double s = shape.Size, half = shape.Line / 2.0;
    // Towards the middle of the tile from each disc's centre, in the order of DiscPosition.
    const int inward[4][2] = {{0, 1}, {1, 0}, {-1, 0}, {0, -1}};
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << s << "\" height=\"" << s << "\" viewBox=\"0 0 "
        << s << ' ' << s << "\">\n"
        << "  <title>Vorlo</title>\n"
        << "  <g transform=\"translate(" << margin << ' ' << margin << ") scale(" << (s - 2.0 * margin) / s << ")\">\n"
        << "    <rect width=\"" << s << "\" height=\"" << s << "\" fill=\"" << Hex(clWhite) << "\"/>\n"
        << "    <g stroke=\"" << Hex(clBlack) << "\" stroke-width=\"" << shape.Line << "\">\n";
    // Each half-disc is an open arc from edge to edge: filled as if closed, stroked along
    // the curve alone, so nothing reaches past the tile and no renderer need clip.
    for (int position = dpTop; position <= dpBottom; ++position) {
        const TRect& box = shape.Discs[static_cast<std::size_t>(position)];
        const double cx = (box.Left + box.Right) / 2.0, cy = (box.Top + box.Bottom) / 2.0;
        const double r = (box.Right - box.Left) / 2.0 - half;
        const int dx = inward[position][0], dy = inward[position][1];
        svg << "      <path d=\"M " << cx + r * dy << ' ' << cy - r * dx << " A " << r << ' ' << r << " 0 0 1 "
            << cx - r * dy << ' ' << cy + r * dx << "\" fill=\"" << Hex(IconColors[position]) << "\"/>\n";
    }
    // The outline is a frame filled between two squares of opposite turn: some renderers
    // let a thin stroke bleed past its edge, and so into the margin.
    const int line = shape.Line;
    svg << "    </g>\n"
        << "    <path d=\"M 0 0 H " << s << " V " << s << " H 0 Z M " << line << ' ' << line << " V " << s - line
        << " H " << s - line << " V " << line << " Z\" fill=\"" << Hex(clBlack) << "\"/>\n"
        << "  </g>\n"
        << "</svg>\n";
    return svg.str();
}
