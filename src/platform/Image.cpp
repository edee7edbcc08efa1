// SPDX-License-Identifier: MIT
// Image controls on Qt Widgets: their pictures on screen, the mouse rules and focus.
#include "platform/Controls.h"

#include "platform/Accessible.h"
#include "platform/Keys.h"
#include "platform/Overlays.h"
#include "platform/Touch.h"
#include "platform/Widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

TMouseButton ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

bool HandledButton(Qt::MouseButton b)
{
    return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
}

// The mouse events that the toolkit or the window system make from a touch:
// the touch itself has played, and Qt takes every tap at one spot for a double click.
bool FromTouch(const QMouseEvent* event)
{
    if (event->source() == Qt::MouseEventSynthesizedBySystem)
        return true;
    const QPointingDevice* device = event->pointingDevice();
    return event->source() == Qt::MouseEventSynthesizedByQt && device &&
           device->type() == QInputDevice::DeviceType::TouchScreen;
}

bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// One picture row, each pixel twice.
void WidenRow(const std::uint32_t* from, int width, std::uint32_t* to)
{
    for (int x = 0; x < width; ++x)
        to[2 * x] = to[2 * x + 1] = from[x];
}

// At screen scale 2, Qt's scaled copy costs several times a plain copy for
// every screen pixel. So the rows of `dirty` are blown up here, a band at a
// time, each pixel to a 2 x 2 block, and Qt copies each band as it is. (At
// scale 3 and above, Qt 6.4 to 6.8 still run their scaled copy over such a
// band, so those scales are left to it.)
bool DrawBlownUp(QPainter& painter, const TBitmap& picture, const QRect& dirty)
{
    constexpr int scale = 2;
    // The screen's scale is in the device transform, with where the widget lies.
    const QTransform& device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != scale || device.m22() != scale ||
        device.dx() != std::round(device.dx()) || device.dy() != std::round(device.dy()))
        return false;
    // A band on the stack: no allocation for a paint, and next to no memory more.
    constexpr int bandWords = 4096;
    std::uint32_t band[bandWords];
    const int width = picture.Width(), wide = width * scale;
    const int bandRows = std::min(bandWords / (wide * scale), picture.Height());
    if (bandRows < 1)
        return false;
    const qsizetype stride = wide;
    const int first = std::max(dirty.top(), 0), end = std::min(dirty.bottom() + 1, picture.Height());
    for (int top = first; top < end; top += bandRows) {
        const int count = std::min(bandRows, end - top);
        for (int y = 0; y < count; ++y) {
            const std::uint32_t* from = picture.Scanline(top + y);
            std::uint32_t* to = band + y * scale * stride;
            WidenRow(from, width, to);
            std::copy_n(to, wide, to + stride);
        }
        // A view of the band's first rows, in screen pixels, so that Qt copies it unscaled.
        QImage part(reinterpret_cast<const uchar*>(band), wide, count * scale, wide * 4, QImage::Format_RGB32);
        part.setDevicePixelRatio(scale);
        painter.drawImage(QPointF(0, top), part);
    }
    return true;
}

// Pixel art: at any screen scale each picture pixel stays one solid block. A
// picture of one colour is that colour's fill, without reading its pixels.
void DrawPicture(QPainter& painter, const TBitmap& picture, const QRect& dirty)
{
    const QRect area(0, 0, picture.Width(), picture.Height());
    std::uint32_t pixel;
    if (picture.Solid(pixel)) {
        painter.fillRect(area, QColor::fromRgb(pixel));
        return;
    }
    if (DrawBlownUp(painter, picture, dirty))
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(area, Widgets::Pixels(picture));
}

} // namespace

QImage Widgets::Pixels(const TBitmap& picture)
{
    return QImage(reinterpret_cast<const uchar*>(picture.Scanline(0)), picture.Width(), picture.Height(),
                  picture.Width() * 4, QImage::Format_RGB32);
}

// Shows an image control's picture and turns Qt's mouse events into the
// press and click rules the game expects.
class TImage::View : public QWidget {
public:
    View(TImage& owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setAttribute(Qt::WA_AcceptTouchEvents);
    }

    TImage& Owner() const { return owner_; }

    // A picture that covers the control is all there is to see there, so
    // nothing beneath it needs painting.
    void UpdateOpaque()
    {
        const TBitmap* picture = owner_.Picture();
        setAttribute(Qt::WA_OpaquePaintEvent,
                     picture && picture->Width() >= width() && picture->Height() >= height());
    }

protected:
    bool event(QEvent* event) override
    {
        if (Touch::Handle(*this, *event, touch_))
            return true;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A modifier held for a click is not yet a sign of keyboard use.
            if (!IsModifierKey(key->key()))
                Widgets::ShowFocusRing(true);
            const TKey code = KeyOf(*key);
            if (code && owner_.form_ && owner_.form_->KeyDown(code, ShiftOf(*key)))
                return true;
        }
        return QWidget::event(event);
    }

    // The focus changes nothing of the picture, and the ring over it moves by itself.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

    void paintEvent(QPaintEvent* event) override { PaintPicture(event->rect()); }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (FromTouch(event))
            return;
        Widgets::ShowFocusRing(false);
        Press(event, false);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (FromTouch(event))
            return;
        Widgets::ShowFocusRing(false);
        // Qt also reports a quick press on a neighbouring control as a double
        // click; only a second press on the same control counts as one.
        const bool same = lastPress == this && lastButton == event->button();
        Press(event, same);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || FromTouch(event))
            return;
        const bool click = clickArmed_ && rect().contains(event->position().toPoint());
        clickArmed_ = false;
        if (click)
            owner_.Click();
    }

private:
    void PaintPicture(const QRect& dirty)
    {
        const TBitmap* picture = owner_.Picture();
        if (!picture || picture->Width() == 0 || picture->Height() == 0)
            return;
        QPainter painter(this);
        DrawPicture(painter, *picture, dirty);
    }

    void Press(QMouseEvent* event, bool secondOfDouble)
    {
        const Qt::MouseButton button = event->button();
        if (!HandledButton(button))
            return;
        lastPress = this;
        lastButton = button;
        if (button == Qt::LeftButton)
            clickArmed_ = !secondOfDouble;
        const QPoint at = event->position().toPoint();
        const TShiftState shift = ShiftOf(*event) | (secondOfDouble ? ssDouble : 0);
        owner_.MouseDown(ButtonOf(button), shift, at.x(), at.y());
    }

    static inline QPointer<View> lastPress;
    static inline Qt::MouseButton lastButton = Qt::NoButton;
    TImage& owner_;
    bool clickArmed_ = false;
    // A tap is a left click there, a held finger a right-button press.
    const TouchActions touch_{[this](int x, int y) {
                                  const QPointer<View> alive = this;
                                  owner_.MouseDown(mbLeft, ssLeft, x, y);
                                  if (alive)
                                      owner_.Click();
                              },
                              [this](int x, int y) { owner_.MouseDown(mbRight, ssRight, x, y); }};
};

TImage::TImage(TForm* owner)
    : TComponent(owner), form_(owner), view_(new View(*this, owner ? Widgets::ClientOf(*owner) : nullptr))
{
    view_->setGeometry(left_, top_, width_, height_);
    view_->show();
    if (owner)
        Widgets::RaiseOverlays(*owner);
}

TImage::~TImage() { delete view_; }

QWidget* Widgets::Of(const TImage& image) { return image.view_; }

TImage* Widgets::ImageOf(const QObject* object)
{
    const auto* view = dynamic_cast<const TImage::View*>(object);
    return view ? &view->Owner() : nullptr;
}

void TImage::SetBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    view_->setGeometry(left, top, width, height);
    view_->UpdateOpaque();
    if (form_ && view_->hasFocus())
        Widgets::FocusRingOf(*form_)->Follow(view_);
}

void TImage::SetCursor(TCursor cursor)
{
    cursor_ = cursor;
    if (cursor == crHandPoint)
        view_->setCursor(Qt::PointingHandCursor);
    else
        view_->unsetCursor();
}

void TImage::SetAccessibleName(const std::string& name) { view_->setAccessibleName(QString::fromStdString(name)); }

// Kept here rather than in the widget, whose own change event this toolkit's bridge sends unreadable.
void TImage::SetAccessibleDescription(const std::string& description)
{
    if (description == description_)
        return;
    description_ = description;
    NotifyDescriptionChanged(view_);
}

std::string TImage::AccessibleName() const { return view_->accessibleName().toStdString(); }

void TImage::SetAccessibleMembers(const std::vector<TImage*>& members)
{
    for (TImage* member : members_)
        member->group_ = nullptr;
    members_ = members;
    for (TImage* member : members_)
        member->group_ = this;
}

void TImage::SetAccessibleSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    NotifySelectedChanged(view_, selected);
}

void TImage::SetAccessibleRightPress(const std::string& name, const std::string& localizedName)
{
    rightPressName_ = name;
    rightPressLocalizedName_ = localizedName;
}

void TImage::SetTabStop(bool tabStop)
{
    tabStop_ = tabStop;
    view_->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

bool TImage::Focused() const { return view_->hasFocus(); }

void TImage::SetFocus()
{
    if (tabStop_)
        view_->setFocus(Qt::OtherFocusReason);
}

TCanvas* TImage::Canvas()
{
    if (!picture_) {
        picture_ = std::make_unique<TBitmap>();
        picture_->SetWidth(width_);
        picture_->SetHeight(height_);
        picture_->Canvas()->OnChange = [view = view_] { view->update(); };
        view_->UpdateOpaque();
    }
    return picture_->Canvas();
}

void TImage::Click()
{
    if (OnClick)
        SafeCall([&] { OnClick(this); });
}

void TImage::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        SafeCall([&] { OnMouseDown(this, button, shift, x, y); });
}

