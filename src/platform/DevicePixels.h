// SPDX-License-Identifier: MIT
// Pictures on whole device pixels at any screen scale, and the input that finds them.
#pragma once

#include <QImage>
#include <QRect>

#include <vector>

class QPainter;
class QPointF;
class QTransform;
class QWidget;

// Each picture lies on whole device pixels: each of its edges on the device
// pixel edge nearest to where the scale puts it, which is where Qt clips its
// control, so that a picture is square within one device pixel. Inside, each
// device pixel shows the picture pixel under its centre, counted from the
// picture's own corner, so that its outline is as wide on either side and
// every line of a picture as wide as its neighbours allow. At whole scales
// that is the picture enlarged exactly.
struct DevicePlace {
    // In the painter's device pixels.
    QRect rect;
    // For each device column and row of the rectangle, the picture's column and row it shows.
    std::vector<int> columns, rows;

    // Where a picture of `size` at `origin` lies on the device, `device` mapping
    // the painter's coordinates to device pixels.
    DevicePlace(const QTransform& device, QPointF origin, QSize size);
    // Paints the picture's pixels as they lie there, `picture` being of the
    // size placed, in the device rows of `dirty` alone.
    void Draw(QPainter& painter, const QImage& picture, const QRect& dirty) const;
    // What of a picture pixel box shows there: its device pixels, and the box's pixels they show.
    QImage Resampled(const QImage& shape, QPoint at, QRect& device) const;
};

// Paints in device pixels from here on; restored with the painter's state.
void PaintInDevicePixels(QPainter& painter);

// The device pixels for a length of `pixels`, rounded, at least one.
int DeviceLength(const QTransform& device, int pixels);

// The device pixel of `widget`'s window under `position` in the window, as
// an event's unrounded scene position gives it.
QPoint DevicePixelAt(const QWidget& widget, QPointF position);
// Where `widget`'s picture of `size` lies in its window's device pixels.
QRect DeviceRectOf(const QWidget& widget, QSize size);
