// SPDX-License-Identifier: MIT
// Image controls on Qt Widgets: their pictures on screen, the mouse rules and focus.
#include "platform/Controls.h"

#include "platform/Announce.h"
#include "platform/DevicePixels.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/Keys.h"
#include "platform/Touch.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTouchEvent>
#include <QWidget>
#include <QWindow>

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

// The picture's pixels as an image that shares them; the picture must outlive it.
QImage Pixels(const TBitmap& picture)
{
    return QImage(reinterpret_cast<const uchar*>(picture.Scanline(0)), picture.Width(), picture.Height(),
                  picture.Width() * 4, QImage::Format_RGB32);
}

// Pixel art: at any screen scale each picture pixel stays one solid block of
// whole device pixels. A picture of one colour is that colour's fill, without
// reading its pixels.
void DrawPicture(QPainter& painter, const TBitmap& picture, const QRect& dirty)
{
    const QTransform device = painter.deviceTransform();
    const DevicePlace place(device, QPointF(0, 0), QSize(picture.Width(), picture.Height()));
    PaintInDevicePixels(painter);
    std::uint32_t pixel;
    if (picture.Solid(pixel)) {
        painter.fillRect(place.rect, QColor::fromRgb(pixel));
        return;
    }
    place.Draw(painter, Pixels(picture), device.mapRect(QRectF(dirty)).toAlignedRect());
}

} // namespace

// Shows an image control's picture and turns Qt's mouse events into the
// press and click rules the game expects.
class TImage::View : public QWidget {
public:
    View(TImage& owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setAttribute(Qt::WA_AcceptTouchEvents);
        // Moves without a button too, so that the pointer's shape follows the cell drawn under it.
        setMouseTracking(true);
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

    // The image drawn under `position` in the window of `from`, a client or an
    // image on it, or null: the topmost whose device pixels hold the pointer's.
    // Qt finds the control under the position rounded, which at a half device
    // pixel is the neighbour's; the pictures lie on whole device pixels, and so does this.
    static View* DrawnAt(const QWidget& from, QPointF position)
    {
        const QWidget* client = dynamic_cast<const View*>(&from) ? from.parentWidget() : &from;
        if (!client)
            return nullptr;
        const QPoint pixel = DevicePixelAt(from, position);
        const QObjectList& children = client->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            auto* view = dynamic_cast<View*>(*it);
            if (view && !view->isHidden() && DeviceRectOf(*view, view->size()).contains(pixel))
                return view;
        }
        return nullptr;
    }

    // Watches the client under the images: Qt finds it for positions that,
    // rounded, miss every image but may lie on an image's device pixels.
    static void WatchClient(QWidget* client)
    {
        struct Filter : QObject {
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                const QEvent::Type type = event->type();
                if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                    type == QEvent::MouseButtonRelease || type == QEvent::MouseMove)
                    Mouse(*static_cast<QWidget*>(watched), *static_cast<QMouseEvent*>(event));
                return false;
            }
        };
        if (!client || client->property("vorloWatched").toBool())
            return;
        client->setProperty("vorloWatched", true);
        client->setMouseTracking(true);
        auto* filter = new Filter;
        filter->setParent(client);
        client->installEventFilter(filter);
    }

    // Where in its window a pointer event that reached `receiver` lies. Qt
    // hands a control the position rounded and the window's as the scene
    // position, unrounded; an event sent to the control alone carries only its own.
    static QPointF InWindow(const QWidget& receiver, const QEventPoint& point)
    {
        const QPointF mapped = receiver.mapTo(receiver.window(), point.position());
        const QPointF scene = point.scenePosition();
        return std::abs(scene.x() - mapped.x()) <= 0.5 && std::abs(scene.y() - mapped.y()) <= 0.5 ? scene : mapped;
    }

    // Mouse events that reached `receiver`, played on the image drawn under them.
    static void Mouse(QWidget& receiver, QMouseEvent& event)
    {
        if (FromTouch(&event))
            return;
        const QPointF at = InWindow(receiver, event.point(0));
        View* drawn = DrawnAt(receiver, at);
        switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            if (drawn || dynamic_cast<View*>(&receiver))
                FormView::Pressed(drawn ? *drawn : receiver);
            if (!drawn || !HandledButton(event.button()))
                return;
            if (drawn != &receiver && (drawn->focusPolicy() & Qt::ClickFocus))
                drawn->setFocus(Qt::MouseFocusReason);
            // Qt also reports a quick press on a neighbouring control as a double
            // click; only a second press on the same control counts as one.
            const bool secondOfDouble =
                event.type() == QEvent::MouseButtonDblClick && lastPress == drawn && lastButton == event.button();
            drawn->Press(event, at, secondOfDouble);
            return;
        }
        case QEvent::MouseButtonRelease: {
            if (event.button() != Qt::LeftButton)
                return;
            const QPointer<View> pressed = armed;
            armed = nullptr;
            if (pressed && pressed == drawn)
                pressed->owner_.Click();
            return;
        }
        case QEvent::MouseMove:
            // Qt gives the window the shape of the control it found; the one drawn there decides.
            if (QWindow* window = receiver.window()->windowHandle())
                window->setCursor(drawn ? drawn->cursor() : receiver.cursor());
            return;
        default:
            return;
        }
    }

protected:
    bool event(QEvent* event) override
    {
        if (IsTouch(*event)) {
            // A finger plays on the image drawn where it came down.
            if (event->type() == QEvent::TouchBegin) {
                const auto& points = static_cast<QTouchEvent*>(event)->points();
                touchedHere_ = points.isEmpty() ? nullptr : DrawnAt(*this, InWindow(*this, points.first()));
            }
            View* target = touchedHere_ ? touchedHere_.data() : this;
            return Touch::Handle(*target, *event, target->touch_);
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A modifier held for a click is not yet a sign of keyboard use.
            if (!IsModifierKey(key->key()))
                FormView::KeyPressed(*this);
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

    void mousePressEvent(QMouseEvent* event) override { Mouse(*this, *event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { Mouse(*this, *event); }
    void mouseReleaseEvent(QMouseEvent* event) override { Mouse(*this, *event); }
    void mouseMoveEvent(QMouseEvent* event) override { Mouse(*this, *event); }

private:
    static bool IsTouch(const QEvent& event)
    {
        const QEvent::Type type = event.type();
        return type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd ||
               type == QEvent::TouchCancel;
    }

    void PaintPicture(const QRect& dirty)
    {
        const TBitmap* picture = owner_.Picture();
        if (!picture || picture->Width() == 0 || picture->Height() == 0)
            return;
        QPainter painter(this);
        DrawPicture(painter, *picture, dirty);
    }

    void Press(const QMouseEvent& event, QPointF inWindow, bool secondOfDouble)
    {
        const Qt::MouseButton button = event.button();
        lastPress = this;
        lastButton = button;
        if (button == Qt::LeftButton)
            armed = secondOfDouble ? nullptr : this;
        const QPointF at = mapFrom(window(), inWindow);
        const TShiftState shift = ShiftOf(event) | (secondOfDouble ? ssDouble : 0);
        owner_.MouseDown(ButtonOf(button), shift, static_cast<int>(std::floor(at.x())),
                         static_cast<int>(std::floor(at.y())));
    }

    static inline QPointer<View> lastPress;
    static inline Qt::MouseButton lastButton = Qt::NoButton;
    // The image a left press went to, which a release over it clicks.
    static inline QPointer<View> armed;
    TImage& owner_;
    QPointer<View> touchedHere_;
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
    : TComponent(owner), form_(owner), view_(new View(*this, owner ? FormView::ClientOf(*owner) : nullptr))
{
    view_->setGeometry(left_, top_, width_, height_);
    view_->show();
    if (owner) {
        FormView::Adopt(*owner, *this, *view_);
        View::WatchClient(view_->parentWidget());
    }
}

TImage::~TImage() { delete view_; }

QWidget* ImageView::Of(const TImage& image) { return image.view_; }

TImage* ImageView::ImageOf(const QObject* object)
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
    FormView::Moved(*view_);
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

