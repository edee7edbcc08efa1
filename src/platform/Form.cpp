// SPDX-License-Identifier: MIT
// Forms on Qt Widgets: the main window, its stored properties, menu bar and keys.
#include "platform/Controls.h"

#include "platform/Form.h"
#include "platform/Overlays.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The main window keeps its stored outer size once the window manager has
// told how large its frame is, unless that would leave the content too
// little room: then the client area wins and the window grows. A size that
// someone else gives it later, maximised, full screen or dragged, is theirs.
class FormWindow : public QMainWindow {
public:
    explicit FormWindow(TForm& form) : form_(form) {}

    TForm& Form() const { return form_; }

    void SetOuterBounds(int left, int top, int width, int height)
    {
        outer_ = QSize(width, height);
        fittedFrame_.reset();
        move(left, top);
        Fit(FrameSize());
    }

    // Fits the window to the frame once for each frame size the window
    // manager reports, for as long as the window has the size it was fitted to.
    void FitFrame()
    {
        // A compositor may hand back the size from before the window grew to
        // whole device pixels, once; that size is still the one fitted.
        const bool echo = size() != fitted_ && OnWholeDevicePixels(size()) == fitted_ && !echoAnswered_;
        if (!isVisible() || (size() != fitted_ && !echo))
            return;
        const QSize frame = FrameSize();
        if (fittedFrame_ == frame && !echo)
            return;
        fittedFrame_ = frame;
        Fit(frame);
        echoAnswered_ = echo;
    }

protected:
    bool event(QEvent* event) override
    {
        // A window manager may report the frame only after the window is shown;
        // Qt 6.11's Wayland decorations come by the end of showing it.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::ShowToParent)
            FitFrame();
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        // A compositor tells its fractional scale once the window exists.
        if (event->type() == QEvent::DevicePixelRatioChange && isVisible() && size() == fitted_)
            Fit(FrameSize());
#endif
        return QMainWindow::event(event);
    }

private:
    // Qt 6.11's Wayland plugin gives its decoration's margins to the window
    // with no move or resize to follow, so the widget's frame geometry lags.
    QSize FrameSize() const
    {
        if (const QWindow* window = windowHandle()) {
            const QMargins frame = window->frameMargins();
            return {frame.left() + frame.right(), frame.top() + frame.bottom()};
        }
        return frameGeometry().size() - geometry().size();
    }

    void Fit(QSize frame)
    {
        resize(OnWholeDevicePixels(ClientFor(outer_ - frame)));
        fitted_ = size();
    }

    // At a fractional scale the window grows to whole device pixels, the least
    // it can: a compositor would resample a window of a fraction more, and blur it.
    QSize OnWholeDevicePixels(QSize size) const
    {
        const qreal scale = devicePixelRatioF();
        for (int step = 1; step <= 8; ++step)
            if (std::abs(step * scale - std::round(step * scale)) < 1e-6)
                return {(size.width() + step - 1) / step * step, (size.height() + step - 1) / step * step};
        return size;
    }

    // The size that gives `wanted`, grown where the controls would not fit below the menu bar.
    QSize ClientFor(QSize wanted)
    {
        QWidget* client = centralWidget();
        if (!client)
            return wanted;
        if (layout())
            layout()->activate();
        const QRect content = client->childrenRect();
        const QSize bars = size() - client->size();
        return wanted.expandedTo(QSize(content.right() + 1, content.bottom() + 1) + bars);
    }

    TForm& form_;
    QSize outer_, fitted_;
    std::optional<QSize> fittedFrame_;
    bool echoAnswered_ = false;
};

} // namespace

struct TForm::Impl {
    explicit Impl(TForm& form) : window(form) {}

    // The image control a widget of this form shows, or null.
    TImage* ImageOn(const QObject* object) const
    {
        for (const auto& [view, image] : images)
            if (view == object)
                return image;
        return nullptr;
    }

    // The image control takes the focus, where it is a tab stop.
    void Focus(const TImage* image) const
    {
        for (const auto& [view, known] : images)
            if (known == image && view->focusPolicy() != Qt::NoFocus)
                view->setFocus(Qt::OtherFocusReason);
    }

    // The ring lies on the focused image while it shows.
    void RingFollows(QWidget* focus) { ring->Follow(ringShown && ImageOn(focus) ? focus : nullptr); }

    void ShowRing(bool shown)
    {
        if (shown == ringShown)
            return;
        ringShown = shown;
        RingFollows(QApplication::focusWidget());
    }

    FormWindow window;
    QWidget* client = nullptr;
    MarksLayer* marks = nullptr;
    FocusRing* ring = nullptr;
    bool ringShown = false;
    std::vector<std::pair<QWidget*, TImage*>> images;
    std::string caption;
    int left = 0, top = 0, width = 320, height = 240;
    TColor color = clBtnFace;
    TMainMenu* menu = nullptr;
    // The image that last had the focus, which keeps it while the menu bar has the keys.
    QPointer<QWidget> lastFocus;
};

TForm::TForm(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>(*this))
{
    Impl* impl = impl_.get();
    impl->client = new QWidget(&impl->window);
    impl->client->setAutoFillBackground(true);
    impl->window.setCentralWidget(impl->client);
    impl->marks = new MarksLayer(impl->client, *this, [impl](const QObject* object) { return impl->ImageOn(object); });
    impl->ring = new FocusRing(impl->client);
    SetBounds(impl->left, impl->top, impl->width, impl->height);
    SetColor(impl->color);
    QObject::connect(qApp, &QApplication::focusChanged, &impl->window, [impl](QWidget*, QWidget* now) {
        if (now && impl->ImageOn(now))
            impl->lastFocus = now;
        impl->RingFollows(now);
    });
}

TForm::~TForm() { DestroyComponents(); }

namespace {

// The form whose window holds the control, or null.
TForm* FormOf(const QWidget& control)
{
    const auto* window = dynamic_cast<const FormWindow*>(control.window());
    return window ? &window->Form() : nullptr;
}

} // namespace

QWidget* FormView::WindowOf(const TForm& form) { return &form.impl_->window; }
QWidget* FormView::ClientOf(const TForm& form) { return form.impl_->client; }

bool FormView::IsClient(const QObject* object)
{
    const auto* window = object ? dynamic_cast<const FormWindow*>(object->parent()) : nullptr;
    return window && window->centralWidget() == object;
}

void FormView::Adopt(TForm& form, TImage& image, QWidget& view)
{
    TForm::Impl* impl = form.impl_.get();
    impl->images.emplace_back(&view, &image);
    QObject::connect(&view, &QObject::destroyed, &impl->window, [impl, gone = &view] {
        std::erase_if(impl->images, [gone](const auto& known) { return known.first == gone; });
    });
    impl->marks->raise();
    impl->ring->raise();
}

void FormView::Moved(const QWidget& view)
{
    TForm* form = FormOf(view);
    if (form && view.hasFocus())
        form->impl_->RingFollows(QApplication::focusWidget());
}

void FormView::KeyPressed(const QWidget& control)
{
    if (TForm* form = FormOf(control))
        form->impl_->ShowRing(true);
}

void FormView::Pressed(const QWidget& control)
{
    if (TForm* form = FormOf(control))
        form->impl_->ShowRing(false);
}

bool FormView::FocusRingShown(const TForm& form) { return form.impl_->ringShown; }

TImage* TForm::ActiveControl() const
{
    if (TImage* focused = impl_->ImageOn(impl_->window.focusWidget()))
        return focused;
    return impl_->ImageOn(impl_->lastFocus);
}

void TForm::SetActiveControl(TImage* control) { impl_->Focus(control); }

bool TForm::KeyDown(TKey key, TShiftState shift)
{
    if (!OnKeyDown)
        return false;
    SafeCall([&] { OnKeyDown(this, key, shift); });
    return key == 0;
}

const std::string& TForm::Caption() const { return impl_->caption; }

void TForm::SetCaption(const std::string& caption)
{
    impl_->caption = caption;
    impl_->window.setWindowTitle(QString::fromStdString(caption));
}

int TForm::Left() const { return impl_->left; }
int TForm::Top() const { return impl_->top; }
int TForm::Width() const { return impl_->width; }
int TForm::Height() const { return impl_->height; }

void TForm::SetBounds(int left, int top, int width, int height)
{
    impl_->left = left;
    impl_->top = top;
    impl_->width = width;
    impl_->height = height;
    impl_->window.SetOuterBounds(left, top, width, height);
}

TColor TForm::Color() const { return impl_->color; }

void TForm::SetColor(TColor color)
{
    impl_->color = color;
    QPalette palette = impl_->client->palette();
    const TColor face = ColorToRGB(color);
    palette.setColor(QPalette::Window, QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
    impl_->client->setPalette(palette);
}

bool TForm::MarksShown() const { return impl_->marks->Shown(); }

void TForm::ShowMarks(bool shown) { impl_->marks->Show(shown); }

TMainMenu* TForm::Menu() const { return impl_->menu; }

void TForm::SetMenu(TMainMenu* menu)
{
    impl_->menu = menu;
    QMenuBar* bar = impl_->window.menuBar();
    bar->clear();
    bar->setVisible(menu != nullptr);
    if (!menu)
        return;
    for (int i = 0; i < menu->Count(); ++i) {
        TMenuItem* item = menu->Items(i);
        QAction* action = bar->addAction(QString::fromStdString(item->Caption));
        QObject::connect(action, &QAction::triggered, [this, bar, item] {
            // Chosen by keys, the command would leave the menu bar with the
            // focus once a modal box has come and gone; the focus goes home first.
            if (bar->hasFocus())
                impl_->Focus(ActiveControl());
            item->Click();
        });
    }
}

void TForm::DoCreate()
{
    if (OnCreate)
        SafeCall([&] { OnCreate(this); });
}

void TForm::Show()
{
    impl_->window.show();
    impl_->window.FitFrame();
}

