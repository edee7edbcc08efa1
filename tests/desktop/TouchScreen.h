// SPDX-License-Identifier: MIT
// A small Wayland compositor with a touch screen, run inside the test, and the
// game as its client: the test lays fingers on the game's window and reads
// back what the game drew into its shared-memory buffers.
#pragma once

#include "GameScreen.h"

#include <QImage>
#include <QPointF>

#include <memory>
#include <optional>
#include <string>

namespace e2e {

class TouchScreen {
public:
    TouchScreen();
    ~TouchScreen();
    TouchScreen(const TouchScreen&) = delete;
    TouchScreen& operator=(const TouchScreen&) = delete;

    // Runs the compositor until `done` holds or `timeout` has passed; returns whether it held.
    template <class Predicate> bool Until(Predicate&& done, Ms timeout = Ms(10000))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            Serve();
        }
    }
    // Runs the compositor for a while, as a finger must stay down for that long.
    void For(Ms time);

    // The main window's picture, and its client area in it (the window's own
    // title and menu bars lie above).
    Image Window() const;
    Point Origin() const { return origin_; }
    Image Client() const;
    Point Centre(Side side, int k) const;
    Point MenuCommand() const { return origin_ + Point{25, -10}; }

    // The help box's latest picture while it is mapped.
    std::optional<Image> HelpBox() const;
    // Where its OK button is, in the box's picture.
    std::optional<Point> OkButton() const;

    // Fingers on the main window (`box` for the help box), in surface
    // coordinates; each step ends with a frame, as a touch screen sends them.
    void Down(int id, Point at, bool box = false);
    void MoveTo(int id, Point at, bool box = false);
    void Up(int id, Point at, bool box = false);
    void Cancel();
    // A key, by its evdev code, to the main window or the help box.
    void Key(unsigned code, bool box = false);
    void Tap(Point at, bool box = false);

    // Waits until board and tray show the scene.
    ::testing::AssertionResult Shows(const Scene& scene, Ms timeout = Ms(10000));

    // The compositor ends, with whatever fingers are down; the game's exit status and standard error.
    std::optional<int> Vanish(Ms timeout = Ms(20000));
    std::optional<int> Close(Ms timeout = Ms(20000));
    std::string GameErrors() const;
    // The signal that ended the game; 0 while it runs or when it exited.
    int GameSignal() const;
    bool GameRunning();

private:
    void Serve();
    void Send(int id, Point at, bool box, Qt::TouchPointState state);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Point origin_;
};

} // namespace e2e
