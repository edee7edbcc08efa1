// SPDX-License-Identifier: MIT
// Started where no display can be opened, the game says so in one line and ends with status 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    bool exited = false;
    int status = -1;
    std::string out, err;
};

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Runs the game with the inherited environment less every display setting, plus `extra`.
Outcome RunWithout(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "XAUTHORITY")
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        char* argv[] = {const_cast<char*>(VORLO_BINARY), nullptr};
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome outcome;
    // Small outputs: one pipe drained after the other cannot block the child.
    outcome.err = ReadAll(err[0]);
    outcome.out = ReadAll(out[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exited = WIFEXITED(status);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// A display number with no server behind it on this machine.
std::string UnusedDisplay()
{
    for (int n = 917;; ++n)
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0)
            return ":" + std::to_string(n);
}

void ExpectOneLineAndStatusOne(const Outcome& outcome)
{
    EXPECT_TRUE(outcome.exited) << "killed by a signal: status " << outcome.status;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "more than one line:\n" << outcome.err;
    EXPECT_NE(outcome.err.find("no display could be opened"), std::string::npos) << outcome.err;
}

TEST(NoDisplay, NothingSetEndsWithOneLineAndStatusOne) { ExpectOneLineAndStatusOne(RunWithout({})); }

TEST(NoDisplay, DisplayPointingNowhereEndsWithOneLineAndStatusOne)
{
    ExpectOneLineAndStatusOne(RunWithout({"DISPLAY=" + UnusedDisplay()}));
    ExpectOneLineAndStatusOne(RunWithout({"DISPLAY=no-such-host.invalid:0"}));
    ExpectOneLineAndStatusOne(RunWithout({"WAYLAND_DISPLAY=no-such-socket"}));
}

TEST(NoDisplay, ChosenPlatformWithoutItsDisplayEndsWithOneLineAndStatusOne)
{
    ExpectOneLineAndStatusOne(RunWithout({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + UnusedDisplay()}));
}

} // namespace
