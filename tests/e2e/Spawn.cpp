// SPDX-License-Identifier: MIT
// Fork and exec for the harness, and the stop that always reaps.
#include "Spawn.h"

#include "XSession.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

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
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
}

} // namespace

pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env, Streams streams)
{
    std::vector<char*> argv = CStrings(args), envp = CStrings(env);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        DieWithParent(parent);
        if (streams.ownGroup)
            setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
        const int sources[] = {streams.in, streams.out, streams.err};
        for (int i = 0; i < 3; ++i)
            if (sources[i] != Inherited)
                dup2(sources[i] == Discarded ? null : sources[i], targets[i]);
        if (streams.keep >= 0)
            fcntl(streams.keep, F_SETFD, 0);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

int StopChild(pid_t pid)
{
    int status = 0;
    // Never a signal or a wait for every child at once.
    if (pid <= 0)
        return status;
    if (waitpid(pid, &status, WNOHANG) == pid)
        return status;
    kill(pid, SIGTERM);
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, Ms(3000))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return status;
}

} // namespace e2e
