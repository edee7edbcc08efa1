// SPDX-License-Identifier: MIT
// In-process cost of building the artwork and of each player action, offscreen.
#include "app/MainForm.h"
#include "artwork/TilePictures.h"
#include "play/GameState.h"
#include "play/Rotating.h"
#include "play/Selecting.h"
#include "platform/Touch.h"
#include "platform/Form.h"
#include "platform/Image.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Paint events delivered to any widget, so that each row can show what it painted.
class PaintCounter : public QObject {
public:
    std::int64_t paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};
PaintCounter* counter = nullptr;

// Lets the window paint what the handler marked dirty, as the event loop would next.
void Paint() { QCoreApplication::sendPostedEvents(); }

// Paint events per iteration, as a counter of the row.
struct CountPaints {
    benchmark::State& state;
    std::int64_t start = counter->paints;
    ~CountPaints()
    {
        state.counters["paints"] =
            benchmark::Counter(static_cast<double>(counter->paints - start), benchmark::Counter::kAvgIterations);
    }
};

template <class F> double Timed(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BuildAndOpen(benchmark::State& state)
{
    for (auto _ : state) {
        BuildTilePictures();
        SetOpeningPosition();
    }
    Paint();
}
BENCHMARK(BM_BuildAndOpen)->Unit(benchmark::kMicrosecond);

// Times `act` on tray tile c5, which alternately selects and deselects it, and
// checks that it did.
template <class Act> void SelectAndDeselect(benchmark::State& state, bool paint, const char* failure, Act act)
{
    std::int64_t selected = 0;
    for (auto _ : state) {
        act();
        if (paint)
            Paint();
        selected += TraySelection == 5;
    }
    if (TraySelection)
        Form1->c5Click(Form1->c5);
    if (selected != (state.iterations() + 1) / 2)
        state.SkipWithError(failure);
    state.SetLabel(paint ? "with paint" : "handler");
}

// A click on a tray tile.
void BM_Select(benchmark::State& state)
{
    const CountPaints count{state};
    SelectAndDeselect(state, state.range(0), "the clicks did not select and deselect",
                      [] { Form1->c5Click(Form1->c5); });
}
BENCHMARK(BM_Select)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Tile 1 goes from c1 to p5 and back; only the click that moves is timed.
void BM_Move(benchmark::State& state)
{
    const bool paint = state.range(0);
    bool out = true;
    std::int64_t timedPaints = 0;
    for (auto _ : state) {
        if (out)
            Form1->c1Click(Form1->c1);
        else
            Form1->p5Click(Form1->p5);
        Paint();
        const std::int64_t before = counter->paints;
        state.SetIterationTime(Timed([&] {
            if (out)
                Form1->p5Click(Form1->p5);
            else
                Form1->c1Click(Form1->c1);
            if (paint)
                Paint();
        }));
        timedPaints += counter->paints - before;
        out = !out;
    }
    state.counters["paints"] = benchmark::Counter(static_cast<double>(timedPaints), benchmark::Counter::kAvgIterations);
    if (!out) {
        Form1->p5Click(Form1->p5);
        Form1->c1Click(Form1->c1);
    }
    if (TraySlots[1] != 1 || BoardSlots[5] != 0 || TraySelection || BoardSelection)
        state.SkipWithError("the moves did not happen");
    state.SetLabel(paint ? "with paint" : "handler");
}
BENCHMARK(BM_Move)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A right press on a tray tile: the quarter turn and the redraw of its cell.
void BM_Turn(benchmark::State& state)
{
    const bool paint = state.range(0);
    if (TraySelection || BoardSelection || TraySlots[9] != 9)
        state.SkipWithError("tile 9 cannot turn");
    const TColor top = TilePictures[9]->Canvas()->Pixel(51, 2);
    const CountPaints count{state};
    for (auto _ : state) {
        Form1->c9MouseDown(Form1->c9, mbRight, ssRight, 51, 51);
        if (paint)
            Paint();
    }
    // After n quarter turns the top disc shows the colour of the side that was n steps round.
    const TColor after = TilePictures[9]->Canvas()->Pixel(51, 2);
    if ((state.iterations() % 4 == 0) != (after == top))
        state.SkipWithError("the presses did not turn the tile");
    state.SetLabel(paint ? "with paint" : "handler");
}
BENCHMARK(BM_Turn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// An arrow key on the focused cell, as the window delivers it: the focus goes
// from c1 to c2 and back, and the ring is repainted where it leaves and arrives.
void BM_KeyMove(benchmark::State& state)
{
    Form1->SetActiveControl(Form1->c1);
    Paint();
    if (!QApplication::focusWidget()) {
        state.SkipWithError("the window is not active");
        return;
    }
    std::int64_t moved = 0;
    bool right = true;
    const CountPaints count{state};
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, right ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
        Paint();
        moved += Form1->ActiveControl() == (right ? Form1->c2 : Form1->c1);
        right = !right;
    }
    if (moved != state.iterations())
        state.SkipWithError("the keys did not move the focus");
    Form1->SetActiveControl(Form1->c1);
    Paint();
    state.SetLabel("with paint");
}
BENCHMARK(BM_KeyMove)->Unit(benchmark::kMicrosecond);

// One tray cell repainted, as after a change to its picture, without the marks and with them.
void BM_PaintCell(benchmark::State& state)
{
    const bool marks = state.range(0);
    Form1->ShowMarks(marks);
    Paint();
    QWidget* cell = ImageView::Of(*Form1->c5);
    const CountPaints count{state};
    for (auto _ : state) {
        cell->update();
        Paint();
    }
    Form1->ShowMarks(false);
    Paint();
    state.SetLabel(marks ? "with marks" : "without marks");
}
BENCHMARK(BM_PaintCell)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The C key's work: the marks shown over all 18 cells, or taken away, and painted.
void BM_ToggleMarks(benchmark::State& state)
{
    std::int64_t shown = 0;
    const CountPaints count{state};
    for (auto _ : state) {
        Form1->ShowMarks(!Form1->MarksShown());
        Paint();
        shown += Form1->MarksShown();
    }
    if (shown != (state.iterations() + 1) / 2)
        state.SkipWithError("the marks did not come and go");
    Form1->ShowMarks(false);
    Paint();
    state.SetLabel("with paint");
}
BENCHMARK(BM_ToggleMarks)->Unit(benchmark::kMicrosecond);

// A screen reader's press on a tray tile through its accessible interface, until
// the queued click has run and painted.
void BM_AccessiblePress(benchmark::State& state)
{
    QAccessibleActionInterface* c5 = QAccessible::queryAccessibleInterface(ImageView::Of(*Form1->c5))->actionInterface();
    const QString press = QAccessibleActionInterface::pressAction();
    SelectAndDeselect(state, true, "the presses did not select and deselect", [&] { c5->doAction(press); });
}
BENCHMARK(BM_AccessiblePress)->Unit(benchmark::kMicrosecond);

// One finger on a cell's middle, as the window delivers it to the cell.
void Finger(TImage* cell, QEvent::Type type, QEventPoint::State state)
{
    static const QPointingDevice screen("bench touch screen", 1, QInputDevice::DeviceType::TouchScreen,
                                        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10,
                                        0);
    QWidget* view = ImageView::Of(*cell);
    const QPointF at(51, 51);
    QEventPoint point(0, state, at, view->mapToGlobal(at));
    QTouchEvent event(type, &screen, Qt::NoModifier, {point});
    QCoreApplication::sendEvent(view, &event);
}

// A tap on a tray tile.
void BM_Tap(benchmark::State& state)
{
    const CountPaints count{state};
    SelectAndDeselect(state, state.range(0), "the taps did not select and deselect", [] {
        Finger(Form1->c5, QEvent::TouchBegin, QEventPoint::State::Pressed);
        Finger(Form1->c5, QEvent::TouchEnd, QEventPoint::State::Released);
    });
}
BENCHMARK(BM_Tap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A finger held on a tray tile: down, the hold at once rather than after half
// a second, the turn and the redraw of its cell, and the lift. The event loop
// that runs the hold paints too, so there is no row without the paint.
void BM_Hold(benchmark::State& state)
{
    if (TraySelection || BoardSelection || TraySlots[9] != 9)
        state.SkipWithError("tile 9 cannot turn");
    Touch::SetHoldMs(0);
    const TColor top = TilePictures[9]->Canvas()->Pixel(51, 2);
    const CountPaints count{state};
    std::int64_t turns = 0;
    for (auto _ : state) {
        const TColor before = TilePictures[9]->Canvas()->Pixel(51, 2);
        Finger(Form1->c9, QEvent::TouchBegin, QEventPoint::State::Pressed);
        // The timer's event, and nothing else that waits.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        turns += TilePictures[9]->Canvas()->Pixel(51, 2) != before;
        Paint();
        Finger(Form1->c9, QEvent::TouchEnd, QEventPoint::State::Released);
    }
    Touch::SetHoldMs(Touch::HoldMs);
    const TColor after = TilePictures[9]->Canvas()->Pixel(51, 2);
    if ((state.iterations() % 4 == 0) != (after == top) || turns != state.iterations())
        state.SkipWithError("the holds did not turn the tile");
    state.SetLabel("with paint");
}
BENCHMARK(BM_Hold)->Unit(benchmark::kMicrosecond);

std::string Commit()
{
    std::string out;
    if (FILE* pipe = popen("git -C " VORLO_SOURCE_DIR " describe --always --dirty 2>/dev/null", "r")) {
        char line[128];
        if (fgets(line, sizeof line, pipe))
            out = line;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n'))
        out.pop_back();
    return out.empty() ? "unknown" : out;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    benchmark::AddCustomContext("machine", host);
    benchmark::AddCustomContext("commit", Commit());
    benchmark::Initialize(&argc, argv);

    TApplication application;
    application.Initialize(argc, argv);
    application.Title = "Vorlo";
    application.CreateForm(Form1);
    PaintCounter paints;
    counter = &paints;
    QCoreApplication::instance()->installEventFilter(&paints);
    Form1->Show();
    // Qt paints no window before the platform reports it exposed, and that
    // report arrives only through the event loop. The window is made active,
    // so that keys have a focused cell to go to.
    FormView::WindowOf(*Form1)->activateWindow();
    QWindow* window = FormView::WindowOf(*Form1)->windowHandle();
    for (int i = 0; i < 1000 && !(window && window->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!window || !window->isExposed()) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 1;
    }
    QApplication::processEvents();
    Paint();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
