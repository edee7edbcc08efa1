// SPDX-License-Identifier: MIT
// The relay process that holds stderr: what it reads, and what it passes on when.
#include "platform/HeldStderr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The control pipe carries records: a kind, then text up to a NUL byte.
constexpr char Kept = 'K', Replaced = 'R', Started = 'S', Failed = 'F';

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Reads what is there now; false once the writers are gone.
bool ReadAvailable(int fd, std::string& into)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

// The Wayland client library's own complaint when it cannot connect; the
// failure's line says the same.
bool ReplacedRawLine(const std::string& line) { return line.rfind("error: XDG_RUNTIME_DIR", 0) == 0; }

[[noreturn]] void Relay(int raw, int control, int out, int done)
{
    fcntl(raw, F_SETFL, O_NONBLOCK);
    fcntl(control, F_SETFL, O_NONBLOCK);
    std::string text, records;
    char verdict = 0;
    bool rawOpen = true;
    while (!verdict) {
        pollfd fds[2] = {{control, POLLIN, 0}, {raw, POLLIN, 0}};
        if (poll(fds, rawOpen ? 2 : 1, -1) < 0 && errno != EINTR)
            break;
        if (rawOpen)
            rawOpen = ReadAvailable(raw, text);
        const bool controlOpen = ReadAvailable(control, records);
        for (std::size_t at = 0; at < records.size();) {
            if (records[at] == Started || records[at] == Failed) {
                verdict = records[at];
                break;
            }
            at = records.find('\0', at);
            if (at == std::string::npos)
                break;
            ++at;
        }
        if (!controlOpen && !verdict)
            break; // the process died
    }
    ReadAvailable(raw, text);

    // Raw output first, as it came; then the toolkit's messages, unless the
    // start went on and the process itself passes them on.
    std::string passed;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (verdict != Failed || !ReplacedRawLine(line))
            passed += line;
        at = end;
    }
    if (verdict != Started)
        for (std::size_t at = 0; at < records.size() && records[at] != Started && records[at] != Failed;) {
            const std::size_t end = records.find('\0', at);
            if (end == std::string::npos)
                break;
            if (records[at] == Kept || verdict != Failed)
                passed.append(records, at + 1, end - at - 1);
            at = end + 1;
        }
    WriteAll(out, passed.data(), passed.size());
    // Said before the end: undoing this copy of the process takes longer than all the rest.
    WriteAll(done, &Started, 1);
    _exit(0);
}

} // namespace

HeldStderr::HeldStderr()
{
    std::fflush(stderr);
    int raw[2], control[2], done[2];
    if (pipe2(raw, O_CLOEXEC) != 0)
        return;
    if (pipe2(control, O_CLOEXEC) != 0) {
        close(raw[0]);
        close(raw[1]);
        return;
    }
    if (pipe2(done, O_CLOEXEC) != 0) {
        for (const int fd : {raw[0], raw[1], control[0], control[1]})
            close(fd);
        return;
    }
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const pid_t relay = saved_ < 0 ? -1 : fork();
    if (relay == 0) {
        close(raw[1]);
        close(control[1]);
        close(done[0]);
        Relay(raw[0], control[0], saved_, done[1]);
    }
    close(raw[0]);
    close(control[0]);
    close(done[1]);
    if (relay < 0 || dup2(raw[1], 2) < 0) {
        close(raw[1]);
        close(control[1]);
        close(done[0]);
        if (relay > 0) {
            // An empty verdict-less end: the relay passes on nothing and goes.
            waitpid(relay, nullptr, 0);
        }
        if (saved_ >= 0)
            close(saved_);
        saved_ = -1;
        return;
    }
    close(raw[1]);
    control_ = control[1];
    done_ = done[0];
    relay_ = relay;
}

HeldStderr::~HeldStderr()
{
    Release(false);
    Reap();
}

void HeldStderr::Hold(const std::string& text, bool replaced)
{
    if (control_ < 0)
        return;
    std::string record(1, replaced ? Replaced : Kept);
    record += text;
    record += '\0';
    WriteAll(control_, record.data(), record.size());
}

void HeldStderr::Release(bool failed)
{
    if (control_ < 0)
        return;
    std::fflush(stderr);
    const char verdict = failed ? Failed : Started;
    WriteAll(control_, &verdict, 1);
    close(control_);
    control_ = -1;
    char said = 0;
    ssize_t n;
    while ((n = read(done_, &said, 1)) < 0 && errno == EINTR) {
    }
    close(done_);
    done_ = -1;
    // A relay that ended without a word may have passed on part; it has gone once reaped.
    if (n != 1 || failed)
        Reap();
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
}

void HeldStderr::Reap()
{
    if (relay_ < 0)
        return;
    while (waitpid(relay_, nullptr, 0) < 0 && errno == EINTR) {
    }
    relay_ = -1;
}
