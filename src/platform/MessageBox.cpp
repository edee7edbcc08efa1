// SPDX-License-Identifier: MIT
// The message box and the error box: captioned with the application's title,
// centred on the screen frame and all, offering to be moved and closed only.
#include "platform/MessageBox.h"

#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Touch.h"
#include "platform/X11.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

QWidget* MainWindow()
{
    return Application && Application->MainForm() ? FormView::WindowOf(*Application->MainForm()) : nullptr;
}

QRect ScreenArea(const QWidget* near)
{
    const QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QPointer<QWidget> openBox;

// A box that keeps its frame centred on the screen: placed with the frame the
// window manager tells, or the likeliest one while it has not told, and placed
// again should the frame turn out otherwise. The event loop runs throughout.
class MessageBox : public QDialog {
public:
    explicit MessageBox(QWidget* parent)
        : QDialog(parent, OnWayland() ? Qt::Dialog | Qt::FramelessWindowHint
                                      : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    {
        // On Wayland the box holds the other windows itself (see BlockedWhileOpen).
        setWindowModality(OnWayland() ? Qt::NonModal : Qt::ApplicationModal);
    }

    // Sizes the box to its contents and puts it in its place, unshown.
    void Prepare()
    {
        adjustSize();
        setFixedSize(size());
        // Made directly: asking a dialog for its window id makes its parent's
        // children native too, and the main window would then keep showing
        // whatever cursor it showed at that moment.
        create();
        X11OfferMoveAndCloseOnly(*this);
        // Some window managers tell the frame only once the box is shown,
        // and without moving it, so that Qt reports no change.
        frameWatch_ = X11WatchFrame(*this, [this](const QMargins& frame) {
            told_ = true;
            toldFrame = frame;
            Reframe(frame);
            if (waiting_)
                ShowNow();
        });
        // Placed where the likeliest frame puts it: the one the window manager
        // told for an earlier box, else the main window's. The frame it tells
        // once the box shows corrects it.
        placedFrame_ = toldFrame.value_or(parentWidget() ? FrameMargins(*parentWidget()) : QMargins());
        // Only the first box needs to ask: every box gets the same frame.
        asked_ = !toldFrame && managerAnswers && X11AskForFrame(*this);
        Place();
    }

    // Shows the box now or, where the window manager was asked for its frame,
    // once it has answered or failed to answer in time; the event loop runs
    // meanwhile. One that failed is not asked again.
    void ShowWhenPlaced()
    {
        if (!asked_) {
            ShowNow();
            return;
        }
        waiting_ = true;
        QTimer::singleShot(FrameAnswerMs, this, [this] {
            if (!waiting_)
                return;
            managerAnswers = false;
            ShowNow();
        });
    }

    // Closed before it showed, as when the main window closes meanwhile: it never shows.
    void done(int result) override
    {
        waiting_ = false;
        closed_ = true;
        QDialog::done(result);
    }

protected:
    bool event(QEvent* event) override
    {
        // The frame as the window manager reports it once the box is shown;
        // none is reported until it has put one around the box. Once the
        // manager has told the frame itself, Qt's own reckoning of it, which
        // may differ by a pixel or lag behind, would only move the box away.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible() && !told_)
            Reframe(FrameMargins(*this));
        return QDialog::event(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QDialog::paintEvent(event);
        if (!(windowFlags() & Qt::FramelessWindowHint))
            return;
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    static QMargins FrameMargins(const QWidget& window)
    {
        const QRect outer = window.frameGeometry(), inner = window.geometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    }

    void Reframe(const QMargins& frame)
    {
        if (frame.isNull() || frame == placedFrame_)
            return;
        placedFrame_ = frame;
        Place();
    }

    void ShowNow()
    {
        waiting_ = false;
        if (closed_)
            return;
        show();
        // Qt does not know the box as modal on Wayland, so it would not activate it there.
        if (!isModal())
            activateWindow();
    }

    void Place()
    {
        const QRect area = ScreenArea(parentWidget());
        const QSize outer = size().grownBy(placedFrame_);
        const QPoint corner(area.x() + (area.width() - outer.width()) / 2,
                            area.y() + (area.height() - outer.height()) / 2);
        // Placed by its inside, which the window manager keeps where it is
        // asked for, whatever Qt believes of the frame.
        setGeometry(QRect(corner + QPoint(placedFrame_.left(), placedFrame_.top()), size()));
    }

    // A window manager that answers does so at once; one that answers only
    // later, or never, holds the box back no longer than this.
    static constexpr int FrameAnswerMs = 200;
    // The frame the window manager told for a box, and whether it answers in time.
    static inline std::optional<QMargins> toldFrame;
    static inline bool managerAnswers = true;

    QMargins placedFrame_;
    // Whether the window manager has set the frame's extents on the box.
    bool told_ = false;
    // Whether it was asked for them, and whether the box waits for the answer to show.
    bool asked_ = false, waiting_ = false;
    bool closed_ = false;
    std::unique_ptr<QObject> frameWatch_;
};

// The box as assistive technology sees it: a dialog that holds the
// application until it is closed.
class MessageBoxAccessible : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::Dialog) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = true;
        return state;
    }
};

// Qt's own title bar on Wayland offers minimising and maximising, which a
// message box does not; there the box has this one, to move it by and to
// close it from.
class TitleBar : public QWidget {
public:
    TitleBar(QDialog& box, const QString& caption) : QWidget(&box), box_(box)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 1, 1, 1);
        auto* title = new QLabel(caption, this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* close = new QToolButton(this);
        close->setText(QStringLiteral("\u00D7"));
        close->setAutoRaise(true);
        close->setFocusPolicy(Qt::NoFocus);
        close->setAccessibleName(QStringLiteral("Κλείσιμο"));
        QObject::connect(close, &QToolButton::clicked, &box, &QDialog::reject);
        row->addWidget(title, 1);
        row->addWidget(close);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && box_.windowHandle())
            box_.windowHandle()->startSystemMove();
    }

private:
    QDialog& box_;
};

// On Wayland Qt drops a close request for a window that a modal box blocks,
// and offers no hook below that check; yet closing the main window must end
// the game. So there the box is not modal to Qt: this filter keeps input from
// the other windows while the box is open, and a close request from the
// window system reaches the main window, which takes the box with it.
class BlockedWhileOpen : public QObject {
public:
    explicit BlockedWhileOpen(QDialog& box) : box_(box) { qApp->installEventFilter(this); }
    ~BlockedWhileOpen() override { qApp->removeEventFilter(this); }
    BlockedWhileOpen(const BlockedWhileOpen&) = delete;
    BlockedWhileOpen& operator=(const BlockedWhileOpen&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() == &box_)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            if (widget->isWindow() && event->spontaneous())
                box_.reject();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }

private:
    QDialog& box_;
};

QAccessibleInterface* MessageBoxFactory(const QString&, QObject* object)
{
    auto* box = dynamic_cast<MessageBox*>(object);
    return box ? new MessageBoxAccessible(box) : nullptr;
}

// As wide as the text needs, but no line wider than half the screen.
QSize TextSize(const QLabel& label, const QString& text, int widest)
{
    const QRect wrapped =
        label.fontMetrics().boundingRect(QRect(0, 0, widest, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text);
    const int width = std::max(1, std::min(widest, wrapped.width()));
    return {width, label.heightForWidth(width)};
}

// Runs the box with its caption and text until it is closed.
void RunBox(const QString& caption, const QString& text)
{
    static const bool factory = (QAccessible::installFactory(MessageBoxFactory), true);
    (void)factory;

    MessageBox box(MainWindow());
    box.setWindowTitle(caption);

    auto* label = new QLabel(text, &box);
    label->setWordWrap(true);
    label->setFixedSize(TextSize(*label, label->text(), ScreenArea(MainWindow()).width() / 2));

    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

    auto* outer = new QVBoxLayout(&box);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* layout = outer;
    if (box.windowFlags() & Qt::FramelessWindowHint) {
        outer->setContentsMargins(1, 1, 1, 1);
        outer->setSpacing(0);
        outer->addWidget(new TitleBar(box, caption));
        layout = new QVBoxLayout;
        const QStyle* style = box.style();
        layout->setContentsMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin),
                                   style->pixelMetric(QStyle::PM_LayoutTopMargin),
                                   style->pixelMetric(QStyle::PM_LayoutRightMargin),
                                   style->pixelMetric(QStyle::PM_LayoutBottomMargin));
        outer->addLayout(layout);
    }
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);

    box.Prepare();
    openBox = &box;
    // The box holds back the cells, and with them the lifts of fingers on them.
    Touch::EndAll();
    // Esc, the close box and the window manager's close all reject the
    // dialog; like OK, each closes the box and the caller goes on.
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    // Until it shows, and on Wayland also after, the box holds back the other windows itself.
    BlockedWhileOpen blocked(box);
    box.ShowWhenPlaced();
    loop.exec();
    openBox = nullptr;
}

QString Caption() { return QString::fromStdString(Application ? Application->Title : std::string()); }

} // namespace

void ShowMessage(const std::string& text) { RunBox(Caption(), QString::fromStdString(text)); }

QWidget* OpenMessageBox() { return openBox; }

void TApplication::ShowException(const std::exception& error) { RunBox(Caption(), QString::fromUtf8(error.what())); }
