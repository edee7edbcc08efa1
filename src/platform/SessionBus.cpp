// SPDX-License-Identifier: MIT
// Keeping the toolkit from starting a session bus of its own.
#include "platform/SessionBus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

// The bus library's own default before it autolaunches: a socket of ours in the runtime directory.
bool RuntimeDirectoryHasABus()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat status {};
    return stat((std::string(runtime) + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_uid == getuid();
}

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

xcb_intern_atom_cookie_t AskForExistingAtom(xcb_connection_t* connection, const std::string& name)
{
    return xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str());
}

xcb_atom_t AtomOf(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Autolaunching finds a bus that an earlier autolaunch on this display
// started: its daemon owns a selection named after the user and the machine.
// The accessibility bus may also be named on the root window, and the toolkit
// reads that name only once it has a session bus, even a new one. The two
// questions go out together, so the answers take two round trips, not four.
bool DisplayNamesABus()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        // Without a display the toolkit starts no further, bus or not.
        return true;
    }
    const passwd* user = getpwuid(getuid());
    const std::string machine = MachineId();
    std::optional<xcb_intern_atom_cookie_t> askedSelection;
    if (user && !machine.empty())
        askedSelection =
            AskForExistingAtom(connection, std::string("_DBUS_SESSION_BUS_SELECTION_") + user->pw_name + "_" + machine);
    const xcb_intern_atom_cookie_t askedAccessibility = AskForExistingAtom(connection, "AT_SPI_BUS");
    const xcb_atom_t selection = askedSelection ? AtomOf(connection, *askedSelection) : xcb_atom_t{XCB_ATOM_NONE};
    const xcb_atom_t accessibility = AtomOf(connection, askedAccessibility);

    std::optional<xcb_get_selection_owner_cookie_t> askedOwner;
    if (selection != XCB_ATOM_NONE)
        askedOwner = xcb_get_selection_owner(connection, selection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::optional<xcb_get_property_cookie_t> askedProperty;
    if (accessibility != XCB_ATOM_NONE && screen)
        askedProperty = xcb_get_property(connection, 0, screen->root, accessibility, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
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

} // namespace

void KeepFromAutolaunchingABus()
{
    // Autolaunching needs an X display; without one the bus library gives up by itself.
    const char* display = std::getenv("DISPLAY");
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") || !display || !*display || RuntimeDirectoryHasABus() ||
        DisplayNamesABus())
        return;
    // An address of no known kind: the bus library fails at once, starting nothing.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
