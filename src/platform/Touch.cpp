// SPDX-License-Identifier: MIT
// Touch on the image controls. One finger plays at a time: while it or any
// other is down, further fingers change nothing, and a cancelled touch ends
// them all without an effect.
#include "platform/Touch.h"

#include "platform/Form.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QTouchEvent>
#include <QWidget>
#include <QWindow>

#include <map>
#include <optional>

namespace {

// The finger that plays: the first to come down on a control while no other is down.
struct Playing {
    QPointer<QWidget> control;
    int id = -1;
    QPointF start; // in the control's coordinates
    TouchActions actions;
    // Held or slid away: whatever it does next does nothing.
    bool spent = false;
};

struct Fingers {
    std::optional<Playing> playing;
    // Every finger down on a control, by its id, with that control.
    std::map<int, QPointer<QWidget>> down;
    // Where the first finger put the focus.
    QPointer<QWidget> focus;
    QPointer<QTimer> hold;
    int holdMs = Touch::HoldMs;
};

Fingers& Touches()
{
    static Fingers fingers;
    return fingers;
}

void StopHold()
{
    if (Touches().hold)
        Touches().hold->stop();
}

void Held()
{
    Fingers& f = Touches();
    if (!f.playing || f.playing->spent || !f.playing->control)
        return;
    f.playing->spent = true;
    const QPoint at = f.playing->start.toPoint();
    // A copy: the press may end the touch and with it these actions.
    const auto hold = f.playing->actions.hold;
    if (hold)
        hold(at.x(), at.y());
}

// Qt 6.4 hands a cancel from the window system to the window, and to none of
// the controls under the fingers.
class CancelWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::TouchCancel)
            Touch::EndAll();
        return QObject::eventFilter(watched, event);
    }
};

void WatchForCancel(const QWidget& control)
{
    QWindow* window = control.window()->windowHandle();
    static QPointer<CancelWatch> watch;
    if (!window || !qApp)
        return;
    if (!watch) {
        watch = new CancelWatch;
        watch->setParent(qApp);
    }
    // Installing it again only moves it to the front.
    window->installEventFilter(watch);
}

QTimer& HoldTimer()
{
    Fingers& f = Touches();
    if (!f.hold) {
        // The application owns it, so it goes before the toolkit does.
        f.hold = new QTimer(qApp);
        f.hold->setSingleShot(true);
        QObject::connect(f.hold, &QTimer::timeout, [] { Held(); });
    }
    return *f.hold;
}

void Lifted(int id)
{
    Fingers& f = Touches();
    f.down.erase(id);
    if (f.playing && f.playing->id == id) {
        f.playing.reset();
        StopHold();
    }
}

// The toolkit begins a control's touch only once every finger on it is up,
// so any still counted there were lifted where the control could not hear it.
void ForgetFingersOn(const QWidget& control)
{
    Fingers& f = Touches();
    for (auto it = f.down.begin(); it != f.down.end();) {
        const int id = it->first;
        ++it;
        if (!f.down.at(id) || f.down.at(id) == &control)
            Lifted(id);
    }
}

void Press(QWidget& control, const QEventPoint& point, const TouchActions& actions)
{
    Fingers& f = Touches();
    Lifted(point.id());
    const bool first = f.down.empty();
    f.down[point.id()] = &control;
    if (!first) {
        // The toolkit gives each control a finger comes down on the focus.
        if (f.focus && QApplication::focusWidget() != f.focus)
            f.focus->setFocus(Qt::MouseFocusReason);
        return;
    }
    WatchForCancel(control);
    FormView::Pressed(control);
    if (control.focusPolicy() != Qt::NoFocus)
        control.setFocus(Qt::MouseFocusReason);
    f.focus = QApplication::focusWidget();
    f.playing = Playing{&control, point.id(), control.mapFromGlobal(point.globalPosition()), actions};
    HoldTimer().start(f.holdMs);
}

// Off its control, or further than the toolkit lets a press go before it drags.
// Found from the screen: after a cancel Qt 6.4 may send a finger's later
// events to the control that a cancelled finger of that id was on.
bool Away(const Playing& playing, const QEventPoint& point)
{
    const QPointF at = playing.control->mapFromGlobal(point.globalPosition());
    return !playing.control->rect().contains(at.toPoint()) ||
           (at - playing.start).manhattanLength() >= QApplication::startDragDistance();
}

void Move(const QEventPoint& point)
{
    Fingers& f = Touches();
    if (!f.playing || f.playing->id != point.id() || !f.playing->control || f.playing->spent)
        return;
    if (Away(*f.playing, point)) {
        f.playing->spent = true;
        StopHold();
    }
}

void Release(const QEventPoint& point)
{
    Fingers& f = Touches();
    std::optional<Playing> played;
    if (f.playing && f.playing->id == point.id())
        played = f.playing;
    Lifted(point.id());
    if (!played || played->spent || !played->control || Away(*played, point))
        return;
    const QPoint at = played->start.toPoint();
    if (played->actions.tap)
        played->actions.tap(at.x(), at.y());
}

} // namespace

bool Touch::Handle(QWidget& control, QEvent& event, const TouchActions& actions)
{
    switch (event.type()) {
    case QEvent::TouchCancel:
        EndAll();
        event.accept();
        return true;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        break;
    default:
        return false;
    }
    auto& touch = static_cast<QTouchEvent&>(event);
    if (touch.type() == QEvent::TouchBegin)
        ForgetFingersOn(control);
    // A copy: an action may change the window, and the event with it.
    const QList<QEventPoint> points = touch.points();
    const QPointer<QWidget> alive = &control;
    for (const QEventPoint& point : points) {
        if (!alive)
            break;
        switch (point.state()) {
        case QEventPoint::State::Pressed:
            Press(control, point, actions);
            break;
        case QEventPoint::State::Updated:
            Move(point);
            break;
        case QEventPoint::State::Released:
            Release(point);
            break;
        default:
            break;
        }
    }
    event.accept();
    return true;
}

void Touch::SetHoldMs(int ms) { Touches().holdMs = ms; }

void Touch::EndAll()
{
    Fingers& f = Touches();
    f.playing.reset();
    f.down.clear();
    f.focus = nullptr;
    StopHold();
}
