// SPDX-License-Identifier: MIT
// Starting and stopping the private bus and the client, and talking to the client over pipes.
#include "ScreenReader.h"

#include "Spawn.h"

#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

// Runs a private dbus-daemon and a Python client as child processes and exchanges JSON with the
// client, one line per message. The bus has to be up first, because ScreenReader's constructor
// passes the bus address and runtime folder on to its child. Both constructors wait for a first
// line from their child, through LineFrom, before they return. The destructors stop the children,
// and the bus also removes its folder.
extern char** environ;

namespace e2e {

namespace {

// The environment less the bus and display settings of whoever runs the tests, plus `extra`.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra)
{
    const std::string_view dropped[] = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY",
                                        "WAYLAND_DISPLAY"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // Whole names are compared, so dropping DISPLAY leaves a longer name that merely begins
        // with it. An entry without '=' counts as all name.
        const std::string_view name = entry.substr(0, entry.find('='));
        if (std::find(std::begin(dropped), std::end(dropped), name) == std::end(dropped))
            env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Reads one line from a descriptor, keeping what follows it.
std::optional<std::string> LineFrom(int fd, std::string& pending, Ms timeout)
{
    // One deadline for the whole call, so a line that arrives in pieces cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looked at before polling: one read can bring several lines, and those left over would
        // otherwise wait for input that may never come.
        if (const auto eol = pending.find('\n'); eol != std::string::npos) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of input and a read error give the same empty result as a timeout.
        if (n <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

AccessibilityBus::AccessibilityBus()
{
    // mkdtemp writes the folder's real name over the X's, so the string has to be modifiable.
    std::string dir = (std::filesystem::temp_directory_path() / "vorlo-a11y-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        throw std::runtime_error("cannot make a runtime folder");
    runtimeDir_ = dir;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    daemon_ = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                     "--print-address=" + std::to_string(fds[1])},
                    EnvironmentWith({"XDG_RUNTIME_DIR=" + runtimeDir_}), {Discarded, Discarded, Discarded, fds[1]});
    // With this copy of the write end open, a daemon that died early would not show as end of
    // input, and the read would last the full ten seconds.
    close(fds[1]);
    std::string pending;
    const std::optional<std::string> address = LineFrom(fds[0], pending, Ms(10000));
    close(fds[0]);
    if (!address || address->empty()) {
        // The destructor does not run for an object whose constructor throws, so the child and the
        // folder are cleared here.
        StopChild(daemon_);
        std::filesystem::remove_all(runtimeDir_);
        throw std::runtime_error("the session bus did not start");
    }
    address_ = *address;
}

AccessibilityBus::~AccessibilityBus()
{
    // The accessibility bus and its registry end with the session bus.
    StopChild(daemon_);
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
}

std::vector<std::string> AccessibilityBus::Environment() const
{
    return {"DBUS_SESSION_BUS_ADDRESS=" + address_, "XDG_RUNTIME_DIR=" + runtimeDir_};
}

ScreenReader::ScreenReader(const AccessibilityBus& bus)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = Spawn({"/usr/bin/python3", VORLO_SCREEN_READER_SCRIPT}, EnvironmentWith(bus.Environment()),
                 {in[0], out[1], Inherited});
    // The child's ends are closed here so that either side sees end of input when the other goes.
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    // Holds the caller back until the script says it is ready. An empty line means that it ended
    // or took over 15 seconds.
    const std::string ready = ReadLine(Ms(15000));
    if (ready.find("\"ready\"") == std::string::npos)
        throw std::runtime_error("the screen reader's client did not start: " + ready);
}

ScreenReader::~ScreenReader()
{
    close(to_);
    // Without its input the client ends by itself.
    int status = 0;
    // Polls without blocking, and collects the exit status as soon as there is one; the client is
    // stopped by force only after three seconds.
    if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, Ms(3000)))
        StopChild(pid_);
    // Closed last, so that the client can still write while it winds down.
    close(from_);
}

// Turns a timeout, end of input or a failed read into an empty string, which Ask reports as an
// error.
std::string ScreenReader::ReadLine(Ms timeout) { return LineFrom(from_, pending_, timeout).value_or(""); }

QJsonObject ScreenReader::Ask(const QJsonObject& request, Ms timeout)
{
    // Compact JSON contains no line breaks, so the newline added here marks the end of the
    // request.
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    if (write(to_, line.constData(), static_cast<std::size_t>(line.size())) != line.size())
        return {{"error", "the client is gone"}};
    const std::string reply = ReadLine(timeout);
    if (reply.empty())
        return {{"error", "no answer in time"}};
    // A reply that is not a JSON object comes back as an empty object, without an "error" entry.
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
}

} // namespace e2e
