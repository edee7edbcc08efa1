// SPDX-License-Identifier: MIT
// X11 straight over the display connection: close requests, a message box's
// Motif hints and frame extents, and the session bus a display names.
#include "platform/X11.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMargins>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

// Qt's own connection, or null off X11. The name is asked as well: the
// offscreen platform may answer for an X connection of its own.
xcb_connection_t* Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t RootOf(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t{XCB_WINDOW_NONE};
}

// Asks for an atom; several questions can go out before the first answer is read.
xcb_intern_atom_cookie_t AskForAtom(xcb_connection_t* connection, const std::string& name, bool onlyIfExists = false)
{
    return xcb_intern_atom(connection, onlyIfExists, static_cast<std::uint16_t>(name.size()), name.c_str());
}

xcb_atom_t AtomOf(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name)
{
    return AtomOf(connection, AskForAtom(connection, name));
}

// The 32-bit items of a property, or none when it is absent.
std::optional<std::vector<std::uint32_t>> Cardinals(xcb_connection_t* connection, xcb_window_t window,
                                                    xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    std::optional<std::vector<std::uint32_t>> items;
    if (reply && reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        items.emplace(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

std::optional<QMargins> FrameExtents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t extents)
{
    const auto frame = Cardinals(connection, window, extents, XCB_ATOM_CARDINAL);
    if (!frame || frame->size() != 4)
        return std::nullopt;
    return QMargins(static_cast<int>((*frame)[0]), static_cast<int>((*frame)[2]), static_cast<int>((*frame)[1]),
                    static_cast<int>((*frame)[3]));
}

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
    // The atom's answer is read at the first close request, so that start-up
    // does not wait a round trip for it; one never read goes with the connection.
    DroppedCloses(xcb_connection_t* connection, std::function<QWidget*()> mainWindow)
        : mainWindow_(std::move(mainWindow)), connection_(connection),
          askedDeleteWindow_(AskForAtom(connection, "WM_DELETE_WINDOW"))
    {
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
    bool CloseRequest(const xcb_client_message_event_t& request)
    {
        if (askedDeleteWindow_) {
            deleteWindow_ = AtomOf(connection_, *askedDeleteWindow_);
            askedDeleteWindow_.reset();
        }
        QWidget* window = mainWindow_();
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
            if (widget == mainWindow_())
                CloseFormThroughModalBoxes(widget);
            else if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialog->accept();
            else
                widget->close();
            return;
        }
    }

    std::function<QWidget*()> mainWindow_;
    xcb_connection_t* connection_;
    std::optional<xcb_intern_atom_cookie_t> askedDeleteWindow_;
    xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
};

// Qt already listens to its windows' property changes; this reads the frame
// extents whenever they change on the one window.
class FrameWatch : public QObject, public QAbstractNativeEventFilter {
public:
    FrameWatch(xcb_connection_t* connection, xcb_window_t window, std::function<void(const QMargins&)> changed)
        : connection_(connection), window_(window), extents_(Atom(connection, "_NET_FRAME_EXTENTS")),
          changed_(std::move(changed))
    {
        qApp->installNativeEventFilter(this);
    }
    ~FrameWatch() override { qApp->removeNativeEventFilter(this); }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->window == window_ && notify->atom == extents_ && notify->state == XCB_PROPERTY_NEW_VALUE)
            if (const auto frame = FrameExtents(connection_, window_, extents_))
                changed_(*frame);
        return false;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_atom_t extents_;
    std::function<void(const QMargins&)> changed_;
};

// The file's first word. Read with plain calls: a file stream would bring in a few
// hundred kilobytes of the C++ library's stream and locale code, at every start.
std::string MachineId()
{
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                text.append(buffer, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        }
        close(fd);
        const char* const space = " \t\n\v\f\r";
        const std::size_t begin = text.find_first_not_of(space);
        if (begin != std::string::npos)
            return text.substr(begin, text.find_first_of(space, begin) - begin);
    }
    return {};
}

} // namespace

bool OnWayland() { return QGuiApplication::platformName().startsWith(u"wayland"); }

bool OnX11() { return Connection() != nullptr; }

std::unique_ptr<QAbstractNativeEventFilter> MakeX11CloseFilter(std::function<QWidget*()> mainWindow)
{
    xcb_connection_t* connection = Connection();
    if (!connection)
        return nullptr;
    return std::make_unique<DroppedCloses>(connection, std::move(mainWindow));
}

void X11OfferMoveAndCloseOnly(QWidget& window)
{
    xcb_connection_t* connection = Connection();
    const xcb_window_t id = static_cast<xcb_window_t>(window.internalWinId());
    if (!connection || !id)
        return;
    // Qt always adds resizing to the functions it asks for; a box of fixed
    // size that offers it invites a frame with handles that do nothing.
    enum : std::uint32_t {
        Functions = 1u << 0,
        Decorations = 1u << 1,
        FuncMove = 1u << 2,
        FuncClose = 1u << 5,
        DecorBorder = 1u << 1,
        DecorTitle = 1u << 3,
        DecorMenu = 1u << 4,
    };
    const std::uint32_t hints[5] = {Functions | Decorations, FuncMove | FuncClose, DecorBorder | DecorTitle | DecorMenu,
                                    0, 0};
    const xcb_atom_t motif = Atom(connection, "_MOTIF_WM_HINTS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, hints);
    xcb_flush(connection);
}

bool X11AskForFrame(QWidget& window)
{
    xcb_connection_t* connection = Connection();
    const xcb_window_t id = static_cast<xcb_window_t>(window.internalWinId());
    if (!connection || !id)
        return false;
    const xcb_window_t root = RootOf(connection);
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const auto supported = Cardinals(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (!supported || std::find(supported->begin(), supported->end(), request) == supported->end())
        return false;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return true;
}

std::unique_ptr<QObject> X11WatchFrame(QWidget& window, std::function<void(const QMargins&)> changed)
{
    xcb_connection_t* connection = Connection();
    const xcb_window_t id = static_cast<xcb_window_t>(window.internalWinId());
    if (!connection || !id)
        return nullptr;
    return std::make_unique<FrameWatch>(connection, id, std::move(changed));
}

// Autolaunching finds a bus that an earlier autolaunch on this display
// started: its daemon owns a selection named after the user and the machine.
// The accessibility bus may also be named on the root window, and the toolkit
// reads that name only once it has a session bus, even a new one. The two
// questions go out together, so the answers take two round trips, not four.
bool X11DisplayNamesABus()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return true;
    }
    const passwd* user = getpwuid(getuid());
    const std::string machine = MachineId();
    std::optional<xcb_intern_atom_cookie_t> askedSelection;
    if (user && !machine.empty())
        askedSelection =
            AskForAtom(connection, std::string("_DBUS_SESSION_BUS_SELECTION_") + user->pw_name + "_" + machine, true);
    const xcb_intern_atom_cookie_t askedAccessibility = AskForAtom(connection, "AT_SPI_BUS", true);
    const xcb_atom_t selection = askedSelection ? AtomOf(connection, *askedSelection) : xcb_atom_t{XCB_ATOM_NONE};
    const xcb_atom_t accessibility = AtomOf(connection, askedAccessibility);

    std::optional<xcb_get_selection_owner_cookie_t> askedOwner;
    if (selection != XCB_ATOM_NONE)
        askedOwner = xcb_get_selection_owner(connection, selection);
    const xcb_window_t root = RootOf(connection);
    std::optional<xcb_get_property_cookie_t> askedProperty;
    if (accessibility != XCB_ATOM_NONE && root != XCB_WINDOW_NONE)
        askedProperty = xcb_get_property(connection, 0, root, accessibility, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
    bool named = false;
    if (askedOwner) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(connection, *askedOwner, nullptr);
        named = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    if (askedProperty) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(connection, *askedProperty, nullptr);
        named = named || (property && property->type != XCB_ATOM_NONE);
        std::free(property);
    }
    xcb_disconnect(connection);
    return named;
}
