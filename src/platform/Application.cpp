// SPDX-License-Identifier: MIT
// The application on Qt Widgets: start, icon, main window and message loop.
#include "platform/Controls.h"

#include "platform/Accessible.h"
#include "platform/Form.h"
#include "platform/Startup.h"
#include "platform/X11.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

namespace {

// A right press opens no menu anywhere in the program: the game turns tiles with it.
class NoContextMenus : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return event->type() == QEvent::ContextMenu || QObject::eventFilter(watched, event);
    }
};

} // namespace
struct TApplication::Impl {
    std::unique_ptr<QAbstractNativeEventFilter> closeFilter;
    NoContextMenus noContextMenus;
    std::unique_ptr<QApplication> app;
    QIcon icon;
    bool iconShown = false;
};

TApplication::TApplication() : TComponent(nullptr), impl_(std::make_unique<Impl>()) { Application = this; }

namespace {

// Qt's Wayland plugin can deadlock tearing down its display connection: the
// main thread waits for its event thread, which waits on a read the main
// thread prepared. The process is ending anyway, so there the application
// object is left to the end, where nothing waits.
QApplication* leftToTheEnd = nullptr;

} // namespace

TApplication::~TApplication()
{
    DestroyComponents();
    if (impl_->app && OnWayland())
        leftToTheEnd = impl_->app.release();
    impl_->app.reset();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize(int& argc, char** argv)
{
    if (impl_->app)
        return;
    // Before the application exists, so that no screen reader ever sees the
    // toolkit's defaults, and again after it, which installs factories of its own.
    InstallAccessibility();
    impl_->app = StartApplication(argc, argv);
    InstallAccessibility();
    impl_->app->installEventFilter(&impl_->noContextMenus);
    impl_->closeFilter =
        MakeX11CloseFilter([this] { return mainForm_ ? FormView::WindowOf(*mainForm_) : nullptr; });
    if (impl_->closeFilter)
        impl_->app->installNativeEventFilter(impl_->closeFilter.get());
    const QColor face = impl_->app->palette().color(QPalette::Button);
    SetSystemColor(clBtnFace, RGB(face.red(), face.green(), face.blue()));
}

void TApplication::Register(TForm* form)
{
    if (!mainForm_)
        mainForm_ = form;
    QApplication::setApplicationDisplayName(QString::fromStdString(Title));
    if (!DesktopFileName.empty())
        QGuiApplication::setDesktopFileName(QString::fromStdString(DesktopFileName));
    if (!Version.empty())
        QCoreApplication::setApplicationVersion(QString::fromStdString(Version));
    form->DoCreate();
}

void TApplication::SetIcon(const std::uint32_t* words, std::size_t count)
{
    if (!impl_->app)
        return;
    QIcon icon;
    for (std::size_t at = 0; at + 2 <= count;) {
        const std::size_t w = words[at], h = words[at + 1];
        if (w == 0 || h == 0 || w * h > count - at - 2)
            break;
        const QImage image(reinterpret_cast<const uchar*>(words + at + 2), static_cast<int>(w), static_cast<int>(h),
                           static_cast<qsizetype>(w * 4), QImage::Format_RGB32);
        icon.addPixmap(QPixmap::fromImage(image));
        at += 2 + w * h;
    }
    impl_->icon = icon;
    // An application icon set before the main window exists reaches the X
    // server twice as that window is made, every size converted each time;
    // set once its native window exists, it goes out once (see Run).
    if (impl_->iconShown)
        QApplication::setWindowIcon(impl_->icon);
}

int TApplication::Run()
{
    if (!mainForm_)
        return 0;
    if (!impl_->icon.isNull()) {
        FormView::WindowOf(*mainForm_)->winId();
        QApplication::setWindowIcon(impl_->icon);
    }
    impl_->iconShown = true;
    mainForm_->Show();
    return QApplication::exec();
}

