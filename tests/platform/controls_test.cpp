// SPDX-License-Identifier: MIT
// The window layer: mouse rules, stacking, cursors, the form and the message boxes.
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every event an image raises, in order, as text: "down L", "down R double", "click".
struct Recorder {
    // One list for all attached images, so a test also checks the order of events between them.
    std::vector<std::string> events;
    // Replaces the image's click and press handlers. They keep a pointer to this recorder, so it
    // must outlive every event the image raises; the name is copied.
    void Attach(TImage* image, const std::string& name)
    {
        image->OnClick = [this, name](TObject*) { events.push_back(name + " click"); };
        image->OnMouseDown = [this, name](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            // A button that is neither left nor right is written as M.
            std::string e = name + " down " + (b == mbLeft ? "L" : b == mbRight ? "R" : "M");
            // The flags are added in a fixed order, double, shift, ctrl, and the expected strings
            // must keep it, as in "a down M shift ctrl 2,3".
            if (s & ssDouble)
                e += " double";
            if (s & ssShift)
                e += " shift";
            if (s & ssCtrl)
                e += " ctrl";
            // The point is relative to the image: a press at client point 15,15 on an image placed
            // at 10,10 is recorded as "5,5".
            e += " " + std::to_string(x) + "," + std::to_string(y);
            events.push_back(e);
        };
    }
};

// Gives each case a fresh, shown form with images a and b and a log of their events. Real input
// goes through the native window, so that points pass the hit test; At turns client points into
// that window's coordinates.
class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = new TForm(Application);
        form->SetBounds(51, 75, 400, 300);
        // Two overlapping cells, like neighbours on the board: b was made later, so lies on top.
        a = new TImage(form);
        // Covers client columns 10 to 29; b starts at 29, so the two share exactly that column.
        a->SetBounds(10, 10, 20, 20);
        b = new TImage(form);
        b->SetBounds(29, 10, 20, 20);
        recorder.Attach(a, "a");
        recorder.Attach(b, "b");
        form->DoCreate();
        form->Show();
        // Input sent before the window is exposed could get lost. A failure here skips the test
        // body, but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FormView::WindowOf(*form)));
        // The native window handle exists only once the window has been created, so it is fetched
        // after Show.
        window = FormView::WindowOf(*form)->windowHandle();
    }
    // The recorder is a member of the fixture and so is still alive while the form goes.
    void TearDown() override { delete form; }

    // A point of the client area in the window's coordinates, where input arrives.
    QPoint At(int x, int y) const { return FormView::ClientOf(*form)->mapTo(FormView::WindowOf(*form), QPoint(x, y)); }

    TForm* form = nullptr;
    TImage* a = nullptr;
    TImage* b = nullptr;
    QWindow* window = nullptr;
    Recorder recorder;
};

using Events = std::vector<std::string>;

// Runs `check` on the modal box once it is up, then lets `close` shut it.
void WhenModal(std::function<void(QWidget*)> check)
{
    // The zero timer fires in the next event loop to run, which is the modal box's own. So this
    // must be called before the call that opens the box, and whatever the check captures by
    // reference must live until that call returns.
    QTimer::singleShot(0, [check] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            // A missing box is reported here, so the checks need not handle a null widget.
            ADD_FAILURE() << "no modal box";
            return;
        }
        // The check has to close the box itself; the call that opened it does not return before
        // that.
        check(box);
    });
}

} // namespace

TEST_F(Controls, AClickIsALeftPressAndReleaseOnTheSameControl)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, At(15, 15));
    QTest::mouseClick(window, Qt::RightButton, {}, At(15, 15));
    // The modifiers come first in the record, then the point: 12,13 less the image's corner 10,10
    // is 2,3.
    QTest::mouseClick(window, Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier, At(12, 13));
    EXPECT_EQ(recorder.events, (Events{"a down L 5,5", "a click", "a down R 5,5", "a down M shift ctrl 2,3"}));
}

TEST_F(Controls, AReleaseOutsideThePressedControlRaisesNoClick)
{
    QTest::mousePress(window, Qt::LeftButton, {}, At(15, 15));
    QTest::mouseRelease(window, Qt::LeftButton, {}, At(100, 100));
    // Pressed on b, at 40 - 29 = 11 across and 15 - 10 = 5 down, and released over a: neither of
    // the two gets a click.
    QTest::mousePress(window, Qt::LeftButton, {}, At(40, 15));
    QTest::mouseRelease(window, Qt::LeftButton, {}, At(15, 15));
    EXPECT_EQ(recorder.events, (Events{"a down L 5,5", "b down L 11,5"}));
}

TEST_F(Controls, SharedPixelsBelongToTheControlOnTop)
{
    // Column 29 is a's last and b's first, so b reports it as 0. Column 28 belongs to a alone,
    // which reports 28 - 10 = 18.
    QTest::mouseClick(window, Qt::LeftButton, {}, At(29, 15));
    QTest::mouseClick(window, Qt::LeftButton, {}, At(28, 15));
    EXPECT_EQ(recorder.events, (Events{"b down L 0,5", "b click", "a down L 18,5", "a click"}));
}

TEST_F(Controls, TheSecondPressOfADoubleClickIsAPressWithoutAClick)
{
    // Two presses and two releases reach the image, yet only the first pair ends in a click; the
    // second press carries the double flag instead.
    QTest::mouseDClick(window, Qt::LeftButton, {}, At(15, 15));
    QTest::mouseDClick(window, Qt::RightButton, {}, At(15, 15));
    EXPECT_EQ(recorder.events, (Events{"a down L 5,5", "a click", "a down L double 5,5", "a down R 5,5",
                                       "a down R double 5,5"}));
}

TEST_F(Controls, AQuickPressOnAnotherControlIsAnOrdinaryPressAndClick)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, At(15, 15));
    // Qt reports the second press as a double click on whatever lies under it.
    QWidget* target = ImageView::Of(*b);
    const QPoint local(3, 4), global = target->mapToGlobal(local);
    // The event is built by hand and sent straight to b's widget, so its type is certain to be a
    // double click, whatever the timing. The record must still show a plain press, with no
    // "double", and a click on release.
    QMouseEvent press(QEvent::MouseButtonDblClick, local, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(target, &release);
    EXPECT_EQ(recorder.events, (Events{"a down L 5,5", "a click", "b down L 3,4", "b click"}));
}

TEST_F(Controls, NoContextMenuOpensAnywhere)
{
    // On an image, on the bare client area, and near the window's top left corner; the last is in
    // window coordinates and is not mapped.
    for (QPoint p : {At(15, 15), At(200, 200), QPoint(5, 5)}) {
        QTest::mouseClick(window, Qt::RightButton, {}, p);
        // The menu key asks for a context menu without any mouse press, so it is sent as an event
        // of its own.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, p, FormView::WindowOf(*form)->mapToGlobal(p));
        QApplication::sendEvent(FormView::WindowOf(*form), &menuKey);
        // Lets a menu that was only queued open before the checks look for it.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // Catches a menu that is visible without being the active popup.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMenu*>(w) && w->isVisible());
    }
}

TEST_F(Controls, AFailureInAHandlerIsShownAndTheProgramGoesOn)
{
    Application->Title = "Vorlo";
    // Takes the place of the recorder's click handler on a, so from here on only presses on a are
    // recorded, while b still records both.
    a->OnClick = [](TObject*) { throw std::runtime_error("broken cell"); };
    std::string title, text;
    // Queued ahead of the click, because the click returns only after the box is closed.
    WhenModal([&](QWidget* box) {
        title = box->windowTitle().toStdString();
        const QLabel* label = box->findChild<QLabel*>();
        // Without a label the text stays empty and the comparison below fails, rather than a null
        // pointer being read.
        text = label ? label->text().toStdString() : std::string();
        // The help's own box, not one of the toolkit's.
        EXPECT_EQ(box, OpenMessageBox());
        box->close();
    });
    QTest::mouseClick(window, Qt::LeftButton, {}, At(15, 15));
    EXPECT_EQ(title, "Vorlo");
    EXPECT_EQ(text, "broken cell");
    // A click on b after the box has closed shows that events still reach their handlers.
    QTest::mouseClick(window, Qt::LeftButton, {}, At(40, 15));
    EXPECT_EQ(recorder.events.back(), "b click");
}

TEST_F(Controls, ImagesMakeAWhitePictureOfTheirSizeOnFirstUseAndRepaint)
{
    // Asking for the picture does not make one; asking for the canvas on the next line does.
    EXPECT_EQ(a->Picture(), nullptr);
    a->Canvas()->SetPixel(3, 3, clRed);
    ASSERT_NE(a->Picture(), nullptr);
    EXPECT_EQ(a->Picture()->Width(), 20);
    EXPECT_EQ(a->Picture()->Height(), 20);
    EXPECT_EQ(a->Canvas()->Pixel(0, 0), clWhite);
    // Grabbing paints the widget, so this checks what the view shows and not just what the bitmap
    // holds.
    const QImage shown = ImageView::Of(*a)->grab().toImage();
    EXPECT_EQ(shown.pixelColor(3, 3), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(4, 4), QColor(255, 255, 255));
}

TEST_F(Controls, APictureOfOneColourOrDrawnFromAnotherShowsExactlyItsPixels)
{
    QWidget* client = FormView::ClientOf(*form);
    // The colour is read from the palette, so the test holds under whatever colour the form has.
    const QColor face = client->palette().color(QPalette::Window);
    // Without a picture a control shows what lies beneath it.
    EXPECT_EQ(client->grab().toImage().pixelColor(15, 15), face);

    a->Canvas()->Brush.Color = clSilver;
    a->Canvas()->FillRect(Rect(0, 0, 20, 20));
    TBitmap source;
    source.SetWidth(20);
    source.SetHeight(20);
    // Each pixel gets its own colour, so a shift or a swap of the axes would show: pixel 5,3 is
    // 60,36,100. The largest value, 12 * 19 = 228, still fits in a byte.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            source.Canvas()->SetPixel(x, y, RGB(12 * x, 12 * y, 100));
    b->Canvas()->Draw(0, 0, source);
    // Written after the draw, the source must not show in b.
    source.Canvas()->SetPixel(5, 5, clRed);

    // Grabs the whole client area, so the stacking of a and b is part of the picture.
    const QImage shown = client->grab().toImage();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // b lies on top of a's last column.
            if (x < 19) {
                // Left out for x = 19, which is client column 10 + 19 = 29, where b's first column
                // shows.
                ASSERT_EQ(shown.pixelColor(10 + x, 10 + y), QColor(192, 192, 192)) << "a at " << x << "," << y;
            }
            ASSERT_EQ(shown.pixelColor(29 + x, 10 + y), QColor(12 * x, 12 * y, 100)) << "b at " << x << "," << y;
        }
    // One pixel left of a, and below it one pixel right of b, whose last column is 48: nothing is
    // painted beyond the images.
    EXPECT_EQ(shown.pixelColor(9, 10), face);
    EXPECT_EQ(shown.pixelColor(49, 10), face);
}

TEST_F(Controls, CursorsMapToTheHandAndTheOrdinaryArrow)
{
    a->SetCursor(crHandPoint);
    EXPECT_EQ(ImageView::Of(*a)->cursor().shape(), Qt::PointingHandCursor);
    a->SetCursor(crDefault);
    // The default cursor is not set as a shape of its own: the widget has none and takes its
    // parent's. Setting an arrow explicitly would leave this attribute on.
    EXPECT_FALSE(ImageView::Of(*a)->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(a->Cursor(), crDefault);
}

TEST(Form, StoredPropertiesMenuAndCreateBeforeShow)
{
    TForm form(Application);
    form.SetCaption("Vorlo");
    form.SetBounds(51, 75, 708, 417);
    auto* menu = new TMainMenu(&form);
    auto* item = new TMenuItem(&form);
    item->Caption = "Βοήθεια";
    int chosen = 0;
    // Counts only when the sender is the item itself, so a wrong sender leaves the count at 0.
    item->OnClick = [&](TObject* sender) { chosen += sender == item; };
    menu->Add(item);
    form.SetMenu(menu);
    // Starts as true, so the test also fails if OnCreate is never raised.
    bool visibleAtCreate = true;
    form.OnCreate = [&](TObject*) { visibleAtCreate = FormView::WindowOf(form)->isVisible(); };
    form.DoCreate();
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormView::WindowOf(form)));

    EXPECT_FALSE(visibleAtCreate);
    EXPECT_EQ(FormView::WindowOf(form)->windowTitle().toStdString(), "Vorlo");
    // The bounds are those of the outer frame, not of the client area.
    EXPECT_EQ(FormView::WindowOf(form)->frameGeometry(), QRect(51, 75, 708, 417));
    // The mask drops the alpha byte, which rgb() sets to 0xFF for an opaque colour.
    EXPECT_EQ(FormView::ClientOf(form)->palette().color(QPalette::Window).rgb() & 0xFFFFFF,
              ColorToPixel(clBtnFace) & 0xFFFFFF);
    QMenuBar* bar = static_cast<QMainWindow*>(FormView::WindowOf(form))->menuBar();
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text().toStdString(), "Βοήθεια");
    // An item with no items beneath it is a plain action in the bar, chosen directly without
    // opening a menu.
    EXPECT_EQ(bar->actions()[0]->menu(), nullptr);
    bar->actions()[0]->trigger();
    EXPECT_EQ(chosen, 1);
}

TEST(Form, PropertiesSetWhileShownTakeEffect)
{
    TForm form(Application);
    // Shown with its initial properties first, so every change below has to reach a window that
    // already exists.
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormView::WindowOf(form)));
    form.SetCaption("Vorlo");
    form.SetBounds(40, 30, 500, 200);
    form.SetColor(clSilver);
    QWidget* window = FormView::WindowOf(form);
    // Read back at once, with no event loop run in between: the setters must take effect directly.
    EXPECT_EQ(window->windowTitle().toStdString(), "Vorlo");
    EXPECT_EQ(window->frameGeometry(), QRect(40, 30, 500, 200));
    EXPECT_EQ(FormView::ClientOf(form)->palette().color(QPalette::Window).rgb() & 0xFFFFFF, 0xC0C0C0u);
    EXPECT_EQ(form.Caption(), "Vorlo");
    EXPECT_EQ(form.Width(), 500);
}

TEST(MessageBox, CaptionedWithTheTitleOneOkButtonClosedByEnterOrEsc)
{
    Application->Title = "Vorlo";
    // Each key gets a box of its own, with fresh variables, so nothing read from one box can pass
    // for the next.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        std::string title, text;
        std::vector<std::string> buttons;
        bool modal = false;
        WhenModal([&, key](QWidget* box) {
            title = box->windowTitle().toStdString();
            modal = box->isModal();
            // The text of every label is joined, so a second label with text would break the
            // comparison.
            for (auto* label : box->findChildren<QLabel*>())
                text += label->text().toStdString();
            for (auto* button : box->findChildren<QPushButton*>())
                buttons.push_back(button->text().toStdString());
            // The key is the only thing that closes the box; if it did not, ShowMessage below
            // would not return.
            QTest::keyClick(box, key);
        });
        // Blocks until the box is closed, so the captured values are filled in once it returns.
        ShowMessage("Καλημέρα");
        SCOPED_TRACE(key);
        EXPECT_EQ(title, "Vorlo");
        EXPECT_TRUE(modal);
        EXPECT_EQ(text, "Καλημέρα");
        EXPECT_EQ(buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(MessageBox, OffersMovingAndClosingOnlyAndReadsAsModalDialog)
{
    Qt::WindowFlags flags;
    QSize minimum, maximum;
    QAccessible::Role role = QAccessible::NoRole;
    bool modal = false;
    // All properties are copied out while the box is up; after ShowMessage returns there may be no
    // box to ask.
    WhenModal([&](QWidget* box) {
        flags = box->windowFlags();
        minimum = box->minimumSize();
        maximum = box->maximumSize();
        // Without an accessible interface the role stays NoRole and modal stays false, so both
        // checks below fail.
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box)) {
            role = face->role();
            modal = face->state().modal;
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessage("Καλημέρα");
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Any one of the three hints is enough to fail this.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(minimum, maximum) << "a box that can be resized";
    EXPECT_EQ(role, QAccessible::Dialog);
    EXPECT_TRUE(modal);
}

TEST(MessageBox, LinesAsWideAsTheTextNeedsUpToHalfTheScreen)
{
    // The limit follows the screen the test runs on: 1920 pixels wide gives 960.
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const struct {
        std::string text;
        bool wraps;
    } cases[] = {{"Καλημέρα", false},
                 {[] {
                      std::string words;
                      // Sixty words of four letters and a space, 300 characters with no line
                      // break, so that any second line comes from wrapping.
                      for (int i = 0; i < 60; ++i)
                          words += "λέξη ";
                      return words;
                  }(),
                  true}};
    for (const auto& c : cases) {
        QRect label;
        int lineHeight = 0, naturalWidth = 0;
        WhenModal([&](QWidget* box) {
            const QLabel* text = box->findChild<QLabel*>();
            ASSERT_NE(text, nullptr);
            label = text->geometry();
            lineHeight = text->fontMetrics().height();
            // The width the text would take on a single line; the short text must get at least
            // that.
            naturalWidth = text->fontMetrics().horizontalAdvance(text->text());
            QTest::keyClick(box, Qt::Key_Return);
        });
        ShowMessage(c.text);
        // The cut counts bytes, and a Greek letter takes two in UTF-8: 20 bytes are two words with
        // their spaces, 18 bytes, and one letter more.
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_LE(label.width(), half);
        if (c.wraps) {
            EXPECT_GT(label.height(), lineHeight);
            // On a screen where half is 960, the label must be wider than 720, so wrapping early
            // into a narrow column fails too.
            EXPECT_GT(label.width(), half * 3 / 4) << "lines stop short of the room they have";
        } else {
            EXPECT_EQ(label.height(), lineHeight);
            EXPECT_GE(label.width(), naturalWidth);
        }
    }
}

TEST_F(Controls, KeysReachTheFormThroughTheFocusedImage)
{
    a->SetTabStop(true);
    b->SetTabStop(true);
    std::vector<std::string> keys;
    // The form sees each key before the focused image's own handling. The key comes by reference:
    // set to 0 it is used up, left alone it goes on to Qt.
    form->OnKeyDown = [&](TObject* sender, TKey& key, TShiftState shift) {
        // The shifted key click below also sends a press of Shift itself, which is not what is
        // tested.
        if (key == vkShift)
            return;
        // A letter key's code is its capital letter, so it can be written as a character.
        std::string k = key == vkTab ? "tab" : key == vkReturn ? "return" : key == vkF1 ? "f1" : std::string(1, char(key));
        if (shift & ssShift)
            k += " shift";
        // A sender other than the form puts "? " before the name and so fails the comparison.
        keys.push_back(std::string(sender == form ? "" : "? ") + k);
        if (key != vkTab)
            key = 0;
    };
    form->SetActiveControl(a);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(a->Focused());
    EXPECT_EQ(form->ActiveControl(), a);
    // Qt has a separate key for Shift with Tab; the form must get it as an ordinary tab with the
    // shift flag.
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    // Enter on the keypad must arrive as the same key as Return.
    QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_R);
    QTest::keyClick(window, Qt::Key_F1);
    EXPECT_EQ(keys, (std::vector<std::string>{"tab shift", "return", "return", "R", "f1"}));
    // A key left unused goes on its way: here Qt's own tab chain, from a to b.
    EXPECT_TRUE(b->Focused());
    // With its tab stop gone, b must ignore SetFocus, so the focus stays where the line between
    // put it.
    b->SetTabStop(false);
    a->SetFocus();
    b->SetFocus();
    EXPECT_TRUE(a->Focused()) << "only a tab stop takes the focus";
}

TEST_F(Controls, TheRingShowsFromAKeyPressUntilAMousePressAndLiesOnTop)
{
    a->SetTabStop(true);
    b->SetTabStop(true);
    form->SetActiveControl(a);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Across the column that a shares with b, which lies on top: a's last two
    // columns carry the white band, the two before them the black one.
    auto row = [&] {
        // Reads client columns 24 to 30 at height 15, one letter each: W for white, K for black, a
        // dot for any other colour.
        const QImage shot = FormView::ClientOf(*form)->grab().toImage();
        std::string out;
        for (int x = 24; x <= 30; ++x) {
            const QRgb p = shot.pixel(x, 15) & 0xFFFFFF;
            out += p == 0xFFFFFF ? 'W' : p == 0 ? 'K' : '.';
        }
        return out;
    };
    const std::string plain = row();
    QTest::keyClick(window, Qt::Key_Shift);
    EXPECT_EQ(row(), plain) << "a modifier alone, as held for a click, shows no ring";
    QTest::keyClick(window, Qt::Key_X);
    // Columns 26 and 27 are black, 28 and 29 white. Column 29 is where b covers a, so white there
    // shows that the ring is painted above b; column 30 is outside a and stays as it was.
    EXPECT_EQ(row(), "..KKWW.");
    // A press on b, not on a, so one click tests both the move of the focus and the hiding of the
    // ring.
    QTest::mouseClick(window, Qt::LeftButton, {}, At(40, 15));
    EXPECT_TRUE(b->Focused()) << "a press moves the focus";
    EXPECT_EQ(row(), plain) << "and hides the ring";
    EXPECT_FALSE(FormView::FocusRingShown(*form));
}

TEST_F(Controls, TheRingAndTheMarksTakeNoPressAndAScreenReaderFindsNeither)
{
    a->SetTabStop(true);
    form->SetActiveControl(a);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The mark holds a pointer to the shape, which must outlive the handler's return, so the shape
    // is static. That also lets the handler use it without a capture.
    static const TShape dot{3, 3, {7, 7, 7}};
    // Fills the first slot and returns how many it filled, for any image asked about.
    form->OnMarks = [](const TImage&, std::span<TMark> marks) -> std::size_t {
        marks[0] = {&dot, 8, 8, clRed};
        return 1;
    };
    form->ShowMarks(true);
    // A key press is needed to bring up the ring; focus alone does not show it.
    QTest::keyClick(window, Qt::Key_X);
    ASSERT_TRUE(FormView::FocusRingShown(*form));
    // On a's ring, on b's mark, and on a's edge beneath both the ring and b.
    QTest::mouseClick(window, Qt::LeftButton, {}, At(10, 10));
    // Client point 38,19 is 9,9 in b, within the mark placed at 8,8; the press must reach b as if
    // no mark were there.
    QTest::mouseClick(window, Qt::RightButton, {}, At(38, 19));
    EXPECT_EQ(recorder.events, (Events{"a down L 0,0", "a click", "b down R 9,9"}));
    QWidget* client = FormView::ClientOf(*form);
    // childAt takes client coordinates, so the client's offset in the window is taken off again.
    // It must find b and not whatever paints the marks.
    EXPECT_EQ(client->childAt(At(38, 19) - client->mapTo(FormView::WindowOf(*form), QPoint())), ImageView::Of(*b));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(client);
    // Only the two images count as children; whatever paints the ring and the marks must not be
    // listed.
    ASSERT_EQ(face->childCount(), 2);
    EXPECT_EQ(face->child(0)->object(), ImageView::Of(*a));
    EXPECT_EQ(face->child(1)->object(), ImageView::Of(*b));
}

namespace {

// The interface belongs to Qt, which keeps it for the widget; callers must not delete it.
QAccessibleInterface* Face(TImage* image) { return QAccessible::queryAccessibleInterface(ImageView::Of(*image)); }

} // namespace

TEST_F(Controls, EachMemberOfAGroupReachesAsFarAsAPressOnItDoes)
{
    // Accessible rectangles are in screen coordinates, hence the mapping to global.
    const QRect whole(ImageView::Of(*a)->mapToGlobal(QPoint(0, 0)), QSize(20, 20));
    EXPECT_EQ(Face(a)->rect(), whole) << "an image in no group";
    // A third image beneath both stands for them as their group; b lies on a.
    TImage* group = new TImage(form);
    group->SetBounds(0, 0, 60, 40);
    // Made last, the group would otherwise lie over both images and take their presses.
    ImageView::Of(*group)->lower();
    group->SetAccessibleMembers({a, b});
    QAccessibleInterface* g = Face(group);
    // As a member of the group, a gives up the column that b covers: it is now 19 wide and ends at
    // client column 28, while b on top keeps its full 20.
    EXPECT_EQ(Face(a)->rect(), whole.adjusted(0, 0, -1, 0));
    EXPECT_EQ(Face(b)->rect().size(), QSize(20, 20));
    EXPECT_EQ(g->rect().size(), QSize(60, 40));
    // Whoever takes the first member in order whose extents hold a point
    // finds what the hit test finds there, and that is what a press reaches.
    const QPoint origin = FormView::ClientOf(*form)->mapToGlobal(QPoint(0, 0));
    // Starts two pixels before the images and runs past their far edges, so points on neither are
    // tested as well.
    for (int x = 8; x <= 51; ++x)
        for (int y = 8; y <= 31; ++y) {
            const QPoint at = origin + QPoint(x, y);
            QAccessibleInterface* first = nullptr;
            for (int i = 0; i < g->childCount() && !first; ++i)
                if (g->child(i)->rect().contains(at))
                    first = g->child(i);
            // In column 29 both sides must name b; outside both images both must be null.
            ASSERT_EQ(first, g->childAt(at.x(), at.y())) << x << "," << y;
        }
}
