// SPDX-License-Identifier: MIT
// Starting and stopping the client, and talking to it over pipes.
#include "ScreenReader.h"

#include "Spawn.h"

#include <QJsonDocument>

#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

// Returns only once the client has written a line holding "ready", so the first Ask cannot run
// ahead of the script's start.
ScreenReader::ScreenReader(const SessionBus& bus)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = Spawn({"/usr/bin/python3", VORLO_SCREEN_READER_SCRIPT}, bus.ClientEnvironment(),
                 {in[0], out[1], Inherited});
    // The child's ends are closed here: while this process held out[1], reading from_ would never
    // meet end of file after the client exits.
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    const std::string ready = ReadLine(Ms(15000));
    if (ready.find("\"ready\"") == std::string::npos)
        throw std::runtime_error("the screen reader's client did not start: " + ready);
}

ScreenReader::~ScreenReader()
{
    close(to_);
    // Without its input the client ends by itself.
    int status = 0;
    // The check itself reaps the client, so StopChild runs only when it has not ended within three
    // seconds.
    if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, Ms(3000)))
        StopChild(pid_);
    close(from_);
}

std::string ScreenReader::ReadLine(Ms timeout) { return e2e::ReadLine(from_, pending_, timeout).value_or(""); }

QJsonObject ScreenReader::Ask(const QJsonObject& request, Ms timeout)
{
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
