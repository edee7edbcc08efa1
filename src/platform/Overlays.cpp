// SPDX-License-Identifier: MIT
// What a form draws over its images: the focus ring and the marks.
#include "platform/Overlays.h"

#include "platform/DevicePixels.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// Two bands, light outside and dark inside, so that one of them stands out on any picture.
constexpr int RingBand = 2;
constexpr QRgb RingOuter = 0xFFFFFFFF, RingInner = 0xFF000000;

// In device pixels, on the square its image lies on, each band `band` wide on every side.
void DrawFocusRing(QPainter& painter, const QRect& square, int band)
{
    for (const auto& [inset, colour] : {std::pair{0, RingOuter}, std::pair{band, RingInner}}) {
        const QRect r = square.adjusted(inset, inset, -inset, -inset);
        const QColor c = QColor::fromRgb(colour);
        painter.fillRect(QRect(r.left(), r.top(), r.width(), band), c);
        painter.fillRect(QRect(r.left(), r.bottom() - band + 1, r.width(), band), c);
        painter.fillRect(QRect(r.left(), r.top() + band, band, r.height() - 2 * band), c);
        painter.fillRect(QRect(r.right() - band + 1, r.top() + band, band, r.height() - 2 * band), c);
    }
}

} // namespace

FocusRing::FocusRing(QWidget* client) : QWidget(client)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // It stays shown and only draws or not, so a screen reader never hears of it.
    setGeometry(QRect());
}

void FocusRing::Follow(QWidget* image)
{
    const bool on = image != nullptr;
    if (on && geometry() != image->geometry()) {
        // Moved, it is repainted where it was and where it is.
        on_ = true;
        setGeometry(image->geometry());
    } else if (on != on_) {
        on_ = on;
        update();
    }
}

void FocusRing::paintEvent(QPaintEvent*)
{
    if (!on_)
        return;
    QPainter painter(this);
    const QTransform device = painter.deviceTransform();
    PaintInDevicePixels(painter);
    DrawFocusRing(painter, DevicePlace(device, QPointF(0, 0), size()).rect, DeviceLength(device, RingBand));
}

MarksLayer::MarksLayer(QWidget* client, const TForm& form, std::function<const TImage*(const QObject*)> imageOf)
    : QWidget(client), form_(form), imageOf_(std::move(imageOf))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Like the ring it stays shown, and covers nothing until the marks show.
    setGeometry(QRect());
}

void MarksLayer::Show(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    // Over every image as they lie now: the layout of a form is fixed once it shows.
    QRect images;
    if (shown)
        for (const QObject* child : parentWidget()->children())
            if (imageOf_(child))
                images |= static_cast<const QWidget*>(child)->geometry();
    setGeometry(images);
}

const QImage& MarksLayer::Inked(const TShape& shape, TColor ink)
{
    for (const Ink& made : inks_)
        if (made.shape == &shape && made.color == ink)
            return made.image;
    QImage image(shape.Width, shape.Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRgb pixel = ColorToPixel(ink);
    for (int y = 0; y < shape.Height; ++y)
        for (int x = 0; x < shape.Width; ++x)
            if (shape.At(x, y))
                image.setPixel(x, y, pixel);
    inks_.push_back({&shape, ink, std::move(image)});
    return inks_.back().image;
}

void MarksLayer::paintEvent(QPaintEvent* event)
{
    if (!form_.OnMarks)
        return;
    // In the client's coordinates, where the images lie.
    const QRect area = event->rect().translated(pos());
    std::optional<QPainter> painter;
    QTransform device;
    std::array<TMark, 8> marks;
    for (const QObject* child : parentWidget()->children()) {
        if (!child->isWidgetType() || child == this)
            continue;
        const auto* view = static_cast<const QWidget*>(child);
        if (view->isHidden() || !view->geometry().intersects(area))
            continue;
        const TImage* image = imageOf_(view);
        if (!image || !image->Picture())
            continue;
        const std::size_t count = std::min(form_.OnMarks(*image, marks), marks.size());
        std::optional<DevicePlace> place;
        for (std::size_t i = 0; i < count; ++i) {
            const TMark& mark = marks[i];
            if (!mark.Shape)
                continue;
            if (!painter) {
                painter.emplace(this);
                device = painter->deviceTransform();
                PaintInDevicePixels(*painter);
            }
            // Each shape pixel lies on the device pixels of the picture pixel beneath it, so
            // a mark keeps its shape at any screen scale and stays inside its disc.
            if (!place)
                place.emplace(device, QPointF(view->pos() - pos()),
                              QSize(image->Picture()->Width(), image->Picture()->Height()));
            QRect on;
            const QImage shown = place->Resampled(Inked(*mark.Shape, mark.Color), QPoint(mark.Left, mark.Top), on);
            painter->drawImage(on.topLeft(), shown);
        }
    }
}
