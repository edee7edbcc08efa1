// SPDX-License-Identifier: MIT
// The main window's layout, its event wiring and the help command.
#include "Game.h"

#include "play/Selecting.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

using MainWindow = GameTest;

// Drives the real form through its cells, menu item and keys, then compares the state variables,
// the tile pictures and the focus with what should follow. Comparing whole name lists here checks
// order and count at once: 2 + 9 + 9 + 2 names.
TEST_F(MainWindow, TwentyTwoComponentsInTheirDeclaredOrder)
{
    std::vector<std::string> names;
    for (int i = 0; i < Form1->ComponentCount(); ++i)
        names.push_back(Form1->Components(i)->Name);
    std::vector<std::string> expected = {"pim", "cim"};
    for (int k = 1; k <= 9; ++k)
        expected.push_back("c" + std::to_string(k));
    for (int k = 1; k <= 9; ++k)
        expected.push_back("p" + std::to_string(k));
    expected.insert(expected.end(), {"MainMenu1", "N1"});
    EXPECT_EQ(names, expected);
}

TEST_F(MainWindow, LayoutOfCellsAndBackdrops)
{
    EXPECT_EQ(Form1->Caption(), "Vorlo");
    EXPECT_EQ(Form1->Left(), 51);
    EXPECT_EQ(Form1->Top(), 75);
    EXPECT_EQ(Form1->Width(), 708);
    EXPECT_EQ(Form1->Height(), 417);
    EXPECT_EQ(Form1->Color(), clBtnFace);
    auto bounds = [](TImage* i) { return std::vector{i->Left(), i->Top(), i->Width(), i->Height()}; };
    EXPECT_EQ(bounds(Form1->pim), (std::vector{16, 16, 307, 307}));
    EXPECT_EQ(bounds(Form1->cim), (std::vector{344, 8, 344, 344}));
    for (int k = 1; k <= 9; ++k) {
        // Cells run row by row: k = 6 gives r = 1, c = 2, so p6 sits at (220, 118) and c6 at (576,
        // 128). Board cells are 103 wide at a step of 102, so neighbours share one pixel line;
        // tray cells stand 9 pixels apart.
        const int r = (k - 1) / 3, c = (k - 1) % 3;
        EXPECT_EQ(bounds(Board().Cell(k)), (std::vector{16 + 102 * c, 16 + 102 * r, 103, 103})) << "p" << k;
        EXPECT_EQ(bounds(Tray().Cell(k)), (std::vector{352 + 112 * c, 16 + 112 * r, 103, 103})) << "c" << k;
        // The game's one table from cell index to cell.
        EXPECT_EQ(Board().Cell(k)->Name, "p" + std::to_string(k));
        EXPECT_EQ(Tray().Cell(k)->Name, "c" + std::to_string(k));
    }
    EXPECT_EQ(TrayBackdrop(), Form1->cim);
    ASSERT_EQ(Form1->Menu(), Form1->MainMenu1);
    ASSERT_EQ(Form1->MainMenu1->Count(), 1);
    EXPECT_EQ(Form1->MainMenu1->Items(0), Form1->N1);
    EXPECT_EQ(Form1->N1->Caption, "Βοήθεια");
}

TEST_F(MainWindow, EveryCellHandlerReachesItsOwnCell)
{
    for (int k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        // The turn comes before the click, because a selected tile blocks turning. One clockwise
        // turn brings the top disc's colour to the right side, at (100, 51).
        Tray().Cell(k)->MouseDown(mbRight, ssRight, 1, 1);
        EXPECT_EQ(TilePictures[k]->Canvas()->Pixel(100, 51), TileColors[k][dpTop]) << "turned by c" << k;
        Tray().Cell(k)->Click();
        EXPECT_EQ(TraySelection, k);
        Board().Cell(k)->Click();
        EXPECT_EQ(BoardSlots[k], k);
        // The move has cleared the selection, so the tile may turn again. Its second turn brings
        // the same colour to the bottom, at (51, 100), which also shows that the first turn
        // travelled with the tile.
        Board().Cell(k)->MouseDown(mbRight, ssRight, 1, 1);
        EXPECT_EQ(TilePictures[k]->Canvas()->Pixel(51, 100), TileColors[k][dpTop]) << "turned by p" << k;
    }
}

TEST_F(MainWindow, HelpShowsTheRulesAndChangesNothing)
{
    SelectTrayCell(6);
    std::string shown, title;
    // Queued before the click, since the modal box holds up Click until it is closed. The lambda
    // then runs inside the box's own event loop, reads it and closes it.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        title = box->windowTitle().toStdString();
        for (auto* label : box->findChildren<QLabel*>())
            shown += label->text().toStdString();
        box->close();
    });
    Form1->N1->Click();
    EXPECT_EQ(title, "Vorlo");
    EXPECT_EQ(shown, ExpectedHelp);
    // Counted as a QString because Greek letters take two bytes each in the std::string.
    EXPECT_EQ(QString::fromStdString(shown).size(), 238);
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    EXPECT_EQ(TraySelection, 6);
    EXPECT_EQ(CheckCellsShowTheState(), "");
}

TEST_F(MainWindow, KeysActOnTheFocusedCellThroughItsOwnHandlers)
{
    EXPECT_EQ(Form1->ActiveControl(), Form1->c1) << "the focus starts on c1";
    struct Step {
        TKey key;
        TShiftState shift;
        bool used;
        TImage* focus;
        const char* what;
    };
    // Each step starts from the state the one before it left, so the order matters. The first 'R'
    // counts as used although it turns nothing, while a key with Ctrl or Alt is refused and leaves
    // the focus where it was.
    const Step steps[] = {
        {vkReturn, 0, true, Form1->c1, "picks up c1's tile"},
        {vkTab, 0, true, Form1->p1, "to p1"},
        {'R', 0, true, Form1->p1, "no turn while a tile is picked up"},
        {vkSpace, 0, true, Form1->p1, "puts it down on p1"},
        {'R', ssShift, true, Form1->p1, "turns it"},
        {vkRight, ssCtrl, false, Form1->p1, "left to others with Ctrl"},
        {vkDown, ssAlt, false, Form1->p1, "left to others with Alt"},
        {'X', 0, false, Form1->p1, "a key with no meaning"},
        {vkRight, 0, true, Form1->p2, "to p2"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Form1->KeyDown(step.key, step.shift), step.used) << step.what;
        EXPECT_EQ(Form1->ActiveControl(), step.focus) << step.what;
    }
    EXPECT_EQ(BoardSlots[1], 1);
    EXPECT_EQ(TraySlots[1], 0);
    // Had the first 'R' turned the tile as well, this colour would be at the bottom instead of the
    // right.
    EXPECT_EQ(TilePictures[1]->Canvas()->Pixel(100, 51), TileColors[1][dpTop]) << "one quarter turn";
    EXPECT_EQ(CheckCellsShowTheState(), "");
}
