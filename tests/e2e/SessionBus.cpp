// SPDX-License-Identifier: MIT
// Starting the private session bus and, on request, the accessibility bus on it.
#include "SessionBus.h"

#include "Spawn.h"

#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

// Starts a private dbus-daemon and, if asked, the accessibility launcher as its client, and builds
// the environments that lead programs to them. The daemon reports its address, which is stored in
// address_; from then on ClientEnvironment carries it, so the launcher and the dbus-send queries
// reach this bus. Stop ends both process groups, from the destructor or when the accessibility
// start fails.
constexpr const char* AccessibilityLauncher = "/usr/libexec/at-spi-bus-launcher";

// Whoever runs the tests has buses and a display of their own, which no private one may reach.
const std::vector<std::string_view> Outside = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                                               "DISPLAY", "WAYLAND_DISPLAY"};

} // namespace

SessionBus::SessionBus() : SessionBus(Options{}) {}

SessionBus::SessionBus(Options options) : options_(std::move(options))
{
    if (options_.runtime.empty()) {
        // Held as a member, so the folder outlives the daemon: the destructor's body stops the
        // processes before the members go.
        ownRuntime_ = std::make_unique<TempDirectory>("vorlo-bus");
        options_.runtime = ownRuntime_->Path();
    }
    // In a process group of its own, so that the services it starts end with it.
    const Reporting bus = SpawnReporting({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
                                          "--address=unix:path=" + options_.runtime + "/bus", "--print-address={fd}"},
                                         ClientEnvironment(), {Discarded, Discarded, Discarded, -1, true},
                                         options_.startTimeout);
    daemon_ = bus.pid;
    // No address means no usable bus. The constructor is about to throw and the destructor will
    // not run, so the child is stopped here. Its exit status tells the cases apart: 127 is the
    // customary code for a command that could not be run.
    if (bus.line.empty()) {
        const int status = StopChild(daemon_);
        daemon_ = -1;
        throw std::runtime_error(WIFEXITED(status) && WEXITSTATUS(status) == 127
                                     ? "the session bus is missing: dbus-daemon cannot be run"
                                     : "the session bus did not start");
    }
    // Must be set before the launcher starts, because ClientEnvironment leaves the address out
    // while it is empty.
    address_ = bus.line;
    if (!options_.accessibility)
        return;
    try {
        // Checked beforehand, so a missing launcher is reported at once and by name.
        if (access(AccessibilityLauncher, X_OK) != 0)
            throw std::runtime_error(std::string("the accessibility bus is missing: no ") + AccessibilityLauncher);
        launcher_ = Spawn({AccessibilityLauncher, "--launch-immediately"}, ClientEnvironment(),
                          {Discarded, Discarded, Discarded, -1, true});
        // A started process is not yet a ready service; the bus counts as up once the name
        // org.a11y.Bus has an owner.
        if (!WaitUntil([&] { return Owned("org.a11y.Bus"); }, options_.startTimeout, Ms(50)))
            throw std::runtime_error("the accessibility bus did not start");
    } catch (...) {
        // A constructor that throws gets no destructor call, so both groups are ended here before
        // the error goes on.
        Stop();
        throw;
    }
}

SessionBus::~SessionBus() { Stop(); }

void SessionBus::Stop()
{
    // The launcher is a client of the daemon and is therefore stopped first.
    StopGroup(launcher_);
    StopGroup(daemon_);
    launcher_ = daemon_ = -1;
}

bool SessionBus::Owned(const std::string& name) const
{
    const Outcome asked = RunToEnd({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                                   ClientEnvironment());
    if (asked.status == 127)
        throw std::runtime_error("the session bus cannot be asked: dbus-send cannot be run");
    // Apart from 127, a failed query just counts as "not owned", so the wait in the constructor
    // can ask again.
    return asked.status == 0 && asked.output.find("boolean true") != std::string::npos;
}

std::vector<std::string> SessionBus::Environment() const
{
    std::vector<std::string> out = {"XDG_RUNTIME_DIR=" + options_.runtime};
    if (!address_.empty())
        out.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    return out;
}

std::vector<std::string> SessionBus::ClientEnvironment(const std::vector<std::string>& entries) const
{
    // The order is the options' entries, then this bus's, then the caller's. Outside names the
    // inherited variables to drop, while the entries gathered here may set the same names anew,
    // such as a private DISPLAY.
    std::vector<std::string> all = options_.environment;
    for (const std::vector<std::string>& more : {Environment(), entries})
        all.insert(all.end(), more.begin(), more.end());
    return EnvironmentWith(all, Outside);
}

} // namespace e2e
