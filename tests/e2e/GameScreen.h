// SPDX-License-Identifier: MIT
// The game's window as the end-to-end tests see it: layout, expected pictures, probes.
#pragma once

#include "Rules.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

constexpr int Cell = 103;
// Client-area boxes of the board and of the tray's silver backdrop.
constexpr Box BoardArea{16, 16, 307, 307};
constexpr Box TrayArea{344, 8, 344, 344};
constexpr Point ClientSize{688, 352};

// Client-area box of board cell pk or tray cell ck, k = 1..9.
Box CellBox(Side side, int k);
std::string CellName(Side side, int k);

// The cell at a client point, the one on top where board cells share pixels; none off the cells.
std::optional<std::pair<Side, int>> CellAt(Point p);

// The expected client area: board and tray; elsewhere black.
Image Render(const Scene& scene);

// Compares board and tray of two client pictures; names the cells that differ.
::testing::AssertionResult SameBoardAndTray(const Image& actual, const Image& expected);

std::string DefaultProgram();

// Where client pixel (0, 0) lies in a picture of the screen that shows the
// tray's top-left corner, at scale `scale`.
std::optional<Point> FindClientOrigin(const Image& shot, int scale = 1);

// One running game on its own X server. At scale s every client length is s
// times the stored one; the probes work in stored (unscaled) client coordinates.
class GameScreen {
public:
    struct Options {
        // The built game unless VORLO_E2E_PROGRAM names another, such as an installed one.
        std::string program = DefaultProgram();
        std::vector<std::string> environment;
        int scale = 1;
        Ms startTimeout = Ms(20000);
        // A scaled window needs a larger screen than the default.
        XSession::Options session;
    };

    GameScreen();
    explicit GameScreen(Options options);
    ~GameScreen();

    XSession& X() { return *x_; }
    Program& Process() { return *program_; }
    Window MainWindow() const { return window_; }
    // Root position of client pixel (0, 0).
    Point Origin() const { return origin_; }
    Point ToRoot(Point client) const;
    Point Centre(Side side, int k) const;
    // A point on the window background, outside every control.
    Point Background() const { return ToRoot({333, 200}); }

    Image GrabClient() const;
    Image GrabWindow() const;

    void Click(Side side, int k) { x_->Click(Centre(side, k)); }
    void RightPress(Side side, int k, int times = 1);

    // Polls the screen until board and tray show the scene, then looks once more.
    ::testing::AssertionResult WaitForScene(const Scene& scene, Ms timeout = Ms(5000));

    // The arrow over the window background and the hand over an occupied
    // tray cell in the opening position; taken at start-up.
    const CursorImage& Arrow() const { return arrow_; }
    const CursorImage& Hand() const { return hand_; }
    // Checks the cursor of all 18 cells. Each cell is entered from a place
    // known to show the other cursor, so a stale cursor cannot pass.
    ::testing::AssertionResult CursorsAre(const std::array<bool, 10>& boardHand, const std::array<bool, 10>& trayHand);
    // The cursor the rules give each cell of the scene.
    ::testing::AssertionResult CursorsFollow(const Scene& scene);

    // Sets the server's keyboard layout, as a player switching layouts would.
    ::testing::AssertionResult UseLayout(const std::string& layout);

    // Root position of the help command's caption on the menu bar.
    Point MenuCommand() const;
    // Clicks the help command and waits for its box; returns the box.
    Window OpenHelp();

private:
    bool ProbeCursor(Point from, const CursorImage& fromLook, Point at, const CursorImage& look);

    Options options_;
    std::unique_ptr<XSession> x_;
    std::unique_ptr<Program> program_;
    Window window_ = 0;
    Point origin_;
    CursorImage arrow_, hand_;
};

// Writes a picture next to the test binaries and returns its path.
std::string SaveArtifact(const Image& picture, const std::string& name);

} // namespace e2e
