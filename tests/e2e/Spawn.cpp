// SPDX-License-Identifier: MIT
// Fork and exec for the harness, its environments, and the stop that always reaps.
#include "Spawn.h"

#include "XSession.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts programs with fork and exec, talks to them through pipes, and stops and reaps them. Each
// start here goes through Spawn, which ties the child's life to its parent's. RunToEnd wraps a
// Program round a pipe to collect output, while SpawnReporting hands back a bare pid that its
// caller has to stop. Program keeps the decoded status from the one successful waitpid, because a
// reaped pid cannot be waited for again and the system may reuse it.
extern char** environ;

namespace e2e {

namespace {

// The pointers lead into `strings`, which has to stay alive and unchanged until exec. The null at
// the end is the terminator execvpe looks for.
std::vector<char*> CStrings(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Runs in the child between fork and exec: it dies with the parent, or at
// once if the parent is gone already. Only async-signal-safe calls.
void DieWithParent(pid_t parent)
{
    // The signal is asked for before the parent is checked. In the other order, a parent that died
    // between the two calls would go unnoticed and the child would live on.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
}

// An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 128 + 9 = 137.
std::optional<int> DecodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return std::nullopt;
}

} // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries,
                                         const std::vector<std::string_view>& dropped)
{
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::find(dropped.begin(), dropped.end(), nameOf(*e)) == dropped.end())
            env.emplace_back(*e);
    // Dropping affects inherited entries alone, so a name in both lists ends up with its value
    // from `entries`. Of two entries with the same name the later one wins, since it replaces the
    // earlier.
    for (const std::string& entry : entries) {
        auto same = std::find_if(env.begin(), env.end(), [&](const std::string& e) { return nameOf(e) == nameOf(entry); });
        if (same != env.end())
            *same = entry;
        else
            env.push_back(entry);
    }
    return env;
}

pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env, Streams streams)
{
    // Both arrays are built before the fork, because allocating memory in the child of a threaded
    // process could deadlock.
    std::vector<char*> argv = CStrings(args), envp = CStrings(env);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        DieWithParent(parent);
        if (streams.ownGroup)
            setpgid(0, 0);
        // Close-on-exec removes this descriptor at exec, but the copies dup2 makes do not inherit
        // that flag, so the standard streams stay open.
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
        const int sources[] = {streams.in, streams.out, streams.err};
        for (int i = 0; i < 3; ++i)
            if (sources[i] != Inherited)
                dup2(sources[i] == Discarded ? null : sources[i], targets[i]);
        // The flag is cleared in the child's own descriptor table. The parent's copy keeps it, so
        // other programs started later do not inherit the descriptor.
        if (streams.keep >= 0)
            fcntl(streams.keep, F_SETFD, 0);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

pid_t SpawnWithOutput(std::vector<std::string> args, std::vector<std::string> env, const std::string& output,
                      bool ownGroup)
{
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Streams streams;
    streams.out = streams.err = out >= 0 ? out : Inherited;
    streams.ownGroup = ownGroup;
    try {
        const pid_t pid = Spawn(std::move(args), std::move(env), streams);
        if (out >= 0)
            close(out);
        return pid;
    } catch (...) {
        if (out >= 0)
            close(out);
        throw;
    }
}

std::optional<std::string> ReadLine(int fd, std::string& pending, Ms timeout)
{
    // One deadline covers the whole line, so bytes that trickle in do not extend it. A line
    // already in `pending` is returned even when no time is left.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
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
        if (n <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

Outcome RunToEnd(std::vector<std::string> args, std::vector<std::string> env, Ms timeout)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    Outcome outcome;
    try {
        Program program(std::move(args), std::move(env), Streams{Discarded, fds[1], Inherited});
        // While the parent held this write end, the pipe would not reach its end after the
        // program's exit. The -1 keeps the handler below from closing the descriptor twice.
        close(fds[1]);
        fds[1] = -1;
        // The output up to its end, which comes when the program ends.
        std::string pending;
        while (const std::optional<std::string> line = ReadLine(fds[0], pending, timeout))
            outcome.output += *line + "\n";
        outcome.output += pending;
        outcome.status = program.WaitForExit(timeout);
    } catch (...) {
        close(fds[0]);
        if (fds[1] >= 0)
            close(fds[1]);
        throw;
    }
    close(fds[0]);
    return outcome;
}

Reporting SpawnReporting(std::vector<std::string> args, std::vector<std::string> env, Streams streams, Ms timeout)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    for (std::string& arg : args)
        if (const auto at = arg.find("{fd}"); at != std::string::npos)
            arg.replace(at, 4, std::to_string(fds[1]));
    streams.keep = fds[1];
    Reporting out;
    try {
        out.pid = Spawn(std::move(args), std::move(env), streams);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // With this copy closed, a server that dies before it reports ends the read at once instead of
    // using up the timeout.
    close(fds[1]);
    std::string pending;
    out.line = ReadLine(fds[0], pending, timeout).value_or("");
    close(fds[0]);
    return out;
}

int StopChild(pid_t pid)
{
    int status = 0;
    // Never a signal or a wait for every child at once.
    if (pid <= 0)
        return status;
    if (waitpid(pid, &status, WNOHANG) == pid)
        return status;
    // The child gets three seconds to act on SIGTERM. SIGKILL cannot be caught, so the wait after
    // it may block.
    kill(pid, SIGTERM);
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, Ms(3000))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return status;
}

void StopGroup(pid_t pid)
{
    if (pid <= 0)
        return;
    // The leader may shut down in order before the rest is killed. The negative pid addresses the
    // group, whose number is the leader's pid.
    StopChild(pid);
    kill(-pid, SIGKILL);
}

Program::Program(std::vector<std::string> args, std::vector<std::string> env, Streams streams)
    : pid_(Spawn(std::move(args), std::move(env), streams))
{
}

Program::Program(std::vector<std::string> args, std::vector<std::string> env, const std::string& output)
    : pid_(SpawnWithOutput(std::move(args), std::move(env), output))
{
}

Program::~Program()
{
    if (!status_)
        StopChild(pid_);
}

bool Program::Reap(int options)
{
    if (status_)
        return true;
    int status = 0;
    if (waitpid(pid_, &status, options) != pid_)
        return false;
    Ended(status);
    return true;
}

void Program::Ended(int status)
{
    status_ = DecodeStatus(status);
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

bool Program::Running() { return !Reap(WNOHANG); }

std::optional<int> Program::WaitForExit(Ms timeout)
{
    WaitUntil([&] { return Reap(WNOHANG); }, timeout);
    return status_;
}

void Program::Terminate()
{
    if (!status_)
        Ended(StopChild(pid_));
}

} // namespace e2e
