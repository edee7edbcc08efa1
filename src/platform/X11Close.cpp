// SPDX-License-Identifier: MIT
// On X11 a close request reaches the main window even while a modal box is open.
#include "platform/X11Close.h"

#include "platform/Widgets.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>

#include <cstdlib>

#include <xcb/xcb.h>

namespace {

// Qt drops a window system's close request for a window that a modal box
// blocks. The player asked to quit, so the boxes go and the window closes
// after them, as it would have without them.
class CloseThroughModalBoxes : public QAbstractNativeEventFilter {
public:
    explicit CloseThroughModalBoxes(xcb_connection_t* connection)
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
        if (type != "xcb_generic_event_t" || !deleteWindow_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* request = static_cast<const xcb_client_message_event_t*>(message);
        TForm* form = Application ? Application->MainForm() : nullptr;
        if (request->format != 32 || request->data.data32[0] != deleteWindow_ || !form ||
            !QApplication::activeModalWidget() || Widgets::WindowOf(*form)->effectiveWinId() != request->window)
            return false;
        for (int guard = 0; guard < 16 && QApplication::activeModalWidget(); ++guard) {
            QWidget* box = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(box))
                dialog->reject();
            else
                box->close();
        }
        QMetaObject::invokeMethod(Widgets::WindowOf(*form), &QWidget::close, Qt::QueuedConnection);
        return true;
    }

private:
    xcb_atom_t deleteWindow_ = 0;
};

} // namespace

std::unique_ptr<QAbstractNativeEventFilter> MakeX11CloseFilter()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return nullptr;
    return std::make_unique<CloseThroughModalBoxes>(x11->connection());
}
