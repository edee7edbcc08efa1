// SPDX-License-Identifier: MIT
// Pictures on whole device pixels at any screen scale.
#include "platform/DevicePixels.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// For each of `device` pixels, the one of `picture` under its centre.
std::vector<int> Sampled(int device, int picture)
{
    std::vector<int> from(static_cast<std::size_t>(std::max(device, 0)));
    for (int i = 0; i < device; ++i)
        from[static_cast<std::size_t>(i)] =
            static_cast<int>((2LL * i + 1) * picture / (2LL * device));
    return from;
}

// The device pixels whose centres lie inside: each edge on the nearest device
// pixel edge, as Qt clips a control's painting at any scale.
QRect Placed(QPointF corner, QSize size, qreal scale)
{
    const auto edge = [](qreal at) { return static_cast<int>(std::lround(at)); };
    const int left = edge(corner.x()), top = edge(corner.y());
    return {left, top, edge(corner.x() + size.width() * scale) - left, edge(corner.y() + size.height() * scale) - top};
}

qreal ScaleOf(const QWidget& widget) { return widget.devicePixelRatioF(); }

QPointF WindowDevicePoint(const QWidget& widget, QPointF position)
{
    return widget.mapTo(widget.window(), position) * ScaleOf(widget);
}

} // namespace

DevicePlace::DevicePlace(const QTransform& device, QPointF origin, QSize size)
    : rect(Placed(device.map(origin), size, device.m11())),
      columns(Sampled(rect.width(), size.width())), rows(Sampled(rect.height(), size.height()))
{
}

void DevicePlace::Draw(QPainter& painter, const QImage& picture, const QRect& dirty) const
{
    if (rect.size() == picture.size()) {
        painter.drawImage(rect.topLeft(), picture);
        return;
    }
    // A band on the stack at a time: a paint allocates nothing, and only the
    // rows that need painting are resampled.
    constexpr int BandPixels = 4096;
    const QRect area = dirty & rect;
    if (area.isEmpty())
        return;
    const int width = rect.width(), pictureWidth = picture.width();
    QRgb onStack[BandPixels];
    std::vector<QRgb> wider(width > BandPixels ? static_cast<std::size_t>(width) : 0);
    QRgb* band = wider.empty() ? onStack : wider.data();
    const int bandRows = std::max(BandPixels / width, 1);
    for (int top = area.top(); top <= area.bottom(); top += bandRows) {
        const int count = std::min(bandRows, area.bottom() + 1 - top);
        for (int y = 0; y < count; ++y) {
            const auto row = static_cast<std::size_t>(top + y - rect.top());
            QRgb* to = band + y * width;
            // Rows that show the same picture row are one copy.
            if (y > 0 && rows[row] == rows[row - 1]) {
                std::copy_n(to - width, width, to);
                continue;
            }
            const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(rows[row]));
            // Scale 2, the commonest after 1, doubles each pixel: a loop the compiler makes short.
            if (width == 2 * pictureWidth)
                for (int x = 0; x < pictureWidth; ++x)
                    to[2 * x] = to[2 * x + 1] = from[x];
            else
                for (int x = 0; x < width; ++x)
                    to[x] = from[columns[static_cast<std::size_t>(x)]];
        }
        const QImage part(reinterpret_cast<const uchar*>(band), width, count, width * 4, picture.format());
        painter.drawImage(QPoint(rect.left(), top), part);
    }
}

QImage DevicePlace::Resampled(const QImage& shape, QPoint at, QRect& device) const
{
    // The device pixels that show the box's columns and rows: one run of each, as the tables only grow.
    auto span = [](const std::vector<int>& from, int first, int count, int& begin, int& end) {
        begin = static_cast<int>(std::lower_bound(from.begin(), from.end(), first) - from.begin());
        end = static_cast<int>(std::lower_bound(from.begin(), from.end(), first + count) - from.begin());
    };
    int left, right, top, bottom;
    span(columns, at.x(), shape.width(), left, right);
    span(rows, at.y(), shape.height(), top, bottom);
    device = QRect(rect.left() + left, rect.top() + top, right - left, bottom - top);
    QImage out(device.size(), shape.format());
    for (int y = 0; y < out.height(); ++y) {
        const auto* from =
            reinterpret_cast<const QRgb*>(shape.constScanLine(rows[static_cast<std::size_t>(top + y)] - at.y()));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            to[x] = from[columns[static_cast<std::size_t>(left + x)] - at.x()];
    }
    return out;
}

void PaintInDevicePixels(QPainter& painter)
{
    painter.setWorldTransform(painter.deviceTransform().inverted());
    // The inverse of a fractional scale is a hair off one: sampled by nearest,
    // that hair moves no pixel, where smoothing would blend every edge a little.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

int DeviceLength(const QTransform& device, int pixels)
{
    return std::max(1, static_cast<int>(std::lround(pixels * device.m11())));
}

QPoint DevicePixelAt(const QWidget& widget, QPointF position)
{
    // A position on a pixel's left or top edge is that pixel's, also when the
    // window system's fixed point, in 256ths of a pixel, puts it a hair before.
    constexpr double Hair = 1.0 / 64;
    const QPointF at = position * ScaleOf(widget);
    return {static_cast<int>(std::floor(at.x() + Hair)), static_cast<int>(std::floor(at.y() + Hair))};
}

QRect DeviceRectOf(const QWidget& widget, QSize size)
{
    return Placed(WindowDevicePoint(widget, QPointF(0, 0)), size, ScaleOf(widget));
}
