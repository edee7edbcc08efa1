// SPDX-License-Identifier: MIT
// A private Xvfb server with real input, screen and cursor read-back, and a launched program.
#pragma once

#include "Spawn.h"

#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

// Xlib's own names, without the macros its header would bring along.
struct _XDisplay;

namespace e2e {

class PrivateHome;
class SessionBus;

using Display = ::_XDisplay;
using Window = unsigned long;
using Ms = std::chrono::milliseconds;

// Polls until `done` holds or `timeout` has passed, doing `meanwhile` between
// looks, such as serving clients; returns whether it held.
template <class Predicate, std::invocable Meanwhile> bool WaitUntil(Predicate&& done, Ms timeout, Meanwhile&& meanwhile)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        meanwhile();
    }
}

// The same, sleeping for `step` between looks.
template <class Predicate> bool WaitUntil(Predicate&& done, Ms timeout = Ms(5000), Ms step = Ms(5))
{
    return WaitUntil(std::forward<Predicate>(done), timeout, [step] { std::this_thread::sleep_for(step); });
}

struct Point {
    int x = 0, y = 0;
    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend bool operator==(Point, Point) = default;
};

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    Point Origin() const { return {x, y}; }
    bool Contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    friend bool operator==(const Box&, const Box&) = default;
};

// Pixels as 0x00RRGGBB words, row after row.
class Image {
public:
    Image() = default;
    Image(int width, int height, std::uint32_t fill = 0);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint32_t At(int x, int y) const { return pixels_[Index(x, y)]; }
    std::uint32_t At(Point p) const { return At(p.x, p.y); }
    void Set(int x, int y, std::uint32_t rgb) { pixels_[Index(x, y)] = rgb; }
    bool Contains(Point p) const { return Box{0, 0, width_, height_}.Contains(p); }

    Image Crop(Box area) const;
    void Paste(Point at, const Image& picture);
    // Writes a PNG file; false when the file cannot be written.
    bool SavePng(const std::string& path) const;

    friend bool operator==(const Image&, const Image&) = default;

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// The pointer's current look as the server shows it.
struct CursorImage {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<std::uint32_t> argb;
    // Two cursors look the same when their pictures and hot spots agree.
    friend bool operator==(const CursorImage&, const CursorImage&) = default;
};

enum Button : unsigned { Left = 1, Middle = 2, Right = 3 };
enum Modifier : unsigned { NoModifier = 0, Shift = 1u << 0, Control = 1u << 1, Alt = 1u << 2 };

// The window managers a session can run, all from Debian's packages.
enum class WindowManager {
    Absent,
    Openbox,
    // Openbox with a title font large enough that a 417-pixel-high frame
    // leaves the content too little room.
    OpenboxTallTitle,
    Metacity,
    // Whose frame offers resizing whenever the Motif hints ask for it.
    IceWM,
    Xfwm4,
    Marco,
    Fluxbox,
    KWin,
};
std::string NameOf(WindowManager manager);
// The window manager that VORLO_E2E_WM names ("openbox", "openbox-tall",
// "metacity", "icewm", "xfwm4", "marco", "fluxbox", "kwin-x11"), or none
// when it is unset or empty.
WindowManager WindowManagerFromEnvironment();

// A frame's event as a client listening on the root window saw it.
struct FrameEvent {
    enum Kind { Map, Configure } kind = Configure;
    Window window = 0;
    Box at;
};

// One Xvfb server, by default with no window manager, and a connection to it.
// Every coordinate is a root (screen) coordinate.
class XSession {
public:
    struct Options {
        int width = 1280, height = 1024, depth = 24;
        WindowManager windowManager = WindowManager::Absent;
        // A click that follows a press of the same button sooner than this,
        // and closer than `doubleClickDistance`, waits so it is not taken as
        // the second half of a double click.
        Ms doubleClickInterval = Ms(500);
        int doubleClickDistance = 8;
        Ms startTimeout = Ms(10000);
        // A session bus of the desktop's own, where the accessibility bus
        // starts on demand; the window manager and every program started
        // with Environment() share it. Needs a window manager.
        bool sessionBus = false;
    };

    XSession();
    explicit XSession(Options options);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The DISPLAY value, e.g. ":3".
    const std::string& DisplayName() const { return displayName_; }
    Display* Connection() const { return display_; }
    pid_t ServerPid() const { return serverPid_; }

    WindowManager Manager() const { return options_.windowManager; }
    // The whole environment of a program on this desktop: the test's own, the
    // display, the window manager's private home and the session bus, then `extra`.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;

    // Windows.
    // The mapped top-level windows and popups, bottom to top: the children of
    // the root, or under a window manager the client windows inside its frames.
    std::vector<Window> MappedTopLevels() const;
    std::string Title(Window window) const;
    // The window with its frame, if a window manager gave it one: as far as
    // the manager's frame extents say, else the window that holds it.
    Box OuterGeometry(Window window) const;
    // The window itself, without any frame.
    Box ClientGeometry(Window window) const;
    // The child of the root that holds the window: its frame, or the window itself.
    Window FrameOf(Window window) const;
    // The actions the window manager allows on the window, by atom name.
    std::vector<std::string> AllowedActions(Window window) const;
    // The first mapped top-level window with this title that is not in `exclude`.
    std::optional<Window> WaitForWindow(std::string_view title, Ms timeout = Ms(10000),
                                        const std::vector<Window>& exclude = {}) const;
    bool WaitForUnmap(Window window, Ms timeout = Ms(5000)) const;
    // The window that holds the keyboard focus, or None.
    Window FocusedWindow() const;
    bool WaitForFocus(Window window, Ms timeout = Ms(5000)) const;
    // Gives the window the keyboard focus, as a window manager does with a new window.
    void Focus(Window window) const;
    // Asks the window to close, as a window manager's close box would.
    void RequestClose(Window window) const;
    // Destroys the window outright, as any other client of the server may.
    void DestroyWindow(Window window) const;
    // Asks the window manager to close the window, as a task bar would.
    void RequestCloseThroughManager(Window window) const;
    // Asks the window manager to minimise the window.
    void RequestMinimise(Window window) const;
    // Whether the window manager has minimised the window.
    bool Minimised(Window window) const;
    // Asks the window manager to maximise the window both ways, or to restore it.
    void RequestMaximise(Window window, bool maximised) const;
    // Whether the window manager keeps the window maximised both ways.
    bool Maximised(Window window) const;
    // Asks the window manager to give the window itself this size, as a pager would.
    void RequestResize(Window window, int width, int height) const;

    // Starts recording how the root's children, the frames, are mapped and moved.
    void WatchFrames();
    // What was recorded since WatchFrames.
    std::vector<FrameEvent> FrameEvents();

    // Screen.
    Image Grab(Box area) const;

    // Input, delivered through XTest as if from the real devices.
    void MoveTo(Point at);
    void Press(unsigned button, unsigned modifiers = NoModifier);
    void Release(unsigned button, unsigned modifiers = NoModifier);
    void Click(Point at, unsigned button = Left, unsigned modifiers = NoModifier);
    void DoubleClick(Point at, unsigned button = Left, unsigned modifiers = NoModifier);
    void Key(unsigned long keysym, unsigned modifiers = NoModifier);
    Point PointerPosition() const;

    // Cursor.
    CursorImage Cursor() const;
    bool WaitForCursor(const CursorImage& expected, Ms timeout = Ms(5000)) const;

    // Waits until the server has handled every request sent so far.
    void Sync() const;

    // The environment of a program on this display: the test's own less the
    // settings that would pick another display or scale, then `entries`.
    std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& entries = {}) const;

    // For a window that did not show: every window with this title, its map
    // state, WM_STATE and frame extents; the window manager's hold on the
    // screen and its own log.
    std::string Report(std::string_view title) const;

private:
    void StartServer();
    void StartWindowManager();
    bool ManagerHoldsTheScreen() const;
    bool ManagerAnswersBefore(std::chrono::steady_clock::time_point end) const;
    std::string ManagerLog() const;
    void StopWindowManager();
    void HoldModifiers(unsigned modifiers, bool down);
    void Fake(unsigned button, bool down, unsigned modifiers);

    Options options_;
    pid_t serverPid_ = -1;
    std::string displayName_;
    Display* display_ = nullptr;
    pid_t managerPid_ = -1;
    // The window manager's private session bus, where it needs one.
    std::unique_ptr<SessionBus> bus_;
    // The window manager's private home, with its configuration.
    std::unique_ptr<PrivateHome> home_;
    std::string managerHome_;
    Display* watcher_ = nullptr;
    struct LastPress {
        unsigned button = 0;
        Point at;
        std::chrono::steady_clock::time_point when;
    } lastPress_;
};

} // namespace e2e
