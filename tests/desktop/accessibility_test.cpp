// SPDX-License-Identifier: MIT
// What a screen reader hears for each cell, as play goes on.
#include "Game.h"

#include "play/Describing.h"
#include "platform/Image.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QString>
#include <QWidget>

namespace {

using Accessibility = GameTest;

// Read the way assistive technology reads them, not through the game's own getters.
std::string Heard(TImage* cell, QAccessible::Text what)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(ImageView::Of(*cell));
    // A missing interface becomes a text that matches no expected one, so the comparison fails
    // with a readable message instead of a crash.
    return face ? face->text(what).toStdString() : std::string("<no accessible interface>");
}

std::string NameOf(TImage* cell) { return Heard(cell, QAccessible::Name); }
std::string DescriptionOf(TImage* cell) { return Heard(cell, QAccessible::Description); }

// Taken from board cell 1, which is empty at the opening, and used for empty cells of both grids:
// c3 must read the same once its tile has left.
const std::string Empty = CellDescription(Scene::Opening(), Side::Board, 1);
// Tile 3 as built, then a quarter turn clockwise.
const std::string Tile3 = CellDescription(Scene::Opening(), Side::Tray, 3);
// Turns are stored by tile and not by cell, so this text, made for the tray, is also what p5 must
// say once tile 3 lies there turned.
const std::string Tile3Turned = [] {
    Scene s = Scene::Opening();
    s.turns[3] = 1;
    return CellDescription(s, Side::Tray, 3);
}();

} // namespace

TEST_F(Accessibility, EveryCellIsNamedAfterItsGridAndIndex)
{
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(NameOf(Board().Cell(k)), CellLabel(Side::Board, k));
        EXPECT_EQ(NameOf(Tray().Cell(k)), CellLabel(Side::Tray, k));
    }
}

TEST_F(Accessibility, OpeningPositionDescribesEmptyBoardAndEveryTrayTile)
{
    // Against the colour table read by hand.
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(DescriptionOf(Board().Cell(k)), Empty) << "p" << k;
        EXPECT_EQ(DescriptionOf(Tray().Cell(k)), CellDescription(Scene::Opening(), Side::Tray, k)) << "c" << k;
    }
}

TEST_F(Accessibility, DescriptionsFollowSelectionMoveAndTurn)
{
    // Each step acts on the state the one before it left, so their order matters. The two texts
    // are what c3 and p5 must say afterwards. The actions capture nothing, which lets them be
    // plain function pointers.
    struct Step {
        const char* action;
        void (*act)();
        std::string tray3, board5;
    };
    // Follows tile 3 from c3 to p5, through one turn and several changes of selection, and back.
    // In the last step c3 says Tile3Turned, so the turn has to survive the move. Selecting c7 must
    // take the mark off p5, and selecting p5 must take it off c7.
    const Step steps[] = {
        {"select c3", [] { Form1->c3Click(nullptr); }, Tile3 + ", επιλεγμένο", Empty},
        {"move to p5", [] { Form1->p5Click(nullptr); }, Empty, Tile3},
        {"turn p5", [] { Form1->p5MouseDown(nullptr, mbRight, ssRight, 50, 50); }, Empty, Tile3Turned},
        {"select p5", [] { Form1->p5Click(nullptr); }, Empty, Tile3Turned + ", επιλεγμένο"},
        {"deselect p5", [] { Form1->p5Click(nullptr); }, Empty, Tile3Turned},
        {"select p5 again", [] { Form1->p5Click(nullptr); }, Empty, Tile3Turned + ", επιλεγμένο"},
        {"select c7 instead", [] { Form1->c7Click(nullptr); }, Empty, Tile3Turned},
        {"select p5 instead", [] { Form1->p5Click(nullptr); }, Empty, Tile3Turned + ", επιλεγμένο"},
        {"move back to c3", [] { Form1->c3Click(nullptr); }, Tile3Turned, Empty},
    };
    // Only EXPECT checks are used inside, so a failing step does not hide the later ones, and each
    // message names its action.
    for (const Step& step : steps) {
        step.act();
        // A screen reader finds selected the one cell that shows the mark.
        for (const Grid* grid : {&Board(), &Tray()})
            for (std::int32_t k = 1; k <= 9; ++k)
                EXPECT_EQ(QAccessible::queryAccessibleInterface(ImageView::Of(*grid->Cell(k)))->state().selected,
                          grid->Selection == k)
                    << grid->Cell(k)->Name << " after " << step.action;
        EXPECT_EQ(DescriptionOf(Tray().Cell(3)), step.tray3) << "after " << step.action;
        EXPECT_EQ(DescriptionOf(Board().Cell(5)), step.board5) << "after " << step.action;
        EXPECT_EQ(CheckCellsShowTheState(), "") << "after " << step.action;
    }
    // Every other cell kept what it said at the start.
    for (int k : {1, 2, 3, 4, 6, 7, 8, 9})
        EXPECT_EQ(DescriptionOf(Board().Cell(k)), Empty) << "p" << k;
}

TEST_F(Accessibility, DescribingACellChangesNoPixel)
{
    Form1->c7Click(nullptr);
    // Taken after the click, so the picture compared is that of a selected cell and a lost
    // selection mark would show.
    const Pixels before = PixelsOf(*Tray().Cell(7)->Picture());
    // One selected cell and one empty, unselected cell are described again, so both cases run.
    DescribeCell(Tray(), 7);
    DescribeCell(Board(), 1);
    EXPECT_EQ(PixelsOf(*Tray().Cell(7)->Picture()), before);
    Scene selected = Scene::Opening();
    selected.Select(Side::Tray, 7);
    // The description must still include the selection after the repeated calls.
    EXPECT_EQ(DescriptionOf(Tray().Cell(7)), CellDescription(selected, Side::Tray, 7));
    EXPECT_EQ(CheckCellsShowTheState(), "");
}

namespace {

// Unlike Heard, this does not check for null; the callers expect an interface to exist.
QAccessibleInterface* Face(TImage* image) { return QAccessible::queryAccessibleInterface(ImageView::Of(*image)); }

} // namespace

TEST_F(Accessibility, BoardAndTrayAreNamedGroupsOfTheirCellsInIndexOrder)
{
    const std::pair<TImage*, const Grid*> groups[] = {{Form1->pim, &Board()}, {Form1->cim, &Tray()}};
    for (const auto& [backdrop, grid] : groups) {
        QAccessibleInterface* group = Face(backdrop);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        // An ASSERT, because the loop below asks for nine children and uses what it gets.
        ASSERT_EQ(group->childCount(), 9);
        for (int k = 1; k <= 9; ++k) {
            QAccessibleInterface* cell = Face(grid->Cell(k));
            // Qt keeps one interface for each object, so comparing pointers is enough to tell that
            // it is the same cell. Children count from 0 and cells from 1: cell 1 is child 0, cell
            // 9 is child 8.
            EXPECT_EQ(group->child(k - 1), cell);
            EXPECT_EQ(group->indexOfChild(cell), k - 1);
            EXPECT_EQ(cell->parent(), group);
            EXPECT_EQ(cell->role(), QAccessible::Button);
        }
        // The group is there for structure only; pressing and turning belong to its cells.
        EXPECT_TRUE(group->actionInterface()->actionNames().isEmpty());
    }
    EXPECT_EQ(Face(Form1->pim)->text(QAccessible::Name).toStdString(), "Ταμπλό");
    EXPECT_EQ(Face(Form1->cim)->text(QAccessible::Name).toStdString(), "Θήκη");
}

TEST_F(Accessibility, ThePressAndTheTurnRunOnceTheCallerHasItsAnswer)
{
    QAccessibleActionInterface* c4 = Face(Tray().Cell(4))->actionInterface();
    ASSERT_NE(c4, nullptr);
    // The list is compared in order: press comes first, then the turn.
    EXPECT_EQ(c4->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(), "Rotate"}));
    EXPECT_EQ(c4->localizedActionName("Rotate").toStdString(), "Περιστροφή");
    // Read before the action, to show below that doAction by itself has changed nothing.
    const std::string tile4 = DescriptionOf(Tray().Cell(4));
    Scene scene = Scene::Opening();
    scene.turns[4] = 1;

    c4->doAction("Rotate");
    EXPECT_EQ(DescriptionOf(Tray().Cell(4)), tile4) << "not yet: the call returns first";
    // Delivers the queued action now, without running an event loop; the turn shows only after
    // this.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(DescriptionOf(Tray().Cell(4)), CellDescription(scene, Side::Tray, 4));
    // The action also moves the focus to its cell, though no pointer or key was used.
    EXPECT_EQ(Form1->ActiveControl(), Tray().Cell(4));

    // Two presses are queued before either runs. The first finds an empty cell and no selection,
    // so it has nothing to move; the second then selects tile 4.
    Face(Board().Cell(2))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    c4->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(TraySelection, 4);
    EXPECT_TRUE(Face(Tray().Cell(4))->state().selected);
    EXPECT_EQ(Form1->ActiveControl(), Tray().Cell(4));
    // Tile 4 is selected now, so this turn must be refused: the expected scene keeps turns[4] at 1
    // and gains only the selection.
    c4->doAction("Rotate");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(CheckCellsShowTheState(), "") << "the turn was refused under the same guard";
    scene.Select(Side::Tray, 4);
    EXPECT_EQ(DescriptionOf(Tray().Cell(4)), CellDescription(scene, Side::Tray, 4));
    // The same press on p2 now has a selected tile to move: tile 4 lands in BoardSlots[2], and c4
    // no longer reports itself selected.
    Face(Board().Cell(2))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(BoardSlots[2], 4);
    EXPECT_FALSE(Face(Tray().Cell(4))->state().selected);
}
