// SPDX-License-Identifier: MIT
// What a form draws over its images: the focus ring.
#include "platform/Overlays.h"

#include "platform/Widgets.h"

#include <QApplication>
#include <QPainter>

#include <utility>

namespace {

bool focusRingShown = false;

// Two bands, light outside and dark inside, so that one of them stands out on any picture.
constexpr int RingBand = 2;
constexpr QRgb RingOuter = 0xFFFFFFFF, RingInner = 0xFF000000;

void DrawFocusRing(QPainter& painter, const QRect& square)
{
    for (const auto& [inset, colour] : {std::pair{0, RingOuter}, std::pair{RingBand, RingInner}}) {
        const QRect r = square.adjusted(inset, inset, -inset, -inset);
        const QColor c = QColor::fromRgb(colour);
        painter.fillRect(QRect(r.left(), r.top(), r.width(), RingBand), c);
        painter.fillRect(QRect(r.left(), r.bottom() - RingBand + 1, r.width(), RingBand), c);
        painter.fillRect(QRect(r.left(), r.top() + RingBand, RingBand, r.height() - 2 * RingBand), c);
        painter.fillRect(QRect(r.right() - RingBand + 1, r.top() + RingBand, RingBand, r.height() - 2 * RingBand), c);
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

void FocusRing::Follow(QWidget* focus)
{
    const bool on = focusRingShown && focus && focus->parentWidget() == parentWidget() && Widgets::ImageOf(focus);
    if (on && geometry() != focus->geometry()) {
        // Moved, it is repainted where it was and where it is.
        on_ = true;
        setGeometry(focus->geometry());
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
    DrawFocusRing(painter, rect());
}

bool Widgets::FocusRingShown() { return focusRingShown; }

void Widgets::ShowFocusRing(bool shown)
{
    if (shown == focusRingShown)
        return;
    focusRingShown = shown;
    QWidget* focus = QApplication::focusWidget();
    if (const TImage* image = ImageOf(focus); image && image->form_)
        FocusRingOf(*image->form_)->Follow(focus);
}
