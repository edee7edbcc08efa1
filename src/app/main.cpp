// SPDX-License-Identifier: MIT
// Start-up: the answers to --help and --version, then the application, its title,
// identity and icon, the main window and the message loop.
#include "app/AppInfo.h"
#include "app/MainForm.h"
#include "artwork/Icon.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Settles the command line first, then builds and runs the application. A request for help or the
// version goes through one output helper whose result becomes the exit status, and the toolkit is
// never started. Otherwise the application object is initialised, described, given its form and
// run, in that order, and the result of the message loop becomes the exit status.
const char* const Usage =
    "Usage: vorlo [--help | --version]\n"
    "\n"
    "A tile-laying puzzle in one window: move the nine tiles onto the board and turn\n"
    "them until every two touching half-discs form one disc of one colour.\n"
    "\n"
    "The game plays by mouse, by keys, by touch and with a screen reader:\n"
    "  Mouse: a left click selects a tile, deselects it, or puts the selected tile\n"
    "    in an empty cell; a right click turns a tile a quarter turn clockwise\n"
    "    while no tile is selected.\n"
    "  Keys: the arrow keys move the focus over the cells, Enter or Space acts as a\n"
    "    left click and R as a right click, and F1 shows the help.\n"
    "  Touch: a tap on a cell acts as a left click, and a finger held still on a\n"
    "    tile for half a second acts as a right click.\n"
    "  Screen reader: every cell is a named button that says what it shows, and\n"
    "    each step is read out unasked.\n"
    "The C key shows a black or white mark on every half-disc, one shape for each\n"
    "colour, so that the colours can be told apart without their hue; pressing it\n"
    "again hides the marks. The game's own texts, its menu and its help, are in\n"
    "Greek.\n"
    "\n"
    "The game takes no other arguments. The toolkit's own options, such as\n"
    "-platform, keep working; anything else is ignored.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY                  the X display to open\n"
    "  WAYLAND_DISPLAY          the Wayland display to open\n"
    "  QT_QPA_PLATFORM          xcb or wayland: which of the two to use\n"
    "  QT_SCALE_FACTOR          the scale of every screen, rounded to a whole number\n"
    "                           from 1 to 8; any other value is ignored\n"
    "  QT_SCREEN_SCALE_FACTORS  scales per screen, as f1;f2;... or name=f;...,\n"
    "                           each rounded and checked the same way\n";

// Packaging tools read the answer through a pipe; a failed write must not pass for one.
int Answer(const std::string& text)
{
    // Output to a pipe is buffered, so fputs can succeed while the text is still in memory; only
    // the flush shows whether it could be written. The message goes to stderr to stay out of the
    // answer.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "vorlo: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

// The first recognised argument wins: "--help --version" prints the help alone.
int main(int argc, char** argv)
{
    // Answered before the toolkit starts, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        // A view compares characters, where comparing the raw pointers would compare addresses.
        const std::string_view argument = argv[i];
        if (argument == "--help")
            return Answer(Usage);
        // Building a std::string first makes each + join text; two plain character pointers cannot
        // be added.
        if (argument == "--version")
            return Answer(std::string("vorlo ") + AppVersion + "\n");
    }

    // A local of main, so it lives until Run has returned.
    TApplication application;
    // Receives the full argument list, which is how the toolkit's own options reach it.
    Application->Initialize(argc, argv);
    Application->Title = "Vorlo";
    Application->DesktopFileName = AppId;
    Application->Version = AppVersion;
    // The header declares the array without a length, so the count has to travel with it.
    Application->SetIcon(WindowIconWords, WindowIconWordCount);
    Application->CreateForm(Form1);
    return Application->Run();
}
