// SPDX-License-Identifier: MIT
// Long random play through the window's handlers, checked against a model of the rules.
#include "app/MainForm.h"
#include "artwork/TilePictures.h"
#include "play/GameState.h"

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
#include <vector>

namespace {

using Pixels = std::vector<std::uint32_t>;
constexpr int Side = CellSize;
constexpr int Board = 0, Tray = 1;

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

Pixels PixelsOf(const TBitmap& picture)
{
    return Pixels(picture.Scanline(0), picture.Scanline(0) + picture.Width() * picture.Height());
}

// The new pixel (x, y) is the old (y, last - x): a clockwise quarter turn.
Pixels Turned(const Pixels& tile)
{
    Pixels out(tile.size());
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            out[y * Side + x] = tile[(Side - 1 - x) * Side + y];
    return out;
}

// No disc is white, so every white pixel of a tile is background.
Pixels Marked(Pixels tile)
{
    for (std::uint32_t& p : tile)
        if (p == ColorToPixel(clWhite))
            p = ColorToPixel(clSilver);
    return tile;
}

// The rules as a player reads them, kept apart from the game's own code.
struct Model {
    std::array<std::array<int, 10>, 2> place{};
    int selSide = -1, selCell = 0;
    std::array<int, 10> turns{};

    Model()
    {
        for (int k = 1; k <= 9; ++k)
            place[Tray][k] = k;
    }
    bool Selected() const { return selSide >= 0; }

    void LeftClick(int side, int k)
    {
        if (place[side][k] != 0) {
            if (selSide == side && selCell == k)
                selSide = -1, selCell = 0;
            else
                selSide = side, selCell = k;
        } else if (Selected()) {
            place[side][k] = place[selSide][selCell];
            place[selSide][selCell] = 0;
            selSide = -1, selCell = 0;
        }
    }

    void RightPress(int side, int k)
    {
        if (!Selected() && place[side][k] != 0)
            turns[place[side][k]] = (turns[place[side][k]] + 1) % 4;
    }

    TCursor CursorOf(int side, int k) const
    {
        const bool occupied = place[side][k] != 0;
        if (!Selected())
            return occupied ? crHandPoint : crDefault;
        return side == selSide || !occupied ? crHandPoint : crDefault;
    }
};

using Click = void (TForm1::*)(TObject*);
using Press = void (TForm1::*)(TObject*, TMouseButton, TShiftState, int, int);

const Click Clicks[2][9] = {
    {&TForm1::p1Click, &TForm1::p2Click, &TForm1::p3Click, &TForm1::p4Click, &TForm1::p5Click, &TForm1::p6Click,
     &TForm1::p7Click, &TForm1::p8Click, &TForm1::p9Click},
    {&TForm1::c1Click, &TForm1::c2Click, &TForm1::c3Click, &TForm1::c4Click, &TForm1::c5Click, &TForm1::c6Click,
     &TForm1::c7Click, &TForm1::c8Click, &TForm1::c9Click}};
const Press Presses[2][9] = {
    {&TForm1::p1MouseDown, &TForm1::p2MouseDown, &TForm1::p3MouseDown, &TForm1::p4MouseDown, &TForm1::p5MouseDown,
     &TForm1::p6MouseDown, &TForm1::p7MouseDown, &TForm1::p8MouseDown, &TForm1::p9MouseDown},
    {&TForm1::c1MouseDown, &TForm1::c2MouseDown, &TForm1::c3MouseDown, &TForm1::c4MouseDown, &TForm1::c5MouseDown,
     &TForm1::c6MouseDown, &TForm1::c7MouseDown, &TForm1::c8MouseDown, &TForm1::c9MouseDown}};
TImage* TForm1::* const Cells[2][9] = {
    {&TForm1::p1, &TForm1::p2, &TForm1::p3, &TForm1::p4, &TForm1::p5, &TForm1::p6, &TForm1::p7, &TForm1::p8,
     &TForm1::p9},
    {&TForm1::c1, &TForm1::c2, &TForm1::c3, &TForm1::c4, &TForm1::c5, &TForm1::c6, &TForm1::c7, &TForm1::c8,
     &TForm1::c9}};

const char* SideName(int side) { return side == Board ? "p" : "c"; }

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
            Pixels p = fresh[t];
            for (int q = 0; q < 4; ++q, p = Turned(p)) {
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
        for (int side : {Board, Tray})
            for (int k = 1; k <= 9; ++k) {
                const int real = side == Board ? BoardSlots[k] : TraySlots[k];
                if (real > 9)
                    out << SideName(side) << k << " holds tile " << real << "; ";
                else if (real != 0)
                    ++seen[real];
                if (real != model_.place[side][k])
                    out << SideName(side) << k << " holds " << real << ", model " << model_.place[side][k] << "; ";
                const TCursor cursor = (Form1->*Cells[side][k - 1])->Cursor();
                if (cursor != model_.CursorOf(side, k))
                    out << SideName(side) << k << " cursor " << cursor << "; ";
            }
        for (int t = 1; t <= 9; ++t)
            if (seen[t] != 1)
                out << "tile " << t << " stands in " << seen[t] << " place; ";
        if (BoardSelection != 0 && TraySelection != 0)
            out << "both grids selected; ";
        if (BoardSelection != 0 && (BoardSelection > 9 || BoardSelection < 0 || BoardSlots[BoardSelection] == 0))
            out << "board selection " << BoardSelection << " on no tile; ";
        if (TraySelection != 0 && (TraySelection > 9 || TraySelection < 0 || TraySlots[TraySelection] == 0))
            out << "tray selection " << TraySelection << " on no tile; ";
        const int wantBoard = model_.selSide == Board ? model_.selCell : 0;
        const int wantTray = model_.selSide == Tray ? model_.selCell : 0;
        if (BoardSelection != wantBoard || TraySelection != wantTray)
            out << "selection " << BoardSelection << "/" << TraySelection << ", model " << wantBoard << "/"
                << wantTray << "; ";
        return out.str();
    }

    std::string CheckPictures() const
    {
        std::ostringstream out;
        for (int side : {Board, Tray})
            for (int k = 1; k <= 9; ++k) {
                const int t = model_.place[side][k];
                const bool marked = model_.selSide == side && model_.selCell == k;
                const Pixels& want = expected_[t][model_.turns[t]][marked ? 1 : 0];
                const TBitmap* shown = (Form1->*Cells[side][k - 1])->Picture();
                if (!shown || shown->Width() != Side || shown->Height() != Side ||
                    std::memcmp(shown->Scanline(0), want.data(), want.size() * sizeof want[0]) != 0)
                    out << SideName(side) << k << " does not show tile " << t << " turned " << model_.turns[t]
                        << (marked ? " marked" : "") << "; ";
            }
        return out.str();
    }

    // One random player action, applied to the game and to the model.
    void Step()
    {
        const int side = Pick(2), k = 1 + Pick(9);
        TForm1& form = *Form1;
        TObject* sender = form.*Cells[side][k - 1];
        const int x = Pick(Side), y = Pick(Side);
        const TShiftState mods = static_cast<TShiftState>(Pick(8)); // shift, alt, ctrl in any mix
        switch (Pick(10)) {
        case 0: // left double click: the second press raises no click
            (form.*Presses[side][k - 1])(sender, mbLeft, mods | ssLeft | ssDouble, x, y);
            break;
        case 1:
            (form.*Presses[side][k - 1])(sender, mbMiddle, mods | ssMiddle, x, y);
            break;
        case 2:
        case 3:
        case 4:
            (form.*Presses[side][k - 1])(sender, mbRight, mods | ssRight | (Pick(4) == 0 ? ssDouble : 0), x, y);
            model_.RightPress(side, k);
            break;
        default:
            (form.*Presses[side][k - 1])(sender, mbLeft, mods | ssLeft, x, y);
            (form.*Clicks[side][k - 1])(sender);
            model_.LeftClick(side, k);
            break;
        }
    }

    // The help box is modal; a timer closes it as soon as it shows.
    std::string ShowHelp()
    {
        QString text;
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
        return text == QString::fromUtf8(HelpText) ? "" : "help box showed \"" + text.toStdString() + "\"; ";
    }

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
    std::mt19937_64 random_;
    Model model_;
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
        if (step % 1000 == 0 || step == steps) {
            ASSERT_EQ(soak.CheckPictures(), "") << "seed " << seed << ", step " << step;
        }
    }
}

} // namespace
