// SPDX-License-Identifier: MIT
// What assistive technology reads over AT-SPI, on a private session bus: the
// help box is a dialog that holds the game until it is closed.
#include "GameScreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

// A session bus of its own, which starts the accessibility bus on demand.
class SessionBus {
public:
    SessionBus()
    {
        char dir[] = "/tmp/vorlo-bus-XXXXXX";
        if (!mkdtemp(dir))
            throw std::runtime_error("mkdtemp failed");
        dir_ = dir;
        address_ = "unix:path=" + dir_ + "/bus";
        std::string listen = "--address=" + address_;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (!WaitUntil([&] { return std::filesystem::exists(dir_ + "/bus"); }, Ms(10000)))
            throw std::runtime_error("dbus-daemon did not start");
    }
    ~SessionBus()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& Address() const { return address_; }

    // What the probe reads of the game's windows.
    std::string Probe() const
    {
        const std::string command =
            "env DBUS_SESSION_BUS_ADDRESS='" + address_ + "' /usr/bin/python3 '" VORLO_ATSPI_PROBE "' 2>/dev/null";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }

private:
    std::string dir_, address_;
    pid_t pid_ = -1;
};

// The states of the first window of `role` named "Vorlo", or nothing.
std::optional<std::string> StatesOf(const std::string& probed, const std::string& role)
{
    std::istringstream lines(probed);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(role + "|Vorlo|", 0) == 0)
            return line.substr(role.size() + 7);
    return std::nullopt;
}

bool HasState(const std::string& states, const std::string& state)
{
    return ("," + states + ",").find("," + state + ",") != std::string::npos;
}

TEST(AtSpi, HelpBoxIsAModalDialogOverAnUnblockedFrame)
{
    SessionBus bus;
    // The accessibility bus is up before the game looks for it.
    bus.Probe();
    GameScreen::Options options;
    options.environment = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(), "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
    GameScreen game(options);
    std::string probed;
    ASSERT_TRUE(WaitUntil([&] { return StatesOf(probed = bus.Probe(), "frame").has_value(); }, Ms(10000), Ms(100)))
        << probed;
    EXPECT_FALSE(HasState(*StatesOf(probed, "frame"), "modal")) << probed;

    ASSERT_NE(game.OpenHelp(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return StatesOf(probed = bus.Probe(), "dialog").has_value(); }, Ms(10000), Ms(100)))
        << probed;
    EXPECT_TRUE(HasState(*StatesOf(probed, "dialog"), "modal")) << probed;
}

} // namespace
} // namespace e2e
