// SPDX-License-Identifier: MIT
// The time from F1 to the help box's map under each window manager, against a bare Qt dialog.
#include "XSession.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace e2e;

struct Subject {
    std::string name, path, title;
};

// Watches the root for new windows and the new windows for their map, on a connection of its own.
class MapWatch {
public:
    explicit MapWatch(const XSession& x) : display_(XOpenDisplay(x.DisplayName().c_str()))
    {
        if (!display_)
            throw std::runtime_error("no connection for the watch");
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~MapWatch() { XCloseDisplay(display_); }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // Forgets what came before.
    void Drain()
    {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    // When a window other than `other` was mapped, the first after now; none within the timeout.
    std::optional<Clock::time_point> NextMap(Window other, Ms timeout = Ms(5000))
    {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == CreateNotify && event.xcreatewindow.window != other) {
                    const Window created = event.xcreatewindow.window;
                    XSelectInput(display_, created, StructureNotifyMask);
                    XWindowAttributes attributes;
                    // Mapped before the watch began: the time is seen late, not lost.
                    if (XGetWindowAttributes(display_, created, &attributes) && attributes.map_state != IsUnmapped)
                        return Clock::now();
                } else if (event.type == MapNotify && event.xmap.event == event.xmap.window &&
                           event.xmap.window != other) {
                    return Clock::now();
                }
            }
            usleep(200);
        }
        return std::nullopt;
    }

private:
    Display* display_;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Presses F1 `presses` times in one fresh run, closing the box with Escape each time.
std::vector<double> PressesInOneRun(WindowManager manager, const Subject& subject, int presses)
{
    XSession::Options options;
    options.windowManager = manager;
    XSession x(options);
    Program program(x, subject.path, {"QT_QPA_PLATFORM=xcb"});
    const std::optional<Window> window = x.WaitForWindow(subject.title, Ms(20000));
    if (!window)
        throw std::runtime_error(subject.name + " showed no window");
    x.Focus(*window);
    if (!x.WaitForFocus(*window))
        throw std::runtime_error(subject.name + " took no focus");
    // Until the window has settled in its frame.
    std::this_thread::sleep_for(Ms(500));
    MapWatch watch(x);
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        watch.Drain();
        const auto pressed = Clock::now();
        x.Key(XK_F1);
        const std::optional<Clock::time_point> mapped = watch.NextMap(*window);
        if (!mapped)
            throw std::runtime_error(subject.name + ": F1 mapped no box");
        times.push_back(std::chrono::duration<double, std::milli>(*mapped - pressed).count());
        const std::optional<Window> box = x.WaitForWindow(subject.title, Ms(5000), {*window});
        if (!box)
            throw std::runtime_error(subject.name + ": no box found");
        x.WaitForFocus(*box, Ms(2000));
        x.Key(XK_Escape);
        if (!x.WaitForUnmap(*box))
            throw std::runtime_error(subject.name + ": the box did not close");
        x.Focus(*window);
        x.WaitForFocus(*window);
        std::this_thread::sleep_for(Ms(100));
    }
    program.Terminate();
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    // Arguments: fresh runs per manager and program, presses per run, then optionally another build of the game.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int presses = argc > 2 ? std::max(2, std::atoi(argv[2])) : 5;
    const Subject subjects[] = {{"vorlo", argc > 3 ? argv[3] : VORLO_BINARY, "Vorlo"},
                                {"floor", VORLO_HELP_FLOOR_BINARY, "Floor"}};
    std::printf("help bench: %d fresh runs of each per manager, %d presses of F1 in each\n", runs, presses);
    std::printf("milliseconds from the key press to the box's map; median of the first presses, median of the rest\n\n");
    std::printf("%-14s %14s %14s %14s %14s\n", "manager", "vorlo first", "vorlo later", "floor first", "floor later");
    const WindowManager managers[] = {WindowManager::Openbox, WindowManager::Metacity, WindowManager::IceWM,
                                      WindowManager::Xfwm4,   WindowManager::Marco,    WindowManager::Fluxbox,
                                      WindowManager::KWin};
    for (const WindowManager manager : managers) {
        double figures[4] = {};
        for (int s = 0; s < 2; ++s) {
            std::vector<double> first, later;
            for (int r = 0; r < runs; ++r) {
                const std::vector<double> times = PressesInOneRun(manager, subjects[s], presses);
                first.push_back(times.front());
                later.insert(later.end(), times.begin() + 1, times.end());
            }
            figures[2 * s] = Median(first);
            figures[2 * s + 1] = Median(later);
        }
        std::printf("%-14s %14.1f %14.1f %14.1f %14.1f\n", NameOf(manager).c_str(), figures[0], figures[1],
                    figures[2], figures[3]);
        std::fflush(stdout);
    }
    return 0;
}
