// SPDX-License-Identifier: MIT
// On X11 a close request reaches the main window even while a modal box is
// open, and a window that another client destroys counts as closed.
#include "platform/X11Close.h"

#include "platform/Widgets.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>

#include <cstdlib>

#include <xcb/xcb.h>

namespace {

// Closes the boxes, then the main window after them, as if the player had
// closed each one.
void CloseFormThroughModalBoxes(QWidget* window)
{
    for (int guard = 0; guard < 16 && QApplication::activeModalWidget(); ++guard) {
        QWidget* box = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->reject();
        else
            box->close();
    }
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
}

// Qt drops a window system's close request for a window that a modal box
// blocks. The player asked to quit, so the boxes go and the window closes
// after them, as it would have without them.
// Qt also takes no notice when another client destroys one of its windows: a
// box would leave the game blocked with nothing to dismiss, a main window
// would leave it running with no window. So a destroyed box counts as
// dismissed with OK and a destroyed main window as closed.
class DroppedCloses : public QAbstractNativeEventFilter {
public:
    explicit DroppedCloses(xcb_connection_t* connection)
    {
        const char name[] = "WM_DELETE_WINDOW";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (reply)
            deleteWindow_ = reply->atom;
        std::free(reply);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_CLIENT_MESSAGE:
            return CloseRequest(*static_cast<const xcb_client_message_event_t*>(message));
        case XCB_DESTROY_NOTIFY:
            Destroyed(static_cast<const xcb_destroy_notify_event_t*>(message)->window);
            return false;
        default:
            return false;
        }
    }

private:
    static QWidget* MainWindow()
    {
        TForm* form = Application ? Application->MainForm() : nullptr;
        return form ? Widgets::WindowOf(*form) : nullptr;
    }

    bool CloseRequest(const xcb_client_message_event_t& request)
    {
        QWidget* window = MainWindow();
        if (!deleteWindow_ || request.format != 32 || request.data.data32[0] != deleteWindow_ || !window ||
            !QApplication::activeModalWidget() || window->effectiveWinId() != request.window)
            return false;
        CloseFormThroughModalBoxes(window);
        return true;
    }

    void Destroyed(xcb_window_t id)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->testAttribute(Qt::WA_WState_Created) || widget->internalWinId() != id)
                continue;
            if (widget == MainWindow())
                CloseFormThroughModalBoxes(widget);
            else if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialog->accept();
            else
                widget->close();
            return;
        }
    }

    xcb_atom_t deleteWindow_ = 0;
};

} // namespace

std::unique_ptr<QAbstractNativeEventFilter> MakeX11CloseFilter()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return nullptr;
    return std::make_unique<DroppedCloses>(x11->connection());
}
