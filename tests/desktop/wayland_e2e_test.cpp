// SPDX-License-Identifier: MIT
// On a Wayland compositor with real input: weston nested in the harness's Xvfb,
// the pointer driven through XTest. Closing the main window with the help box
// open ends the game; the box offers moving and closing only.
#include "GameScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace {

std::uint32_t Brightness(std::uint32_t rgb) { return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3; }

// Weston's output, a window on the session's X server at (0, 0). Smaller than
// the screen, so that the pointer enters it from outside: weston follows the
// pointer only once it has seen it enter.
constexpr Box Output{0, 0, 1200, 960};

// Weston on the session's X server, with a private runtime directory and socket.
class Weston {
public:
    explicit Weston(const XSession& x)
    {
        char dir[] = "/tmp/vorlo-weston-XXXXXX";
        if (!mkdtemp(dir))
            throw std::runtime_error("mkdtemp failed");
        runtime_ = dir;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0 && std::string_view(*e).rfind("DISPLAY=", 0) != 0)
                env.emplace_back(*e);
        env.push_back("XDG_RUNTIME_DIR=" + runtime_);
        env.push_back("DISPLAY=" + x.DisplayName());
        std::vector<std::string> args = {"weston", "--backend=x11-backend.so", "--socket=vorlo", "--idle-time=0",
                                         "--width=1200", "--height=960"};
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string log = runtime_ + "/weston.log";
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (!WaitUntil([&] { return std::filesystem::exists(runtime_ + "/vorlo"); }, Ms(10000)))
            throw std::runtime_error("weston did not start");
    }
    ~Weston()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    std::vector<std::string> ClientEnvironment() const
    {
        return {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=vorlo", "XDG_RUNTIME_DIR=" + runtime_};
    }

private:
    std::string runtime_;
    pid_t pid_ = -1;
};

// The game's window on weston, found by its pictures.
struct WaylandGame {
    XSession x;
    Weston weston{x};
    Program game{x, DefaultProgram(), weston.ClientEnvironment()};
    Point origin;
    int top = 0; // the first row of Qt's title bar over the window

    WaylandGame()
    {
        const Box screen = Output;
        std::optional<Point> found;
        WaitUntil([&] { return (found = FindClientOrigin(x.Grab(screen))).has_value(); }, Ms(20000));
        if (!found)
            throw std::runtime_error("the game's window did not show");
        origin = *found;
        // Up through the menu bar and the title bar, both light, to the desktop.
        const Image column = x.Grab({origin.x + 600, 0, 1, origin.y});
        top = origin.y;
        while (top > 0 && Brightness(column.At(0, top - 1)) > 200)
            --top;
    }

    // Weston draws the pointer into its output: away from the windows, on the
    // panel, it is in no picture of them.
    void ParkPointer()
    {
        x.MoveTo({600, 12});
        std::this_thread::sleep_for(Ms(200));
    }

    Point MenuCommand() const { return {origin.x + 25, (top + 30 + origin.y) / 2}; }
    // Qt's title bar puts its close button 8 pixels in from the right, 18 wide.
    Point CloseButton() const { return {origin.x - 3 + 708 - 8 - 9, top + 15}; }

    // Opens the help box; returns where it shows, from what changed on the screen.
    std::optional<Box> OpenHelp()
    {
        const Box screen = Output;
        ParkPointer();
        const Image before = x.Grab(screen);
        x.Click(MenuCommand());
        ParkPointer();
        std::optional<Box> box;
        WaitUntil([&] {
            box = Changed(before, x.Grab(screen));
            return box && box->width > 200 && box->height > 60;
        });
        // Once more, after it has painted whole.
        std::this_thread::sleep_for(Ms(300));
        const Image after = x.Grab(screen);
        box = Changed(before, after);
        return box;
    }

    // The bounding box of what differs, outside the main window's title and
    // menu bars, which change as the window loses the focus.
    std::optional<Box> Changed(const Image& before, const Image& after) const
    {
        const Box bars{origin.x - 3, top, 708, origin.y - top};
        int left = before.Width(), right = -1, upper = before.Height(), lower = -1;
        for (int y = 0; y < before.Height(); ++y)
            for (int x = 0; x < before.Width(); ++x)
                if (!bars.Contains({x, y}) && before.At(x, y) != after.At(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    upper = std::min(upper, y);
                    lower = std::max(lower, y);
                }
        if (right < 0)
            return std::nullopt;
        return Box{left, upper, right + 1 - left, lower + 1 - upper};
    }
};

TEST(Wayland, ClosingTheMainWindowWithTheHelpBoxOpenEndsTheGame)
{
    WaylandGame w;
    const std::optional<Box> box = w.OpenHelp();
    ASSERT_TRUE(box) << "no help box";
    w.x.Click(w.CloseButton());
    EXPECT_EQ(w.game.WaitForExit(), 0) << SaveArtifact(w.x.Grab(Output), "after");
}

TEST(Wayland, HelpBoxOffersMovingAndClosingOnlyAndClosingIsOk)
{
    WaylandGame w;
    const std::optional<Box> box = w.OpenHelp();
    ASSERT_TRUE(box) << "no help box";
    const Image shown = w.x.Grab(*box);
    // Where a title bar's minimise and maximise buttons would be, 18 pixels
    // wide and 5 apart left of the close button, a click does nothing.
    const int right = box->x + box->width;
    for (const int inset : {8 + 18 + 5 + 9, 8 + 2 * (18 + 5) + 9}) {
        w.x.Click({right - inset, box->y + 15});
        std::this_thread::sleep_for(Ms(300));
        w.ParkPointer();
        EXPECT_EQ(w.x.Grab(*box), shown) << "a click " << inset << " pixels in from the right changed the box";
    }
    // Its own close button: the dark cross at the right of its title bar.
    const Image bar = w.x.Grab({right - 30, box->y, 30, 24});
    int left = bar.Width(), lowest = bar.Height(), high = -1;
    for (int y = 0; y < bar.Height(); ++y)
        for (int x = 0; x < bar.Width() - 2; ++x)
            if (Brightness(bar.At(x, y)) < 100) {
                left = std::min(left, x);
                lowest = std::min(lowest, y);
                high = std::max(high, y);
            }
    ASSERT_GE(high, 0) << "no close button";
    w.x.Click({right - 30 + left + 3, box->y + (lowest + high) / 2});
    w.ParkPointer();
    EXPECT_TRUE(WaitUntil([&] { return !(w.x.Grab(*box) == shown); }));
    EXPECT_FALSE(w.game.WaitForExit(Ms(500))) << "the game ended";
    // The game goes on as after OK: a click on a tray tile selects it.
    const Box c1{w.origin.x + 352, w.origin.y + 16, 103, 103};
    const Image before = w.x.Grab(c1);
    w.x.Click({c1.x + 51, c1.y + 51});
    w.ParkPointer();
    EXPECT_TRUE(WaitUntil([&] { return !(w.x.Grab(c1) == before); }));
}

} // namespace
} // namespace e2e
