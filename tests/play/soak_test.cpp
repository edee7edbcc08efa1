// SPDX-License-Identifier: MIT
// Long random play through the window's handlers, checked against a model of the rules.
#include "Game.h"
#include "Rules.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

namespace {

// Plays random mouse actions on the game's real cells and applies the same actions to a Scene,
// which holds a second copy of the rules. After each step the test compares slots, selections and
// cursors, and at longer intervals the pixels too. The model is never refilled from the game, so
// both must reach the same state on their own. One generator makes all the choices, and its seed
// and the step count can be set from the environment.
std::uint64_t EnvNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

TImage* CellOf(Side side, int k) { return side == Side::Board ? Board().Cell(k) : Tray().Cell(k); }

const char* SideName(Side side) { return side == Side::Board ? "p" : "c"; }

// The game itself lives in globals such as BoardSlots, so two of these objects at once would play
// on the same game.
class Soak {
public:
    explicit Soak(std::uint64_t seed) : random_(seed)
    {
        // The expected pictures come from a build of their own, before the window draws anything.
        BuildTilePictures();
        std::array<Pixels, 10> fresh;
        for (int t = 0; t <= 9; ++t)
            fresh[t] = PixelsOf(*TilePictures[t]);
        for (int t = 0; t <= 9; ++t) {
            // Each pass turns p once more, so q counts quarter turns, and the mark is worked out
            // on the turned picture. Entry 0 stands for the empty cell, of which only the
            // unturned, unmarked picture is ever looked up.
            Pixels p = fresh[t];
            for (int q = 0; q < 4; ++q, p = Turned(p, 1)) {
                expected_[t][q][0] = p;
                expected_[t][q][1] = Marked(p);
            }
        }
        Application->CreateForm(Form1);
    }

    // Empty when the game agrees with the model, else the first disagreement.
    std::string CheckState() const
    {
        std::ostringstream out;
        std::array<int, 10> seen{};
        for (Side side : {Side::Board, Side::Tray})
            for (int k = 1; k <= 9; ++k) {
                const int real = side == Side::Board ? BoardSlots[k] : TraySlots[k];
                // A number above 9 is reported but not counted, because seen ends at index 9.
                if (real > 9)
                    out << SideName(side) << k << " holds tile " << real << "; ";
                else if (real != 0)
                    ++seen[real];
                if (real != model_.Slot(side, k))
                    out << SideName(side) << k << " holds " << real << ", model " << model_.Slot(side, k) << "; ";
                const std::string cursor = CursorShown(CellOf(side, k));
                if (cursor != (model_.Hand(side, k) ? "hand" : "arrow"))
                    out << SideName(side) << k << " cursor " << cursor << "; ";
            }
        for (int t = 1; t <= 9; ++t)
            if (seen[t] != 1)
                out << "tile " << t << " stands in " << seen[t] << " place; ";
        if (BoardSelection != 0 && TraySelection != 0)
            out << "both grids selected; ";
        // The range is tested before the slot is read, since the selection serves as the index.
        if (BoardSelection != 0 && (BoardSelection > 9 || BoardSelection < 0 || BoardSlots[BoardSelection] == 0))
            out << "board selection " << BoardSelection << " on no tile; ";
        if (TraySelection != 0 && (TraySelection > 9 || TraySelection < 0 || TraySlots[TraySelection] == 0))
            out << "tray selection " << TraySelection << " on no tile; ";
        // The model keeps one cell and a side, the game one number per grid: tray cell 4 selected
        // gives 0/4, and nothing selected gives 0/0.
        const int wantBoard = model_.markedSide == Side::Board ? model_.marked : 0;
        const int wantTray = model_.markedSide == Side::Tray ? model_.marked : 0;
        if (BoardSelection != wantBoard || TraySelection != wantTray)
            out << "selection " << BoardSelection << "/" << TraySelection << ", model " << wantBoard << "/"
                << wantTray << "; ";
        return out.str();
    }

    std::string CheckPictures() const
    {
        std::ostringstream out;
        for (Side side : {Side::Board, Side::Tray})
            for (int k = 1; k <= 9; ++k) {
                const int t = model_.Slot(side, k);
                const bool marked = model_.IsMarked(side, k);
                // Turns belong to the tile and not to the cell, so a moved tile is expected to
                // keep its turn.
                const Pixels& want = expected_[t][model_.turns[t]][marked ? 1 : 0];
                const TBitmap* shown = CellOf(side, k)->Picture();
                // The size comes first because memcmp reads all 103 x 103 words in one go from row
                // 0, which needs the rows to lie one after another.
                if (!shown || shown->Width() != CellSide || shown->Height() != CellSide ||
                    std::memcmp(shown->Scanline(0), want.data(), want.size() * sizeof want[0]) != 0)
                    out << SideName(side) << k << " does not show tile " << t << " turned " << model_.turns[t]
                        << (marked ? " marked" : "") << "; ";
            }
        return out.str();
    }

    // One random player action, applied to the game and to the model.
    void Step()
    {
        // Adding, dropping or reordering a draw changes all later steps of a seed, so a failure
        // noted earlier would no longer replay.
        const Side side = Pick(2) == 0 ? Side::Board : Side::Tray;
        const int k = 1 + Pick(9);
        // The cell's own events, as the window layer raises them, reach the handlers bound to it.
        TImage* cell = CellOf(side, k);
        const int x = Pick(CellSide), y = Pick(CellSide);
        const TShiftState mods = static_cast<TShiftState>(Pick(8)); // shift, alt, ctrl in any mix
        // Of ten draws, one is a left double press, one a middle press, three are right presses
        // and five are left clicks. The first two leave the model alone, so the check after the
        // step fails if the game reacts to them.
        switch (Pick(10)) {
        case 0: // left double click: the second press raises no click
            cell->MouseDown(mbLeft, mods | ssLeft | ssDouble, x, y);
            break;
        case 1:
            cell->MouseDown(mbMiddle, mods | ssMiddle, x, y);
            break;
        case 2:
        case 3:
        case 4:
            cell->MouseDown(mbRight, mods | ssRight | (Pick(4) == 0 ? ssDouble : 0), x, y);
            model_.RightPress(side, k);
            break;
        default:
            cell->MouseDown(mbLeft, mods | ssLeft, x, y);
            cell->Click();
            model_.LeftClick(side, k);
            break;
        }
    }

    // The help box is modal; a timer closes it as soon as it shows.
    std::string ShowHelp()
    {
        QString text;
        // The timer must be running before N1Click, which does not return while the modal box is
        // open; the box's own event loop fires it. A tick that finds no modal widget does nothing,
        // and the next one tries again.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                if (auto* label = box->findChild<QLabel*>())
                    text = label->text();
                box->close();
            }
        });
        closer.start(0);
        Form1->N1Click(Form1->N1);
        return text == QString::fromUtf8(ExpectedHelp) ? "" : "help box showed \"" + text.toStdString() + "\"; ";
    }

    // Gives 0 to n - 1, so n must be at least 1. The standard leaves the distribution's algorithm
    // open, so a seed may play differently with another standard library.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
    std::mt19937_64 random_;
    Scene model_ = Scene::Opening();
    std::array<std::array<std::array<Pixels, 2>, 4>, 10> expected_;
};

TEST(Soak, RandomPlayKeepsStatePicturesAndCursorsInStepWithTheRules)
{
    const std::uint64_t seed = EnvNumber("VORLO_SOAK_SEED", 20261218);
    const std::uint64_t steps = EnvNumber("VORLO_SOAK_STEPS", 20000);
    std::printf("soak: seed %llu, %llu steps (VORLO_SOAK_SEED, VORLO_SOAK_STEPS)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(steps));

    Soak soak(seed);
    ASSERT_EQ(soak.CheckState(), "") << "seed " << seed << ", opening position";
    ASSERT_EQ(soak.CheckPictures(), "") << "seed " << seed << ", opening position";
    for (std::uint64_t step = 1; step <= steps; ++step) {
        soak.Step();
        ASSERT_EQ(soak.CheckState(), "") << "seed " << seed << ", step " << step;
        if (soak.Pick(2000) == 0) {
            ASSERT_EQ(soak.ShowHelp() + soak.CheckState(), "") << "seed " << seed << ", help at step " << step;
        }
        // The last step is checked even off the thousand: 2500 steps compare pictures at 1000,
        // 2000 and 2500.
        if (step % 1000 == 0 || step == steps) {
            ASSERT_EQ(soak.CheckPictures(), "") << "seed " << seed << ", step " << step;
        }
    }
}

} // namespace
