// SPDX-License-Identifier: MIT
// Keeping the toolkit from starting a session bus of its own.
#include "platform/SessionBus.h"

#include "platform/X11.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

void KeepFromAutolaunchingABus()
{
    // Autolaunching needs an X display; without one the bus library gives up by itself.
    const char* display = std::getenv("DISPLAY");
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") || !display || !*display || RuntimeDirectoryHasABus() ||
        X11DisplayNamesABus())
        return;
    // An address of no known kind: the bus library fails at once, starting nothing.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
