// SPDX-License-Identifier: MIT
// Started where no display can be opened, the game says why in one line and ends with
// status 1; what else start-up printed is passed on, even should the game die meanwhile.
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

// Runs the game with the inherited environment less every display setting, plus
// `extra`. Without a runtime directory the Wayland library has its own say.
Outcome RunWithout(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "XAUTHORITY" &&
            name != "XDG_RUNTIME_DIR" && name != "XDG_SESSION_TYPE")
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

::testing::AssertionResult OneLineAndStatusOne(const Outcome& outcome, const std::string& cause)
{
    if (!outcome.exited)
        return ::testing::AssertionFailure() << "killed by a signal: status " << outcome.status;
    if (outcome.status != 1 || !outcome.out.empty())
        return ::testing::AssertionFailure() << "status " << outcome.status << ", stdout \"" << outcome.out << '"';
    if (outcome.err != "vorlo: " + cause + "\n")
        return ::testing::AssertionFailure() << "stderr:\n" << outcome.err;
    return ::testing::AssertionSuccess();
}

TEST(NoDisplay, EndsWithOneLineThatNamesTheCauseAndStatusOne)
{
    const std::string nowhere = UnusedDisplay();
    const struct {
        const char* what;
        std::vector<std::string> env;
        std::string cause;
    } cases[] = {
        {"nothing set", {}, "no display is set; set DISPLAY or WAYLAND_DISPLAY"},
        {"X display with no server", {"DISPLAY=" + nowhere}, "the X display " + nowhere + " could not be opened"},
        {"X display on no host",
         {"DISPLAY=no-such-host.invalid:0"},
         "the X display no-such-host.invalid:0 could not be opened"},
        {"Wayland display with no socket",
         {"WAYLAND_DISPLAY=no-such-socket"},
         "the Wayland display no-such-socket could not be opened (XDG_RUNTIME_DIR is not set); DISPLAY is not set"},
        {"X chosen, display with no server",
         {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + nowhere},
         "the X display " + nowhere + " could not be opened"},
        {"Wayland chosen, nothing set", {"QT_QPA_PLATFORM=wayland"}, "no display is set; set DISPLAY or WAYLAND_DISPLAY"},
        {"Wayland chosen, display with no socket",
         {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=no-such-socket", "XDG_RUNTIME_DIR=/tmp"},
         "the Wayland display no-such-socket could not be opened"},
        {"plugin missing",
         {"QT_QPA_PLATFORM=nosuchplugin", "DISPLAY=" + nowhere},
         "the platform plugin \"nosuchplugin\" could not be found"},
        {"both plugins tried, both displays named",
         {"QT_QPA_PLATFORM=wayland;xcb", "WAYLAND_DISPLAY=no-such-socket", "XDG_RUNTIME_DIR=/tmp",
          "DISPLAY=" + nowhere},
         "the Wayland display no-such-socket could not be opened; the X display " + nowhere + " could not be opened"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(OneLineAndStatusOne(RunWithout(c.env), c.cause)) << c.what;
}

TEST(NoDisplay, WhatStartUpPrintedIsPassedOnWhenTheGameDiesMeanwhile)
{
    // Fatal warnings end the game at Qt's first complaint, while stderr is held.
    const Outcome outcome = RunWithout({"QT_FATAL_WARNINGS=1", "QT_QPA_PLATFORM=wayland;xcb",
                                        "WAYLAND_DISPLAY=no-such-socket", "DISPLAY=" + UnusedDisplay()});
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.status, 128 + SIGABRT);
    // The Wayland library's own line, written past Qt, and Qt's messages up to the fatal one.
    EXPECT_NE(outcome.err.find("error: XDG_RUNTIME_DIR"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Could not load the Qt platform plugin \"wayland\""), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("could not connect to display :"), std::string::npos) << outcome.err;
}

TEST(NoDisplay, WhatStartUpPrintedBesidesThePlatformIsPassedOnBeforeTheLine)
{
    const Outcome outcome = RunWithout({"QT_DEBUG_PLUGINS=1", "QT_QPA_PLATFORM=nosuchplugin"});
    EXPECT_EQ(outcome.status, 1);
    const std::string line = "vorlo: the platform plugin \"nosuchplugin\" could not be found\n";
    ASSERT_GT(outcome.err.size(), line.size());
    EXPECT_EQ(outcome.err.substr(outcome.err.size() - line.size()), line);
    EXPECT_NE(outcome.err.find("qt.core.plugin.factoryloader: checking directory path"), std::string::npos);
    // What the line replaces is left out.
    EXPECT_EQ(outcome.err.find("Could not find the Qt platform plugin"), std::string::npos) << outcome.err;
}

} // namespace
