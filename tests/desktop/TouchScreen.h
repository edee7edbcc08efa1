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

    // What WaitUntil does between looks, so that the compositor runs meanwhile.
    auto Serving()
    {
        return [this] { Serve(); };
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
    std::optional<int> Status();
    void Send(int id, Point at, bool box, Qt::TouchPointState state);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Point origin_;
};

// Past the half second a finger must stay down, with room for a loaded machine.
inline constexpr Ms PastHold{1200};

// The game on the touch screen, and the rules model that every step is checked against.
struct TouchGame {
    TouchScreen screen;
    Scene model = Scene::Opening();

    void Tap(Side side, int k)
    {
        screen.Tap(screen.Centre(side, k));
        model.LeftClick(side, k);
    }
    // A finger held on the cell until the turn shows, or long past the hold time where none may.
    ::testing::AssertionResult Hold(Side side, int k)
    {
        const Scene before = model;
        model.RightPress(side, k);
        screen.Down(0, screen.Centre(side, k));
        if (model.turns == before.turns)
            screen.For(PastHold);
        ::testing::AssertionResult shown = screen.Shows(model);
        screen.Up(0, screen.Centre(side, k));
        return shown << " while the finger was down on " << CellName(side, k);
    }
    ::testing::AssertionResult Shown() { return screen.Shows(model); }
};

} // namespace e2e
