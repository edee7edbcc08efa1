// SPDX-License-Identifier: MIT
// Raster drawing with the pixel rules the artwork depends on.
#include "Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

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

TBitmap::TBitmap() : canvas_(*this) {}

namespace {

std::shared_ptr<std::uint32_t[]> NewStore(std::size_t size)
{
    // Never empty, so that even an empty picture has a row address to hand out.
    return std::make_shared_for_overwrite<std::uint32_t[]>(std::max<std::size_t>(size, 1));
}

} // namespace

void TBitmap::Resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_)
        return;
    // An empty picture grows white; a solid one stays solid while it only shrinks or grows white.
    const bool empty = width_ == 0 || height_ == 0;
    if (empty || (solid_ && (solidPixel_ == WhitePixel || (width <= width_ && height <= height_)))) {
        width_ = width;
        height_ = height;
        Fill(empty ? WhitePixel : solidPixel_);
        return;
    }
    std::shared_ptr<std::uint32_t[]> grown = NewStore(static_cast<std::size_t>(width) * height);
    std::uint32_t* to = grown.get();
    const TBitmap& self = *this;
    for (int y = 0; y < height; ++y, to += width) {
        const int kept = y < height_ ? std::min(width, width_) : 0;
        if (kept > 0)
            std::copy_n(self.Scanline(y), kept, to);
        std::fill(to + kept, to + width, WhitePixel);
    }
    width_ = width;
    height_ = height;
    store_ = std::move(grown);
    data_ = store_.get();
    writable_ = data_;
    solid_ = false;
}

void TBitmap::Fill(std::uint32_t pixel)
{
    store_.reset();
    data_ = nullptr;
    writable_ = nullptr;
    solid_ = true;
    solidPixel_ = pixel;
}

void TBitmap::Share(const TBitmap& from)
{
    if (&from == this)
        return;
    if (from.solid_ && !from.data_)
        return Fill(from.solidPixel_);
    // Neither picture may write into the pixels in place from now on.
    from.writable_ = nullptr;
    store_ = from.store_;
    data_ = from.data_;
    writable_ = nullptr;
    solid_ = from.solid_;
    solidPixel_ = from.solidPixel_;
}

std::uint32_t* TBitmap::Materialize() const
{
    // Only a solid picture that nothing has read yet comes here.
    const std::size_t size = static_cast<std::size_t>(width_) * height_;
    store_ = NewStore(size);
    std::fill_n(store_.get(), size, solidPixel_);
    data_ = store_.get();
    writable_ = nullptr;
    return data_;
}

std::uint32_t* TBitmap::MakeWritable()
{
    if (!data_) {
        Materialize();
    } else if (store_.use_count() > 1) {
        // Shared: the others keep the old pixels, this picture takes a copy.
        const std::size_t size = static_cast<std::size_t>(width_) * height_;
        std::shared_ptr<std::uint32_t[]> own = NewStore(size);
        std::copy_n(data_, size, own.get());
        store_ = std::move(own);
        data_ = store_.get();
    }
    writable_ = data_;
    solid_ = false;
    return data_;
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
    // Rows outside the box keep the empty span they start with.
    auto span = [&](int y, int& left, int& right) {
        if (y < y1 || y >= y2)
            return;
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
    };
    const std::uint32_t ink = ColorToPixel(Pen.Color), fill = ColorToPixel(Brush.Color);
    const int top = std::max(y1, 0), bottom = std::min(y2, target_.Height());
    if (top >= bottom)
        return Changed();
    // Each row's span is worked out once, with the rows just above and below
    // that the outline test looks at; a row outside the figure is empty.
    const int rows = bottom - top + 2;
    std::vector<int> lefts(rows, 1), rights(rows, 0);
    for (int i = 0; i < rows; ++i)
        span(top - 1 + i, lefts[i], rights[i]);

    for (int y = top; y < bottom; ++y) {
        const int i = y - top + 1;
        const int l = lefts[i], r = rights[i];
        const int from = std::max(l, 0), to = std::min(r, target_.Width() - 1);
        if (from > to)
            continue;
        // An outline pixel touches the outside through an edge: that keeps a
        // fill moving by edges from getting in or out. So a row's ends are
        // outline, and so is whatever the rows above and below do not cover.
        const int innerLeft = std::max({l + 1, lefts[i - 1], lefts[i + 1], from});
        const int innerRight = std::min({r - 1, rights[i - 1], rights[i + 1], to});
        std::uint32_t* row = target_.Scanline(y);
        std::fill(row + from, row + to + 1, ink);
        if (innerLeft <= innerRight)
            std::fill(row + innerLeft, row + innerRight + 1, fill);
    }
    Changed();
}

void TCanvas::FillArea(int l, int t, int r, int b, std::uint32_t pixel)
{
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, target_.Width());
    b = std::min(b, target_.Height());
    if (l >= r || t >= b)
        return;
    std::uint32_t solid;
    if (target_.Solid(solid) && solid == pixel)
        return;
    if (l == 0 && t == 0 && r == target_.Width() && b == target_.Height())
        return target_.Fill(pixel);
    for (int y = t; y < b; ++y)
        std::fill(target_.Scanline(y) + l, target_.Scanline(y) + r, pixel);
}

void TCanvas::FillRect(const TRect& rect)
{
    FillArea(rect.Left, rect.Top, rect.Right, rect.Bottom, ColorToPixel(Brush.Color));
    Changed();
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle)
{
    if (!target_.Contains(x, y))
        return;
    const std::uint32_t key = ColorToPixel(color), fill = ColorToPixel(Brush.Color);
    if (static_cast<const TBitmap&>(target_).Scanline(y)[x] == key)
        return;
    const int w = target_.Width(), h = target_.Height();
    std::uint32_t* pixels = target_.Scanline(0);
    // Each span painted is a whole run of a row's pixels between two of the
    // border colour, so a run is either painted whole or not at all. The spans
    // are kept in order from the left in each row: they alone tell a pixel
    // the fill painted from one that had the brush's colour already.
    struct Span {
        int left, right, next;
    };
    std::vector<int> first(static_cast<std::size_t>(h), -1);
    std::vector<Span> spans;
    // Runs to paint: the open pixels from `left` to `right` of a row, which may reach further.
    struct Run {
        int left, right, row;
    };
    std::vector<Run> runs{{x, x, y}};
    // Queues the open runs of `row` from `from` to `to`, passing over the spans painted.
    auto queueRuns = [&](int row, int from, int to) {
        const std::uint32_t* line = pixels + static_cast<std::size_t>(row) * w;
        int at = from;
        auto queueGap = [&](int end) {
            while (at <= end) {
                while (at <= end && line[at] == key)
                    ++at;
                if (at > end)
                    return;
                const int start = at;
                // Four at a time through the inside, where most of the pixels are.
                while (at + 3 <= end && ((line[at] != key) & (line[at + 1] != key) & (line[at + 2] != key) &
                                         (line[at + 3] != key)))
                    at += 4;
                while (at <= end && line[at] != key)
                    ++at;
                runs.push_back({start, at - 1, row});
            }
        };
        for (int i = first[static_cast<std::size_t>(row)]; i >= 0 && at <= to;
             i = spans[static_cast<std::size_t>(i)].next) {
            const Span& span = spans[static_cast<std::size_t>(i)];
            if (span.right < at)
                continue;
            queueGap(std::min(span.left - 1, to));
            at = std::max(at, span.right + 1);
        }
        queueGap(to);
    };

    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        int before = -1;
        bool painted = false;
        for (int i = first[static_cast<std::size_t>(run.row)]; i >= 0; i = spans[static_cast<std::size_t>(i)].next) {
            const Span& span = spans[static_cast<std::size_t>(i)];
            if (span.right >= run.left) {
                painted = span.left <= run.left;
                break;
            }
            before = i;
        }
        if (painted)
            continue;
        std::uint32_t* line = pixels + static_cast<std::size_t>(run.row) * w;
        int left = run.left, right = run.right;
        while (left > 0 && line[left - 1] != key)
            --left;
        while (right < w - 1 && line[right + 1] != key)
            ++right;
        std::fill(line + left, line + right + 1, fill);
        const int index = static_cast<int>(spans.size());
        auto link = [&]() -> int& {
            return before < 0 ? first[static_cast<std::size_t>(run.row)] : spans[static_cast<std::size_t>(before)].next;
        };
        spans.push_back({left, right, link()});
        link() = index;
        if (run.row > 0)
            queueRuns(run.row - 1, left, right);
        if (run.row < h - 1)
            queueRuns(run.row + 1, left, right);
    }
    Changed();
}

void TCanvas::Draw(int x, int y, const TBitmap& picture)
{
    std::uint32_t solid;
    if (&picture != &target_ && x == 0 && y == 0 && picture.Width() == target_.Width() &&
        picture.Height() == target_.Height()) {
        // The whole picture: share its pixels rather than copy them.
        target_.Share(picture);
    } else if (&picture != &target_ && picture.Solid(solid)) {
        FillArea(x, y, x + picture.Width(), y + picture.Height(), solid);
    } else {
        const int l = std::max(x, 0), r = std::min(x + picture.Width(), target_.Width());
        const int t = std::max(y, 0), b = std::min(y + picture.Height(), target_.Height());
        for (int row = t; row < b && l < r; ++row)
            std::copy_n(picture.Scanline(row - y) + (l - x), r - l, target_.Scanline(row) + l);
    }
    Changed();
}
