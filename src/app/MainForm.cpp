// SPDX-License-Identifier: MIT
// The stored layout of the main window and the binding of its events.
#include "app/MainForm.h"

#include "artwork/Marks.h"
#include "artwork/TilePictures.h"
#include "play/Describing.h"
#include "play/GameState.h"
#include "play/Grid.h"
#include "play/Rotating.h"
#include "play/Selecting.h"

#include <algorithm>
#include <vector>

// Builds the main window from a table of images and turns each mouse or key event into a numbered
// action on the board or the tray. The constructor creates the images, hands the cells to the
// grids through UseCells, then groups them for screen readers and adds the menu. Later code finds
// cells through Board() and Tray(), so UseCells has to come before any such lookup. Keys go
// through the focused cell's own Click and RightPress, so the numbered handlers at the end serve
// keys and mouse alike.
TForm1* Form1 = nullptr;

// Adjacent literals join into one string, so each line but the last needs its closing space to
// keep sentences apart.
const char* const HelpText =
    "Προσπαθήστε να τοποθετήσετε αριστερά τα 9 τετράγωνα, έτσι ώστε κάθε μπάλα να έχει το ίδιο χρώμα! "
    "Με απλό click επιλέγετε και κατόπιν τοποθετείτε ένα τετράγωνο. "
    "Με δεξί click περιστρέφετε το τετράγωνο κατά τη φορά των δεικτών του ρολογιού.";

namespace {

using ClickHandler = void (TForm1::*)(TObject*);
using MouseDownHandler = void (TForm1::*)(TObject*, TMouseButton, TShiftState, int, int);

// One row of the constructor's table. The member pointers let one loop fill the form's named
// fields and bind their handlers; a null handler means the image gets no such event. The single
// size serves as both width and height.
struct ImageLayout {
    TImage* TForm1::*field;
    const char* name;
    int left, top, size;
    TCursor cursor;
    bool tabStop;
    ClickHandler onClick;
    MouseDownHandler onMouseDown;
};

// For the keys the 18 cells are one field of 3 rows and 6 columns: the
// board's three columns, then the tray's.
constexpr int FieldRows = 3, FieldColumns = 6;

// Cells count from 1, row by row, in both grids. Row 1, column 4 lies in the tray: 1 * 3 + 4 % 3 +
// 1 = 5, so the answer is c5. Row and column must already be in range, as nothing is checked here.
TImage* FieldCell(int row, int column)
{
    const Grid& grid = column < 3 ? Board() : Tray();
    return grid.Cell(row * 3 + column % 3 + 1);
}

// The defaults of -1 mean that no cell was found; callers test the row alone.
struct FieldPlace {
    int row = -1, column = -1;
};

// The inverse of FieldCell, found by comparing pointers over all 18 cells. Null, the menu's owner
// or a background image such as pim gives the -1 place.
FieldPlace PlaceOf(const TImage* cell)
{
    for (int row = 0; row < FieldRows; ++row)
        for (int column = 0; column < FieldColumns; ++column)
            if (cell && FieldCell(row, column) == cell)
                return {row, column};
    return {};
}

} // namespace

TForm1::TForm1(TComponent* Owner, TForm1*& self) : TForm(Owner)
{
    // Set before the rest of the body runs, so code called from here on can already reach the form
    // through the caller's pointer.
    self = this;
    SetCaption("Vorlo");
    SetBounds(51, 75, 708, 417);
    SetColor(clBtnFace);
    // These lambdas are only stored here. FormKeyDown uses N1 and the cells, which are created
    // further down, so it must not be raised before the constructor ends.
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnKeyDown = [this](TObject* sender, TKey& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    // Every tile in both grids carries the marks of the discs its picture shows.
    OnMarks = [](const TImage& image, std::span<TMark> marks) -> std::size_t {
        // The row test keeps marks off the two background images, and the picture test guards the
        // dereference. Zero means nothing is drawn over the image.
        return PlaceOf(&image).row >= 0 && image.Picture() ? CellMarks(*image.Picture(), marks) : 0;
    };

    // Creation order is stacking order: each control lies above those before it.
    const ImageLayout images[] = {
        {&TForm1::pim, "pim", 16, 16, 307, crDefault, false, nullptr, nullptr},
        {&TForm1::cim, "cim", 344, 8, 344, crDefault, false, nullptr, nullptr},
        {&TForm1::c1, "c1", 352, 16, 103, crHandPoint, true, &TForm1::c1Click, &TForm1::c1MouseDown},
        {&TForm1::c2, "c2", 464, 16, 103, crHandPoint, true, &TForm1::c2Click, &TForm1::c2MouseDown},
        {&TForm1::c3, "c3", 576, 16, 103, crHandPoint, true, &TForm1::c3Click, &TForm1::c3MouseDown},
        {&TForm1::c4, "c4", 352, 128, 103, crHandPoint, true, &TForm1::c4Click, &TForm1::c4MouseDown},
        {&TForm1::c5, "c5", 464, 128, 103, crHandPoint, true, &TForm1::c5Click, &TForm1::c5MouseDown},
        {&TForm1::c6, "c6", 576, 128, 103, crHandPoint, true, &TForm1::c6Click, &TForm1::c6MouseDown},
        {&TForm1::c7, "c7", 352, 240, 103, crHandPoint, true, &TForm1::c7Click, &TForm1::c7MouseDown},
        {&TForm1::c8, "c8", 464, 240, 103, crHandPoint, true, &TForm1::c8Click, &TForm1::c8MouseDown},
        {&TForm1::c9, "c9", 576, 240, 103, crHandPoint, true, &TForm1::c9Click, &TForm1::c9MouseDown},
        {&TForm1::p1, "p1", 16, 16, 103, crDefault, true, &TForm1::p1Click, &TForm1::p1MouseDown},
        {&TForm1::p2, "p2", 118, 16, 103, crDefault, true, &TForm1::p2Click, &TForm1::p2MouseDown},
        {&TForm1::p3, "p3", 220, 16, 103, crDefault, true, &TForm1::p3Click, &TForm1::p3MouseDown},
        {&TForm1::p4, "p4", 16, 118, 103, crDefault, true, &TForm1::p4Click, &TForm1::p4MouseDown},
        {&TForm1::p5, "p5", 118, 118, 103, crDefault, true, &TForm1::p5Click, &TForm1::p5MouseDown},
        {&TForm1::p6, "p6", 220, 118, 103, crDefault, true, &TForm1::p6Click, &TForm1::p6MouseDown},
        {&TForm1::p7, "p7", 16, 220, 103, crDefault, true, &TForm1::p7Click, &TForm1::p7MouseDown},
        {&TForm1::p8, "p8", 118, 220, 103, crDefault, true, &TForm1::p8Click, &TForm1::p8MouseDown},
        {&TForm1::p9, "p9", 220, 220, 103, crDefault, true, &TForm1::p9Click, &TForm1::p9MouseDown},
    };
    // Board cells are 103 pixels wide but start 102 apart, so neighbours share a one-pixel line:
    // p1 covers 16 to 118 and p2 starts at 118. Three cells thus span 3 * 102 + 1 = 307, the size
    // of pim. Tray cells start 112 apart, which leaves gaps of 9.
    for (const ImageLayout& entry : images) {
        TImage* image = new TImage(this);
        image->Name = entry.name;
        image->SetBounds(entry.left, entry.top, entry.size, entry.size);
        image->SetCursor(entry.cursor);
        image->SetTabStop(entry.tabStop);
        // The handler is copied into the lambda because the table is local and gone once the
        // constructor returns. Without the null test, pim and cim would get events that call
        // through a null member pointer.
        if (entry.onClick)
            image->OnClick = [this, h = entry.onClick](TObject* sender) { (this->*h)(sender); };
        if (entry.onMouseDown)
            image->OnMouseDown = [this, h = entry.onMouseDown](TObject* sender, TMouseButton button,
                                                                TShiftState shift, int x, int y) {
                (this->*h)(sender, button, shift, x, y);
            };
        this->*entry.field = image;
    }
    // Has to follow the loop, which sets these fields. The lists run in reading order, which
    // FieldCell's arithmetic relies on.
    UseCells({p1, p2, p3, p4, p5, p6, p7, p8, p9}, {c1, c2, c3, c4, c5, c6, c7, c8, c9}, cim);
    NameCells();
    // A screen reader finds the cells in two groups named like the cells, and can turn each tile.
    std::vector<TImage*> board, tray;
    for (std::int32_t k = 1; k <= 9; ++k) {
        board.push_back(Board().Cell(k));
        tray.push_back(Tray().Cell(k));
    }
    // Having members is what makes a screen reader see these two images as groups rather than
    // plain widgets.
    pim->SetAccessibleName("Ταμπλό");
    pim->SetAccessibleMembers(board);
    cim->SetAccessibleName("Θήκη");
    cim->SetAccessibleMembers(tray);
    // The first text is the fixed name by which the action is requested, the second the wording
    // shown to the user.
    for (TImage* cell : board)
        cell->SetAccessibleRightPress("Rotate", "Περιστροφή");
    for (TImage* cell : tray)
        cell->SetAccessibleRightPress("Rotate", "Περιστροφή");
    // Without a focused cell, FormKeyDown would answer only F1 and C.
    SetActiveControl(c1);

    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    N1 = new TMenuItem(this);
    N1->Name = "N1";
    N1->Caption = "Βοήθεια";
    N1->OnClick = [this](TObject* sender) { N1Click(sender); };
    MainMenu1->Add(N1);
    SetMenu(MainMenu1);
}

void TForm1::FormCreate(TObject*)
{
    // The entries of TilePictures are null until this call, so it comes before the position is set
    // up.
    BuildTilePictures();
    SetOpeningPosition();
}

// Keys do what the mouse does on the focused cell, through the cell's own events.
void TForm1::FormKeyDown(TObject*, TKey& Key, TShiftState Shift)
{
    // Leaves combinations such as Ctrl+C alone. Shift is not excluded, so it changes nothing
    // below.
    if (Shift & (ssAlt | ssCtrl))
        return;
    // F1 and C are handled before the cell lookup, so they work whichever control is active.
    // Setting Key to 0 marks the key as used.
    if (Key == vkF1) {
        N1->Click();
        Key = 0;
        return;
    }
    if (Key == 'C') {
        ShowMarks(!MarksShown());
        Key = 0;
        return;
    }
    TImage* cell = ActiveControl();
    const FieldPlace at = PlaceOf(cell);
    if (at.row < 0)
        return;
    int row = at.row, column = at.column;
    switch (Key) {
    case vkLeft:
        // Arrows stop at the outer edges but cross between the grids: right from column 2 gives
        // column 3, the tray's first.
        column = std::max(column - 1, 0);
        break;
    case vkRight:
        column = std::min(column + 1, FieldColumns - 1);
        break;
    case vkUp:
        row = std::max(row - 1, 0);
        break;
    case vkDown:
        row = std::min(row + 1, FieldRows - 1);
        break;
    case vkTab:
        // Jumps to the same place in the other grid: 1 becomes 4, and 4 becomes (4 + 3) % 6 = 1.
        // Two jumps lead back, so Shift+Tab needs no case of its own.
        column = (column + 3) % FieldColumns;
        break;
    case vkReturn:
    case vkSpace:
        cell->Click();
        break;
    case 'R':
        cell->RightPress();
        break;
    default:
        // Leaves Key as it was, so other keys keep their usual effect.
        return;
    }
    Key = 0;
    // An arrow at the edge, a click or a turn leaves the place unchanged, so this function then
    // moves no focus, though the key still counts as used.
    if (row != at.row || column != at.column)
        FieldCell(row, column)->SetFocus();
}

// The sender is ignored: the number in each handler must match the cell that the constructor's
// table binds it to.
void TForm1::c1Click(TObject*) { TrayCellClick(1); }
void TForm1::c2Click(TObject*) { TrayCellClick(2); }
void TForm1::c3Click(TObject*) { TrayCellClick(3); }
void TForm1::c4Click(TObject*) { TrayCellClick(4); }
void TForm1::c5Click(TObject*) { TrayCellClick(5); }
void TForm1::c6Click(TObject*) { TrayCellClick(6); }
void TForm1::c7Click(TObject*) { TrayCellClick(7); }
void TForm1::c8Click(TObject*) { TrayCellClick(8); }
void TForm1::c9Click(TObject*) { TrayCellClick(9); }
void TForm1::p1Click(TObject*) { BoardCellClick(1); }
void TForm1::p2Click(TObject*) { BoardCellClick(2); }
void TForm1::p3Click(TObject*) { BoardCellClick(3); }
void TForm1::p4Click(TObject*) { BoardCellClick(4); }
void TForm1::p5Click(TObject*) { BoardCellClick(5); }
void TForm1::p6Click(TObject*) { BoardCellClick(6); }
void TForm1::p7Click(TObject*) { BoardCellClick(7); }
void TForm1::p8Click(TObject*) { BoardCellClick(8); }
void TForm1::p9Click(TObject*) { BoardCellClick(9); }

// Runs for a press of whichever button, so the check receives Button as well as the cell number,
// and the tile turns only if it agrees.
void TForm1::p1MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateBoardTile(1, Button))
        RotateBoardTile(1);
}

void TForm1::p2MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateBoardTile(2, Button))
        RotateBoardTile(2);
}

void TForm1::p3MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateBoardTile(3, Button))
        RotateBoardTile(3);
}

void TForm1::p4MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateBoardTile(4, Button))
        RotateBoardTile(4);
}

void TForm1::p5MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateBoardTile(5, Button))
        RotateBoardTile(5);
}

void TForm1::p6MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateBoardTile(6, Button))
        RotateBoardTile(6);
}

void TForm1::p7MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateBoardTile(7, Button))
        RotateBoardTile(7);
}

void TForm1::p8MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateBoardTile(8, Button))
        RotateBoardTile(8);
}

void TForm1::p9MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateBoardTile(9, Button))
        RotateBoardTile(9);
}

// The tray's handlers follow the same pattern with their own check and turn, since both grids
// number their cells from 1 to 9.
void TForm1::c1MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateTrayTile(1, Button))
        RotateTrayTile(1);
}

void TForm1::c2MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateTrayTile(2, Button))
        RotateTrayTile(2);
}

void TForm1::c3MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateTrayTile(3, Button))
        RotateTrayTile(3);
}

void TForm1::c4MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateTrayTile(4, Button))
        RotateTrayTile(4);
}

void TForm1::c5MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateTrayTile(5, Button))
        RotateTrayTile(5);
}

void TForm1::c6MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateTrayTile(6, Button))
        RotateTrayTile(6);
}

void TForm1::c7MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateTrayTile(7, Button))
        RotateTrayTile(7);
}

void TForm1::c8MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateTrayTile(8, Button))
        RotateTrayTile(8);
}

void TForm1::c9MouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (MayRotateTrayTile(9, Button))
        RotateTrayTile(9);
}

// Reached from the menu and, through N1->Click, from F1.
void TForm1::N1Click(TObject*) { ShowMessage(HelpText); }
