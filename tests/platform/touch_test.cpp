// SPDX-License-Identifier: MIT
// Touch in the window, for what a compositor's touch screen cannot show: the
// mouse events that a window system makes from touch, the focus, and a
// finger held while the help box is modal, as it is on X11.
#include "Game.h"

#include "platform/Touch.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTimer>

namespace {

// Sends made-up mouse and touch events to the cells of a shown form, then reads the outcome from
// TraySelection, the tile pictures, the focus and the ring. SetUp shows the form and finds its
// window before a test body runs, because the touch sequences are addressed to that window.
// Coordinates in the tests are local to the cell named beside them. Tests that end with the cell
// check also prove that the pictures agree with the state after the gestures.
class TouchTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Form1->Show();
        window_ = FormView::WindowOf(*Form1);
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }
    void TearDown() override
    {
        GameTest::TearDown();
        delete screen_;
    }
    // The sequence sends its event when the temporary dies at the end of the statement, so each
    // Fingers() statement is one touch event holding the fingers chained to it.
    QTest::QTouchEventWidgetSequence Fingers() { return QTest::touchEvent(window_, screen_); }
    static QWidget* View(TImage* cell) { return ImageView::Of(*cell); }
    // A key the game does not use, which shows the ring as any key does.
    static void ShowRingByKey(TImage* focused)
    {
        QTest::keyClick(View(focused), Qt::Key_X);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(FormView::FocusRingShown(*Form1));
    }
    // Column 51 is the middle of 0..102, so this reads the tile's top colour. A clockwise quarter
    // turn brings pixel (2, 51) here, the left side's colour.
    static TColor Top(int t) { return TilePictures[t]->Canvas()->Pixel(51, 2); }

    QWidget* window_ = nullptr;
    QPointingDevice* screen_ = QTest::createTouchDevice();
};

TEST_F(TouchTest, MouseEventsMadeFromATouchDoNothingOnACell)
{
    const QPointingDevice* mouse = QPointingDevice::primaryPointingDevice();
    struct Case {
        const char* what;
        Qt::MouseEventSource source;
        const QPointingDevice* device;
        bool acts;
    };
    // The last case is the control: the same events must act when they come from a real mouse.
    const Case cases[] = {
        {"the window system's pointer emulation", Qt::MouseEventSynthesizedBySystem, mouse, false},
        {"the toolkit's, from the touch screen", Qt::MouseEventSynthesizedByQt, screen_, false},
        {"the mouse itself", Qt::MouseEventNotSynthesized, mouse, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TColor before = Top(9);
        QWidget* c9 = View(Form1->c9);
        auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QWidget* to) {
            QMouseEvent event(type, QPointF(51, 51), QPointF(51, 51), to->mapToGlobal(QPointF(51, 51)), button, buttons,
                              Qt::NoModifier, c.source, c.device);
            QApplication::sendEvent(to, &event);
        };
        send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, c9);
        // A release names its button but no longer counts it among those held down.
        send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, c9);
        // Tile 9 starts on c9 with red on top and fuchsia at the left, so one turn changes the
        // pixel from red to fuchsia.
        EXPECT_EQ(Top(9) != before, c.acts) << "the right press";
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, View(Form1->c5));
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, View(Form1->c5));
        EXPECT_EQ(TraySelection, c.acts ? 5 : 0) << "the left click";
        // A second click on the selected cell clears it, so no selection is carried out of the
        // case.
        if (TraySelection)
            Form1->c5->Click();
    }
}

TEST_F(TouchTest, ATouchMovesTheFocusAndHidesTheRingAndASecondFingerMovesNothing)
{
    Form1->SetActiveControl(Form1->c1);
    ShowRingByKey(Form1->c1);
    Fingers().press(0, QPoint(51, 51), View(Form1->c5));
    EXPECT_TRUE(Form1->c5->Focused());
    EXPECT_FALSE(FormView::FocusRingShown(*Form1));
    // Finger 0 is listed as stationary because it is still down; finger 1 lands on a board cell
    // while the first touch is unfinished.
    Fingers().stationary(0).press(1, QPoint(51, 51), View(Form1->p5));
    EXPECT_TRUE(Form1->c5->Focused()) << "the second finger took the focus";
    Fingers().stationary(0).release(1, QPoint(51, 51), View(Form1->p5));
    Fingers().release(0, QPoint(51, 51), View(Form1->c5));
    // The first finger's lift still completes its tap, in spite of the second finger's press and
    // release.
    EXPECT_EQ(TraySelection, 5);
    EXPECT_FALSE(FormView::FocusRingShown(*Form1));
    EXPECT_EQ(CheckCellsShowTheState(), "");
}

TEST_F(TouchTest, AFingerHeldWhileTheHelpBoxIsOpenTurnsNothingAndTheNextTapWorks)
{
    const TColor before = Top(1);
    Fingers().press(0, QPoint(51, 51), View(Form1->c1));
    // The box stays open past the hold time, then closes; the finger lifts after it.
    QTimer::singleShot(Touch::HoldMs + 300, [] {
        if (QWidget* box = OpenMessageBox())
            box->close();
    });
    // The timer has to be armed before this call, which runs the modal box; the lift below is sent
    // once the box has closed.
    Form1->N1->Click();
    Fingers().release(0, QPoint(51, 51), View(Form1->c1));
    // A hold that fired would have turned tile 1, changing its top from blue to fuchsia.
    EXPECT_EQ(Top(1), before) << "turned under the box";
    EXPECT_EQ(TraySelection, 0) << "the lift clicked";
    Fingers().press(0, QPoint(51, 51), View(Form1->c2));
    Fingers().release(0, QPoint(51, 51), View(Form1->c2));
    EXPECT_EQ(TraySelection, 2) << "the next tap";
    EXPECT_EQ(CheckCellsShowTheState(), "");
}

TEST_F(TouchTest, ATapAndAHoldReachTheCellBeneathTheRingAndTheMarks)
{
    Form1->SetActiveControl(Form1->c9);
    ShowRingByKey(Form1->c9);
    Form1->ShowMarks(true);
    // Just inside c5's top disc, where its mark lies.
    Fingers().press(0, QPoint(51, 8), View(Form1->c5));
    Fingers().release(0, QPoint(51, 8), View(Form1->c5));
    EXPECT_EQ(TraySelection, 5) << "the tap on the mark";
    Fingers().press(0, QPoint(51, 8), View(Form1->c5));
    Fingers().release(0, QPoint(51, 8), View(Form1->c5));
    // The second tap deselects tile 5. This is fatal on failure because a tile turns only while
    // nothing is selected, which the hold below depends on.
    ASSERT_EQ(TraySelection, 0);
    // On c9's ring, which shows again once the focus is back there by a key.
    Form1->SetActiveControl(Form1->c9);
    ShowRingByKey(Form1->c9);
    const TColor before = Top(9);
    // With no hold time, the hold can fire as soon as the wait below runs the event loop.
    Touch::SetHoldMs(0);
    Fingers().press(0, QPoint(1, 1), View(Form1->c9));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Top(9) != before; })) << "the hold on the ring";
    Fingers().release(0, QPoint(1, 1), View(Form1->c9));
    // The hold time is not part of the form, so it would outlast this test. The wait above uses
    // EXPECT, so this line is reached even when the hold fails.
    Touch::SetHoldMs(Touch::HoldMs);
    EXPECT_TRUE(Form1->MarksShown());
    EXPECT_EQ(CheckCellsShowTheState(), "");
}

} // namespace
