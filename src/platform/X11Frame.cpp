// SPDX-License-Identifier: MIT
// Motif hints and frame extents for a window not yet mapped, straight over the X connection.
#include "platform/X11Frame.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMargins>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace {

// Talks to the window manager through the X connection Qt already holds, about one window named by
// its X id. X11OfferMoveAndCloseOnly writes a property on the window; X11ExpectedFrame sends a
// request and polls for the answer; X11WatchFrame returns an object that reports later changes.
// Both readers go through FrameExtents, which rests on Cardinals, and each read there is a
// blocking round trip to the server. All three do nothing or return empty when Connection gives
// null or the widget has no native window yet.
xcb_connection_t* Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11)
        return nullptr;
    return x11->connection();
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    // The 0 means "not only if it exists", so the server creates a name nobody has used yet. A
    // failed request yields no reply and ends as XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The 32-bit items of a property, or none when it is absent.
std::optional<std::vector<std::uint32_t>> Cardinals(xcb_connection_t* connection, xcb_window_t window,
                                                    xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    std::optional<std::vector<std::uint32_t>> items;
    // An absent property still gets a reply, with type none and format 0, so a non-null reply
    // proves nothing by itself. Only 32-bit items of the type asked for are taken.
    if (reply && reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 16 bytes make 4 items. They are copied because the reply that
        // holds them is freed below.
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
    // The property lists left, right, top, bottom, while QMargins takes left, top, right, bottom.
    // So {1, 2, 30, 4} becomes QMargins(1, 30, 2, 4).
    return QMargins(static_cast<int>((*frame)[0]), static_cast<int>((*frame)[2]), static_cast<int>((*frame)[1]),
                    static_cast<int>((*frame)[3]));
}

// Qt already listens to its windows' property changes; this reads the frame
// extents whenever they change on the one window.
class FrameWatch : public QObject, public QAbstractNativeEventFilter {
public:
    FrameWatch(xcb_connection_t* connection, xcb_window_t window, std::function<void(const QMargins&)> changed)
        : connection_(connection), window_(window), extents_(Atom(connection, "_NET_FRAME_EXTENTS")),
          changed_(std::move(changed))
    {
        // The application keeps a plain pointer to this filter, so the destructor has to take it
        // out again.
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
        // The top bit marks an event another client sent; masking it off leaves the event's kind.
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        // The event says only that the property was set, not to what, so the value is read afresh.
        // A deletion is passed over, and false is returned in every case so that Qt still sees the
        // event.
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

xcb_window_t RootOf(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return xcb_setup_roots_iterator(setup).data->root;
}

} // namespace

void X11OfferMoveAndCloseOnly(QWidget& window)
{
    // internalWinId does not create a native window as winId would; it gives 0 when there is none.
    xcb_connection_t* connection = Connection();
    if (!connection || !window.internalWinId())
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
    // The fields are flags, functions, decorations, input mode and status: here 3, 36 (4 + 32), 26
    // (2 + 8 + 16), 0 and 0. The flags say that only the second and third fields count.
    const std::uint32_t hints[5] = {Functions | Decorations, FuncMove | FuncClose, DecorBorder | DecorTitle | DecorMenu,
                                    0, 0};
    const xcb_atom_t motif = Atom(connection, "_MOTIF_WM_HINTS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.internalWinId()), motif,
                        motif, 32, 5, hints);
    // No reply is awaited here, so without the flush the request could stay in the client's
    // buffer.
    xcb_flush(connection);
}

std::optional<QMargins> X11ExpectedFrame(QWidget& window)
{
    xcb_connection_t* connection = Connection();
    const xcb_window_t id = static_cast<xcb_window_t>(window.internalWinId());
    if (!connection || !id)
        return std::nullopt;
    const xcb_window_t root = RootOf(connection);
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    // A window manager lists the requests it understands on the root window. One that does not
    // list this request is not asked, which spares the full wait below.
    const auto supported = Cardinals(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (!supported || std::find(supported->begin(), supported->end(), request) == supported->end())
        return std::nullopt;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // The event goes to the root window with the masks a window manager listens under;
    // message.window tells it which window is meant.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    // The window manager answers at once or not at all; a short bounded wait
    // keeps a silent one from holding the box back.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // Reads the property directly, since the event loop does not run during the wait. The body
    // runs at least once, so extents already on the window are returned without a sleep.
    do {
        if (const auto frame = FrameExtents(connection, id, extents))
            return frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

std::unique_ptr<QObject> X11WatchFrame(QWidget& window, std::function<void(const QMargins&)> changed)
{
    xcb_connection_t* connection = Connection();
    const xcb_window_t id = static_cast<xcb_window_t>(window.internalWinId());
    if (!connection || !id)
        return nullptr;
    // The watch keeps the X id and not the widget, so it does not follow the widget to a new
    // native window. Destroying the returned object ends the calls.
    return std::make_unique<FrameWatch>(connection, id, std::move(changed));
}
