// SPDX-License-Identifier: MIT
// Forms on Qt Widgets: the main window, its stored properties, menu bar and keys.
#include "platform/Controls.h"

#include "platform/Overlays.h"
#include "platform/Widgets.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

#include <cmath>
#include <optional>

namespace {

// The main window keeps its stored outer size once the window manager has
// told how large its frame is, unless that would leave the content too
// little room: then the client area wins and the window grows. A size that
// someone else gives it later, maximised, full screen or dragged, is theirs.
class FormWindow : public QMainWindow {
public:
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
        // A window manager may report the frame only after the window is shown.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            FitFrame();
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        // A compositor tells its fractional scale once the window exists.
        if (event->type() == QEvent::DevicePixelRatioChange && isVisible() && size() == fitted_)
            Fit(FrameSize());
#endif
        return QMainWindow::event(event);
    }

private:
    QSize FrameSize() const { return frameGeometry().size() - geometry().size(); }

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

    QSize outer_, fitted_;
    std::optional<QSize> fittedFrame_;
    bool echoAnswered_ = false;
};

} // namespace

struct TForm::Impl {
    FormWindow window;
    QWidget* client = nullptr;
    MarksLayer* marks = nullptr;
    FocusRing* ring = nullptr;
    std::string caption;
    int left = 0, top = 0, width = 320, height = 240;
    TColor color = clBtnFace;
    TMainMenu* menu = nullptr;
    // The image that last had the focus, which keeps it while the menu bar has the keys.
    QPointer<QWidget> lastFocus;
};

TForm::TForm(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>())
{
    impl_->client = new QWidget(&impl_->window);
    impl_->client->setAutoFillBackground(true);
    impl_->window.setCentralWidget(impl_->client);
    impl_->marks = new MarksLayer(impl_->client, *this);
    impl_->ring = new FocusRing(impl_->client);
    SetBounds(impl_->left, impl_->top, impl_->width, impl_->height);
    SetColor(impl_->color);
    QObject::connect(qApp, &QApplication::focusChanged, &impl_->window, [impl = impl_.get()](QWidget*, QWidget* now) {
        if (now && now->window() == &impl->window && Widgets::ImageOf(now))
            impl->lastFocus = now;
        impl->ring->Follow(now);
    });
}

TForm::~TForm() { DestroyComponents(); }

QWidget* Widgets::WindowOf(const TForm& form) { return &form.impl_->window; }
QWidget* Widgets::ClientOf(const TForm& form) { return form.impl_->client; }
FocusRing* Widgets::FocusRingOf(const TForm& form) { return form.impl_->ring; }

void Widgets::RaiseOverlays(const TForm& form)
{
    form.impl_->marks->raise();
    form.impl_->ring->raise();
}

bool Widgets::IsClient(const QObject* object)
{
    const auto* window = object ? dynamic_cast<const FormWindow*>(object->parent()) : nullptr;
    return window && window->centralWidget() == object;
}

TImage* TForm::ActiveControl() const
{
    if (TImage* focused = Widgets::ImageOf(impl_->window.focusWidget()))
        return focused;
    return Widgets::ImageOf(impl_->lastFocus);
}

void TForm::SetActiveControl(TImage* control)
{
    if (control)
        control->SetFocus();
}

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
                if (TImage* control = ActiveControl())
                    control->SetFocus();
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

