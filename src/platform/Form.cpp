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
#include <QWindow>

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
        if (!isVisible() || size() != fitted_)
            return;
        const QSize frame = FrameSize();
        if (fittedFrame_ == frame)
            return;
        fittedFrame_ = frame;
        Fit(frame);
    }

protected:
    bool event(QEvent* event) override
    {
        // A window manager may report the frame only after the window is shown;
        // Qt 6.11's Wayland decorations come by the end of showing it.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::ShowToParent)
            FitFrame();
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
        resize(ClientFor(outer_ - frame));
        fitted_ = size();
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

