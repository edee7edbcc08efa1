// SPDX-License-Identifier: MIT
// Started where no display can be opened, the game says why in one line and ends with status 1;
// what else start-up printed is passed on, whole and in order, also when the game goes on on
// another display, and when fatal warnings end it; on a screen it cannot paint it says so
// likewise; asked for its usage or version, it answers on stdout and ends with status 0.
#include "XSession.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros would break its headers.
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>
#include <thread>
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

// Runs the game with the inherited environment less every display and locale setting, plus
// `extra`: with none of the latter it starts in the portable locale, as from a bare service.
// Without a runtime directory the Wayland library has its own say. With `fullStdout` its
// standard output is a device that takes no byte.
Outcome RunWithout(const std::vector<std::string>& extra, std::vector<std::string> arguments = {},
                   bool fullStdout = false)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        const bool locale = name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0;
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "XAUTHORITY" &&
            name != "XDG_RUNTIME_DIR" && name != "XDG_SESSION_TYPE" && !locale)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    arguments.insert(arguments.begin(), VORLO_BINARY);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int full = fullStdout ? open("/dev/full", O_WRONLY) : -1;
        dup2(full >= 0 ? full : out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        // A game that opens a window and waits must fail the case, not hang it; the timer outlives exec.
        alarm(30);
        execve(argv[0], argv.data(), envp.data());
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
    // The same one line in every locale, one that names no character set too.
    const std::vector<std::string> locales[] = {
        {}, {"LC_ALL=C"}, {"LANG=POSIX"}, {"LANG=C.UTF-8", "LC_CTYPE=C"}, {"LANG=C.UTF-8"}, {"LC_ALL=C.UTF-8"}};
    for (const std::vector<std::string>& locale : locales)
        for (const auto& c : cases) {
            std::vector<std::string> env = locale;
            env.insert(env.end(), c.env.begin(), c.env.end());
            EXPECT_TRUE(OneLineAndStatusOne(RunWithout(env), c.cause))
                << c.what << ", locale: " << ::testing::PrintToString(locale);
        }
}

TEST(NoDisplay, WhatStartUpPrintedIsPassedOnWhenTheGameDiesMeanwhile)
{
    // Fatal warnings or criticals end the game at Qt's first of them; nothing waits then. Qt's
    // first message here is a critical in some versions and a warning in others, so with one
    // of the two settings the game dies at that message and with the other it goes on.
    // The Wayland library's own line, written past Qt, then Qt's messages in order.
    const std::string said[] = {"error: XDG_RUNTIME_DIR", "Failed to create wl_display",
                                "Could not load the Qt platform plugin \"wayland\"", "could not connect to display :"};
    bool wentOn = false;
    for (const char* fatal : {"QT_FATAL_WARNINGS=1", "QT_FATAL_CRITICALS=1"}) {
        SCOPED_TRACE(fatal);
        const Outcome outcome = RunWithout(
            {fatal, "QT_QPA_PLATFORM=wayland;xcb", "WAYLAND_DISPLAY=no-such-socket", "DISPLAY=" + UnusedDisplay()});
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.status, 128 + SIGABRT);
        const std::size_t first = outcome.err.find(said[1]);
        ASSERT_NE(first, std::string::npos) << outcome.err;
        const bool goesOn = outcome.err.find('\n', first) + 1 < outcome.err.size();
        wentOn = wentOn || goesOn;
        std::size_t at = 0;
        for (std::size_t i = 0; i < (goesOn ? std::size(said) : 2) && at != std::string::npos; ++i) {
            at = outcome.err.find(said[i], at);
            EXPECT_NE(at, std::string::npos) << said[i] << " in:\n" << outcome.err;
        }
    }
    EXPECT_TRUE(wentOn) << "Qt's first message was fatal under both settings";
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

TEST(NoDisplay, WhatStartUpPrintedIsPassedOnInOrderWhenTheGameGoesOnOnAnotherDisplay)
{
    e2e::XSession x;
    // The game runs until its window is asked to close.
    std::thread closer([&x] {
        if (const std::optional<Window> window = x.WaitForWindow("Vorlo", e2e::Ms(20000)))
            x.RequestClose(*window);
    });
    const Outcome outcome = RunWithout(
        {"DISPLAY=" + x.DisplayName(), "QT_QPA_PLATFORM=wayland;xcb", "WAYLAND_DISPLAY=no-such-socket"});
    closer.join();
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    // The Wayland library's line, then Qt's, each with its category, as they came.
    const std::string held = "error: XDG_RUNTIME_DIR is invalid or not set in the environment.\n"
                             "Failed to create wl_display (No such file or directory)\n"
                             "qt.qpa.plugin: Could not load the Qt platform plugin \"wayland\" in \"\" even though "
                             "it was found.\n";
    EXPECT_EQ(outcome.err.substr(0, held.size()), held) << outcome.err;
    EXPECT_EQ(outcome.err.find("vorlo:"), std::string::npos) << outcome.err;
}

// Qt paints nothing on fewer than 15 bits a pixel; the window would stay black.
TEST(NoDisplay, ScreenTooShallowToPaintEndsWithOneLineAndStatusOneBeforeAnyWindow)
{
    e2e::XSession::Options shallow;
    shallow.depth = 8;
    e2e::XSession x(shallow);
    Display* display = x.Connection();
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    x.Sync();
    const Outcome outcome = RunWithout({"DISPLAY=" + x.DisplayName(), "QT_QPA_PLATFORM=xcb"});
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "vorlo: the screen's colour depth of 8 bits is not supported; it needs 15 bits or more\n");
    x.Sync();
    int mapped = 0;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        mapped += event.type == MapNotify;
    }
    EXPECT_EQ(mapped, 0) << "a window was shown";
}

const std::string Version = "vorlo 1.0.0.0\n";
const std::string UsageLine = "Usage: vorlo [--help | --version]\n";

struct AnswerCase {
    const char* name;
    std::vector<std::string> environment, arguments;
    const std::string& answer;
};

TEST(NoDisplay, HelpAndVersionAnswerOnStdoutWithStatusZero)
{
    const AnswerCase cases[] = {
        {"version", {}, {"--version"}, Version},
        {"version, display pointing nowhere", {"DISPLAY=" + UnusedDisplay()}, {"--version"}, Version},
        {"version after a toolkit option", {}, {"-platform", "xcb", "--version"}, Version},
        {"version after an unknown argument", {}, {"--nonsense", "--version"}, Version},
        {"help", {}, {"--help"}, UsageLine},
        {"help, Wayland pointing nowhere", {"WAYLAND_DISPLAY=no-such-socket"}, {"--help"}, UsageLine},
        {"help before version", {}, {"--help", "--version"}, UsageLine},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunWithout(c.environment, c.arguments);
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        if (&c.answer == &Version) {
            EXPECT_EQ(outcome.out, Version);
            continue;
        }
        // The usage names every variable the game honours, each at the head of its own entry.
        EXPECT_EQ(outcome.out.substr(0, UsageLine.size()), UsageLine);
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR",
                                     "QT_SCREEN_SCALE_FACTORS"})
            EXPECT_NE(outcome.out.find(std::string("\n  ") + variable + " "), std::string::npos) << variable;
        EXPECT_EQ(outcome.out.back(), '\n');
    }
}

TEST(NoDisplay, AnswerThatCannotBeWrittenEndsWithStatusOne)
{
    for (const char* argument : {"--version", "--help"}) {
        const Outcome outcome = RunWithout({}, {argument}, true);
        EXPECT_TRUE(outcome.exited) << argument;
        EXPECT_EQ(outcome.status, 1) << argument;
        EXPECT_NE(outcome.err.find("cannot write to standard output"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
}

TEST(NoDisplay, OtherArgumentsChangeNothing)
{
    const std::string cause = "no display is set; set DISPLAY or WAYLAND_DISPLAY";
    EXPECT_TRUE(OneLineAndStatusOne(RunWithout({}, {"--nonsense", "-v", "file.txt"}), cause));
    EXPECT_TRUE(OneLineAndStatusOne(RunWithout({}, {"-help"}), cause));
}

} // namespace
