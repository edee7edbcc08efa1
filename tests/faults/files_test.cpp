// SPDX-License-Identifier: MIT
// A session of play and a close, watched by strace: the game creates and writes no file,
// starts no process nor bus of its own, and still finds one wherever one is named.
#include "GameScreen.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

// After the harness and gtest: Xlib's macros would break their headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e {
namespace {

// Whether one whole call, as `strace -f` shows it, wrote a file or changed a
// directory. A call that failed changed nothing: the toolkit, for one, makes
// sure its runtime directory exists by trying to create it.
bool Writes(const std::string& line)
{
    const std::size_t result = line.rfind(") = ");
    if (result == std::string::npos || line.compare(result + 4, 2, "-1") == 0)
        return false;
    static const std::regex creating(R"(\b(creat|mkdir(at)?|renameat2?|rename|linkat|link|symlinkat|symlink|unlinkat|unlink|rmdir|truncate|mknod(at)?|bind)\()");
    static const std::regex opening(R"(\bopen(at2?)?\(.*\b(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND)\b)");
    // Opening the null device to stand in for a closed descriptor writes nothing.
    static const std::regex nullDevice(R"(open(at)?\((AT_FDCWD, )?"/dev/null")");
    if (std::regex_search(line, creating))
        return true;
    return std::regex_search(line, opening) && !std::regex_search(line, nullDevice);
}

TEST(Files, WriteRuleFlagsWritesAndPassesReads)
{
    EXPECT_TRUE(Writes(R"(12 openat(AT_FDCWD, "/root/.cache/fontconfig/x.cache-8", O_RDWR|O_CREAT|O_EXCL, 0666) = 3)"));
    EXPECT_TRUE(Writes(R"(12 mkdir("/tmp/runtime-root", 0700) = 0)"));
    EXPECT_FALSE(Writes(R"(12 mkdir("/tmp/runtime-root", 0700) = -1 EEXIST (File exists))"));
    EXPECT_TRUE(Writes(R"(12 rename("/a.tmp", "/a") = 0)"));
    EXPECT_FALSE(Writes(R"(12 openat(AT_FDCWD, "/usr/share/fonts/x.ttf", O_RDONLY|O_CLOEXEC) = 3)"));
    EXPECT_FALSE(Writes(R"(12 openat(AT_FDCWD, "/dev/null", O_RDWR) = 12)"));
}


// The calls of one run, as `strace -f` shows them; a call that another thread
// interrupts is split in two lines, joined here by process id.
std::vector<std::string> ReadTrace(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> calls;
    std::map<std::string, std::string> unfinished;
    for (std::string line; std::getline(in, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        if (const std::size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
            unfinished[pid] = line.substr(0, cut);
            continue;
        }
        if (const std::size_t resumed = line.find(" resumed>"); resumed != std::string::npos) {
            line = unfinished[pid] + line.substr(resumed + 9);
            unfinished.erase(pid);
        }
        calls.push_back(line);
    }
    return calls;
}

struct Surroundings {
    // Environment entries; an empty value stands for an unset variable.
    std::vector<std::string> environment;
    // A user id to run the game as, or empty for the tests' own.
    std::string user;
};

// One trace file for each case of each test.
std::string TracePath(int row)
{
    return std::string(VORLO_FAULTS_OUTPUT_DIR "/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "." + std::to_string(row) + ".strace";
}

std::vector<std::string> TracedEnvironment(const std::string& trace, const Surroundings& run)
{
    // LeakSanitizer cannot work under a tracer; leaks are the close tests' business.
    std::vector<std::string> environment = {"VORLO_TRACE=" + trace, "VORLO_TRACE_AS=" + run.user,
                                            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"};
    environment.insert(environment.end(), run.environment.begin(), run.environment.end());
    return environment;
}

// Starts the game under strace, plays a little, opens and closes the help box and closes the game.
std::vector<std::string> TracedSession(const Surroundings& run, int row)
{
    const std::string trace = TracePath(row);
    std::filesystem::remove(trace);
    GameScreen::Options options;
    options.program = VORLO_TRACED_GAME;
    options.environment = TracedEnvironment(trace, run);
    {
        GameScreen game(options);
        Scene scene = Scene::Opening();
        game.Click(Side::Tray, 1);
        game.Click(Side::Board, 5);
        scene.Move(Side::Tray, 1, Side::Board, 5);
        game.RightPress(Side::Board, 5);
        scene.turns[1] = 1;
        game.Click(Side::Tray, 9);
        scene.Select(Side::Tray, 9);
        EXPECT_TRUE(game.WaitForScene(scene));
        const Window box = game.OpenHelp();
        EXPECT_NE(box, 0u);
        game.X().RequestClose(box);
        EXPECT_TRUE(game.X().WaitForUnmap(box));
        game.X().RequestClose(game.MainWindow());
        EXPECT_EQ(game.Process().WaitForExit(), 0);
    }
    const std::vector<std::string> calls = ReadTrace(trace);
    EXPECT_GT(calls.size(), 100u) << "the trace " << trace << " is too short to have watched the game";
    return calls;
}

// Whether one whole call started a program or a process: an exec, or a fork
// or clone that made a process. Threads are clones too, of the same process.
bool Starts(const std::string& call)
{
    static const std::regex creating(R"(\b(v?fork|clone3?)\()");
    const std::size_t result = call.rfind(") = ");
    if (result == std::string::npos || call.compare(result + 4, 2, "-1") == 0)
        return false;
    if (call.find(" execve(") != std::string::npos)
        return call.find("\"" VORLO_SETPRIV "\"") == std::string::npos &&
               call.find("\"" VORLO_BINARY "\"") == std::string::npos;
    return std::regex_search(call, creating) && call.find("CLONE_THREAD") == std::string::npos;
}

TEST(Files, StartRuleFlagsProcessesAndPassesThreads)
{
    const struct {
        const char* call;
        bool starts;
    } cases[] = {
        {R"(12 execve("/usr/bin/dbus-launch", ["dbus-launch"], 0x7ffd /* 30 vars */) = 0)", true},
        {R"(12 execve(")" VORLO_BINARY R"(", [")" VORLO_BINARY R"("], 0x7ffd /* 30 vars */) = 0)", false},
        {"12 clone(child_stack=NULL, flags=CLONE_CHILD_CLEARTID|CLONE_CHILD_SETTID|SIGCHLD, "
         "child_tidptr=0x7f1c) = 13",
         true},
        {"12 clone3({flags=CLONE_VM|CLONE_VFORK, exit_signal=SIGCHLD, stack=0x7f1c, stack_size=0x9000}, 88) = 13",
         true},
        {"12 vfork() = 13", true},
        {"12 clone3({flags=CLONE_VM|CLONE_FS|CLONE_FILES|CLONE_SIGHAND|CLONE_THREAD|CLONE_SYSVSEM|CLONE_SETTLS|"
         "CLONE_PARENT_SETTID|CLONE_CHILD_CLEARTID, child_tid=0x7f1c, parent_tid=0x7f1c, exit_signal=0, "
         "stack=0x7f1b, stack_size=0x7fff00, tls=0x7f1c}, 88) = 13",
         false},
        {"12 clone(child_stack=NULL, flags=CLONE_CHILD_CLEARTID|SIGCHLD, child_tidptr=0x7f1c) = -1 EAGAIN "
         "(Resource temporarily unavailable)",
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Starts(c.call), c.starts) << c.call;
}

// The programs and processes that a run started, the game itself and the switch of user aside.
std::vector<std::string> ProgramsStarted(const std::vector<std::string>& calls)
{
    std::vector<std::string> started;
    for (const std::string& call : calls)
        if (Starts(call))
            started.push_back(call);
    return started;
}

std::string Listed(const std::vector<std::string>& calls)
{
    std::string listed;
    for (const std::string& call : calls)
        listed += "\n  " + call;
    return listed;
}

TEST(Files, SessionOfPlayAndCloseCreateAndWriteNoFileAndStartNoProcess)
{
    if (access(VORLO_STRACE, X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    TempDirectory runtime("vorlo-files");
    struct Case {
        const char* name;
        Surroundings run;
    };
    // No session bus is named anywhere, so none may be started either.
    const Case cases[] = {
        {"a runtime directory of the game's own, as a desktop session provides one",
         {{"XDG_RUNTIME_DIR=" + runtime.Path(), "DBUS_SESSION_BUS_ADDRESS="}, ""}},
        {"no runtime directory", {{"XDG_RUNTIME_DIR=", "DBUS_SESSION_BUS_ADDRESS="}, ""}},
        // The user "nobody", whose home does not exist.
        {"a user without a home",
         {{"XDG_RUNTIME_DIR=", "DBUS_SESSION_BUS_ADDRESS=", "HOME=/nonexistent"}, "65534"}},
    };
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        if (!c.run.user.empty() && geteuid() != 0) {
            std::cout << "not tried, as it needs root: " << c.name << "\n";
            continue;
        }
        const std::vector<std::string> calls = TracedSession(c.run, row);
        // Without a runtime directory Qt makes its own, /tmp/runtime-<user>, to
        // look for a sandbox's marker in; that directory is the toolkit's.
        static const std::regex toolkitRuntime(R"(\bmkdir\("/tmp/runtime-[^"/]+", 0700\))");
        std::vector<std::string> writes;
        for (const std::string& call : calls)
            if (Writes(call) && !std::regex_search(call, toolkitRuntime))
                writes.push_back(call);
        EXPECT_TRUE(writes.empty()) << "files written or created:" << Listed(writes);
        const std::vector<std::string> started = ProgramsStarted(calls);
        EXPECT_TRUE(started.empty()) << "programs or processes started:" << Listed(started);
    }
}

// A bus named by the environment, the runtime directory or the display is
// looked for as before; the accessibility bridge goes through it.
TEST(Files, SessionBusIsLookedForWhereverOneIsNamed)
{
    if (access(VORLO_STRACE, X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    TempDirectory runtime("vorlo-files");
    const std::string runtimeBus = runtime.Path() + "/bus";
    // A socket that nobody listens on: the bus is there to be found, not to answer.
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", runtimeBus.c_str());
    ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string named = runtime.Path() + "/named-bus";

    enum class Sign { Connect, Autolaunch };
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        // What the display names, set on the server before the game starts.
        enum { Nothing, Selection, AccessibilityBus } display;
        Sign sign;
        std::string path;
    };
    const Case cases[] = {
        {"the environment", {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + named, "XDG_RUNTIME_DIR="}, Case::Nothing,
         Sign::Connect, named},
        {"the runtime directory", {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=" + runtime.Path()}, Case::Nothing,
         Sign::Connect, runtimeBus},
        {"an earlier autolaunch on the display", {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR="}, Case::Selection,
         Sign::Autolaunch, ""},
        {"the accessibility bus on the root window", {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR="},
         Case::AccessibilityBus, Sign::Autolaunch, ""},
    };
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        const std::string trace = TracePath(row);
        std::filesystem::remove(trace);
        XSession x;
        Display* display = x.Connection();
        const ::Window root = DefaultRootWindow(display);
        if (c.display == Case::Selection) {
            // As the bus launcher names its bus: after the user and the machine.
            std::string machine;
            for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"})
                if (std::ifstream in(path); machine.empty() && in)
                    in >> machine;
            const std::string name = std::string("_DBUS_SESSION_BUS_SELECTION_") + getpwuid(getuid())->pw_name + "_" + machine;
            const ::Window owner = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(display, XInternAtom(display, name.c_str(), False), owner, CurrentTime);
        } else if (c.display == Case::AccessibilityBus) {
            const std::string bus = "unix:path=" + runtime.Path() + "/a11y";
            XChangeProperty(display, root, XInternAtom(display, "AT_SPI_BUS", False), XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bus.data()), static_cast<int>(bus.size()));
        }
        x.Sync();
        Program game(x, VORLO_TRACED_GAME, TracedEnvironment(trace, {c.environment, ""}));
        const std::optional<Window> window = x.WaitForWindow("Vorlo", Ms(20000));
        ASSERT_TRUE(window);
        x.RequestClose(*window);
        EXPECT_EQ(game.WaitForExit(), 0);
        const std::vector<std::string> calls = ReadTrace(trace);
        bool found = false;
        for (const std::string& call : calls)
            found = found || (c.sign == Sign::Connect ? call.find(" connect(") != std::string::npos &&
                                                            call.find("\"" + c.path + "\"") != std::string::npos
                                                      : call.find(" execve(\"/usr/bin/dbus-launch\"") != std::string::npos);
        EXPECT_TRUE(found) << (c.sign == Sign::Connect ? "no connection to " + c.path : "no autolaunch")
                           << " in the trace " << trace;
    }
    close(socketFd);
}

} // namespace
} // namespace e2e
