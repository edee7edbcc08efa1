// SPDX-License-Identifier: MIT
// Plays the game into the position of the screenshot on a private X server under
// openbox and writes the window, frame and all, to a PNG file.
//   vorlo_screenshot PICTURE
#include "GameScreen.h"
#include "Screenshot.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    using namespace e2e;
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorlo_screenshot PICTURE\n");
        return 2;
    }
    try {
        GameScreen::Options options;
        options.session.windowManager = WindowManager::Openbox;
        GameScreen game(options);
        Scene scene = Scene::Opening();
        for (const Move& move : ScreenshotMoves()) {
            if (move.right) {
                game.RightPress(move.side, move.k);
                scene.RightPress(move.side, move.k);
            } else {
                game.Click(move.side, move.k);
                scene.LeftClick(move.side, move.k);
            }
            // One step at a time, so that no press can be taken for half of a double click.
            if (const auto shown = game.WaitForScene(scene); !shown) {
                std::fprintf(stderr, "vorlo_screenshot: the game did not follow the moves: %s\n", shown.message());
                return 1;
            }
        }
        // Off the window, so that nothing shows a pointer's hover.
        game.X().MoveTo({1279, 1023});
        game.X().Sync();
        const Box frame = game.X().OuterGeometry(game.MainWindow());
        const Image picture = game.X().Grab(frame);
        if (!picture.SavePng(argv[1])) {
            std::fprintf(stderr, "vorlo_screenshot: cannot write %s\n", argv[1]);
            return 1;
        }
        const Point content = game.Origin() - frame.Origin();
        std::printf("%s: %d x %d, the game's content at (%d, %d)\n", argv[1], frame.width, frame.height, content.x,
                    content.y);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlo_screenshot: %s\n", e.what());
        return 1;
    }
}
